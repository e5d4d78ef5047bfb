/*
 * Reads the JSON volume files of both subjects into plain data structures and refuses content that
 * breaks the rules the question builders rely on. Control runs from loadVolumes through readFile
 * and parseBounded to parseVolume, which hands each lesson to the reader of its subject. The
 * readers copy what they need out of the parsed document, so nothing returned refers to it. A
 * Place travels down alongside the JSON values and turns a broken rule into a ContentError naming
 * the file and the exact spot. Loading stops at the first such fault.
 */
#include "content_loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace kivo::dev {

namespace {

// A place in a file: "units[2].lessons[0].title".
class Place {
 public:
  // Keeps a pointer to the file name, not a copy, so the string passed in must outlive this Place
  // and all those derived from it.
  Place(const std::string& file, std::string path) : file_(&file), path_(std::move(path)) {}
  // Returns a longer path and leaves this Place as it is, so one Place can serve for several
  // fields. At the root the name stands alone, without a leading dot.
  Place key(const std::string& name) const {
    return {*file_, path_.empty() ? name : path_ + "." + name};
  }
  Place at(std::size_t i) const { return {*file_, path_ + "[" + std::to_string(i) + "]"}; }
  // Never returns, which lets callers use the checked value straight after the test. A message
  // reads like "chinese-g1t1.json: units[2].lessons[0].title: empty text".
  [[noreturn]] void fail(const std::string& problem) const {
    throw ContentError(*file_ + ": " + (path_.empty() ? "" : path_ + ": ") + problem);
  }

 private:
  const std::string* file_;
  std::string path_;
};

// Returns a reference into the parsed document, valid only while that document lives. The error
// names the missing key itself and not just the object around it.
const Json& member(const Json& object, const Place& place, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) {
    place.key(name).fail("missing");
  }
  return *it;
}

const Json& objectAt(const Json& value, const Place& place) {
  if (!value.is_object()) {
    place.fail("expected an object");
  }
  return value;
}

// Returns a copy of the string. The limit counts bytes, not characters, so a common Chinese
// character uses up three. Empty texts are refused unless the caller allows them, as readExample
// does for hints.
std::string text(const Json& value, const Place& place, bool allowEmpty = false) {
  if (!value.is_string()) {
    place.fail("expected a text");
  }
  const auto& s = value.get_ref<const std::string&>();
  if (s.empty() && !allowEmpty) {
    place.fail("empty text");
  }
  if (s.size() > kMaxContentText) {
    place.fail("text longer than " + std::to_string(kMaxContentText) + " bytes");
  }
  return s;
}

std::string textOf(const Json& object, const Place& place, const char* name,
                   bool allowEmpty = false) {
  return text(member(object, place, name), place.key(name), allowEmpty);
}

int wholeOf(const Json& object, const Place& place, const char* name, int lo, int hi) {
  const Json& value = member(object, place, name);
  // Both bounds are included, and the type test comes first so that get() is only called on an
  // integer. A value written as 3.0 is a floating-point number in JSON terms and is refused too.
  if (!value.is_number_integer() || value.get<long long>() < lo || value.get<long long>() > hi) {
    place.key(name).fail("expected a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi));
  }
  return value.get<int>();
}

// The array `name` of `object`, with from `lo` to kMaxContentItems entries.
const Json& arrayOf(const Json& object, const Place& place, const char* name, std::size_t lo,
                    std::size_t hi = kMaxContentItems) {
  const Json& value = member(object, place, name);
  if (!value.is_array()) {
    place.key(name).fail("expected a list");
  }
  if (value.size() < lo || value.size() > hi) {
    place.key(name).fail("expected " + std::to_string(lo) + " to " + std::to_string(hi) +
                         " entries, found " + std::to_string(value.size()));
  }
  return value;
}

// Each entry goes through text(), so an empty string in a list is refused with its index, as in
// words[1].
std::vector<std::string> texts(const Json& object, const Place& place, const char* name,
                               std::size_t lo, std::size_t hi = kMaxContentItems) {
  std::vector<std::string> out;
  const Json& list = arrayOf(object, place, name, lo, hi);
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.push_back(text(list[i], place.key(name).at(i)));
  }
  return out;
}

// Exactly one code point of the CJK unified ideographs.
bool isOneHanzi(const std::string& s) {
  // The whole range U+4E00 to U+9FFF takes three bytes in UTF-8, so another length can be refused
  // before decoding. For 一, the bytes E4 B8 80 give 0x4000 | 0xE00 | 0 = 0x4E00, the lowest code
  // point accepted. Characters from the extension blocks are refused.
  if (s.size() != 3) {
    return false;
  }
  const auto b = [&s](int i) { return static_cast<unsigned char>(s[static_cast<std::size_t>(i)]); };
  if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) {
    return false;
  }
  const unsigned cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  return cp >= 0x4E00 && cp <= 0x9FFF;
}

// A numbered pinyin syllable: lower-case letters ("v" for ü), then a tone 1–5.
bool isNumberedPinyin(const std::string& s) {
  // The length is tested first because back() needs a non-empty string. Seven bytes leave room for
  // six letters and the tone, as in zhuang1.
  if (s.size() < 2 || s.size() > 7 || s.back() < '1' || s.back() > '5') {
    return false;
  }
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] < 'a' || s[i] > 'z') {
      return false;
    }
  }
  // Asks for at least one vowel, so a string such as "ng2" is refused. This checks the form only,
  // not whether the syllable exists in Chinese.
  return s.find_first_of("aeiouv") != std::string::npos;
}

// The character is validated first, since the later checks search for it. Both words and the
// sentence must contain it: the generated questions blank it out of the words and present the
// sentence as one that uses it.
Hanzi readHanzi(const Json& value, const Place& place) {
  const Json& o = objectAt(value, place);
  Hanzi h;
  h.ch = textOf(o, place, "char");
  if (!isOneHanzi(h.ch)) {
    place.key("char").fail("expected one Chinese character");
  }
  h.py = textOf(o, place, "pinyin");
  if (!isNumberedPinyin(h.py)) {
    place.key("pinyin").fail("expected a numbered pinyin syllable like \"tian1\"");
  }
  h.strokes = wholeOf(o, place, "strokes", 1, 40);
  // Exactly two words are required, which makes words[0] and words[1] below valid.
  const std::vector<std::string> words = texts(o, place, "words", 2, 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].find(h.ch) == std::string::npos) {
      place.key("words").at(i).fail("the word does not contain " + h.ch);
    }
  }
  h.word1 = words[0];
  h.word2 = words[1];
  h.sentence = textOf(o, place, "sentence");
  if (h.sentence.find(h.ch) == std::string::npos) {
    place.key("sentence").fail("the sentence does not contain " + h.ch);
  }
  return h;
}

Example readExample(const Json& value, const Place& place) {
  const Json& o = objectAt(value, place);
  Example e;
  e.title = textOf(o, place, "title");
  e.prompt = textOf(o, place, "prompt");
  const Json& steps = arrayOf(o, place, "steps", 1, 12);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Place at = place.key("steps").at(i);
    const Json& s = objectAt(steps[i], at);
    Step step{textOf(s, at, "text"), ""};
    // A missing hint and an empty one end up the same, as an empty string. A hint that is present
    // must still be a string within the length limit.
    if (s.contains("hint")) {
      step.hint = textOf(s, at, "hint", true);
    }
    e.steps.push_back(std::move(step));
  }
  return e;
}

// The terms list may be empty but has to be there. Examples may be left out only when
// `examplesOptional` is set, as for mathematics; a list that is given must still hold one to six
// entries.
Card readCard(const Json& value, const Place& place, bool examplesOptional = false) {
  const Json& o = objectAt(value, place);
  Card c;
  c.id = textOf(o, place, "id");
  c.title = textOf(o, place, "title");
  c.text = textOf(o, place, "text");
  c.illustration = textOf(o, place, "illustration");
  const Json& terms = arrayOf(o, place, "terms", 0, 20);
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const Place at = place.key("terms").at(i);
    const Json& t = objectAt(terms[i], at);
    c.terms.push_back({textOf(t, at, "name"), textOf(t, at, "definition")});
  }
  if (examplesOptional && !o.contains("examples")) {
    return c;
  }
  const Json& examples = arrayOf(o, place, "examples", 1, 6);
  for (std::size_t i = 0; i < examples.size(); ++i) {
    c.examples.push_back(readExample(examples[i], place.key("examples").at(i)));
  }
  return c;
}

// `points` holds the ids of the lesson's own cards, so a question cannot refer to a point of
// another lesson.
Question readQuestion(const Json& value, const Place& place, const std::set<std::string>& points) {
  const Json& o = objectAt(value, place);
  Question q;
  q.knowledgeId = textOf(o, place, "point");
  if (!points.contains(q.knowledgeId)) {
    place.key("point").fail("no point \"" + q.knowledgeId + "\" in this lesson");
  }
  q.type = textOf(o, place, "type");
  if (q.type != "choice" && q.type != "text" && q.type != "subjective") {
    place.key("type").fail("unknown question type \"" + q.type + "\" (choice, text or subjective)");
  }
  q.level = textOf(o, place, "level");
  if (q.level != "basic" && q.level != "applied" && q.level != "extension") {
    place.key("level").fail("unknown level \"" + q.level + "\" (basic, applied or extension)");
  }
  q.prompt = textOf(o, place, "prompt");
  q.answer = textOf(o, place, "answer");
  q.explanation = textOf(o, place, "explanation");
  if (q.type == "choice") {
    q.options = texts(o, place, "options", 2, 8);
    // The set drops repeats, so a smaller size than the list's means two options are equal. It
    // then serves to find the answer, which must match an option byte for byte.
    const std::set<std::string> unique(q.options.begin(), q.options.end());
    if (unique.size() != q.options.size()) {
      place.key("options").fail("an option is repeated");
    }
    if (!unique.contains(q.answer)) {
      place.key("answer").fail("the answer is not among the options");
    }
  } else if (o.contains("options")) {
    // The field is refused by its presence, even as an empty list, so a question whose type was
    // changed cannot keep leftover options. Scoring notes are handled the same way below.
    place.key("options").fail("only a choice question has options");
  }
  if (q.type == "subjective") {
    q.scoringNotes = textOf(o, place, "scoringNotes");
  } else if (o.contains("scoringNotes")) {
    place.key("scoringNotes").fail("only a subjective question has scoring notes");
  }
  return q;
}

ChineseLessonData readLesson(const Json& value, const Place& place) {
  const Json& o = objectAt(value, place);
  ChineseLessonData lesson;
  lesson.title = textOf(o, place, "title");
  // The lower bound of three matters to makeLesson, which takes the first three characters by
  // index. The upper bound also limits how many choices a question over all characters can have.
  const Json& chars = arrayOf(o, place, "characters", 3, 8);
  std::set<std::string> seenChars;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    lesson.chars.push_back(readHanzi(chars[i], place.key("characters").at(i)));
    // insert() reports whether the character was new. Two equal characters would put the same
    // choice twice into the generated questions.
    if (!seenChars.insert(lesson.chars.back().ch).second) {
      place.key("characters")
          .at(i)
          .key("char")
          .fail("duplicate character " + lesson.chars.back().ch);
    }
  }
  // The presence test has to come first: on a const JSON object, operator[] has no defined result
  // for a missing key.
  if (o.contains("poem")) {
    const Place at = place.key("poem");
    const Json& p = objectAt(o["poem"], at);
    Poem poem{textOf(p, at, "title"), texts(p, at, "lines", 2, 16)};
    if (poem.lines.size() % 2 != 0) {
      at.key("lines").fail("a poem has an even number of lines");
    }
    lesson.poem = std::move(poem);
  }
  const Json& points = arrayOf(o, place, "points", 3, 3);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Place at = place.key("points").at(i);
    lesson.points.push_back(readCard(points[i], at));
    const std::string& id = lesson.points.back().id;
    // Tested before the expected name, so a second k1 in place of k2 is reported as a duplicate.
    if (ids.contains(id)) {
      at.key("id").fail("duplicate id \"" + id + "\"");
    }
    // The generated questions name the points by their place: k1 the
    // characters, k2 the words, k3 the speaking or reading task.
    if (id != "k" + std::to_string(i + 1)) {
      at.key("id").fail("expected \"k" + std::to_string(i + 1) + "\"");
    }
    ids.insert(id);
  }
  // Read after the points, because readQuestion checks each reference against the finished set of
  // ids.
  const Json& questions = arrayOf(o, place, "questions", 0, 40);
  std::set<std::string> prompts;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const Place at = place.key("questions").at(i);
    lesson.questions.push_back(readQuestion(questions[i], at, ids));
    // Compares the written questions of this lesson with each other only; the generated prompts
    // are not part of the check.
    if (!prompts.insert(lesson.questions.back().prompt).second) {
      at.key("prompt").fail("duplicate prompt");
    }
  }
  return lesson;
}

// Refuses a document nested deeper than kMaxContentDepth while it is parsed.
Json parseBounded(const std::string& fileName, const std::string& text) {
  if (text.size() > kMaxContentFileBytes) {
    throw ContentError(fileName + ": larger than " + std::to_string(kMaxContentFileBytes) +
                       " bytes");
  }
  bool tooDeep = false;
  // The depth is 0 for the outermost object or list, so kMaxContentDepth nested levels pass and
  // the next one sets the flag. From then on the callback rejects every value, so the deeper
  // levels are not built.
  const Json::parser_callback_t bound = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxContentDepth) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  Json doc = Json::parse(text, bound, false);
  // Comes before the test for a discarded document, because the callback's refusals discard values
  // as well and would be reported as invalid JSON. The `false` passed to parse() above makes a
  // syntax error give a discarded value instead of an exception.
  if (tooDeep) {
    throw ContentError(fileName + ": nested deeper than " + std::to_string(kMaxContentDepth) +
                       " levels");
  }
  if (doc.is_discarded()) {
    // Parse again for the parser's own account of where the text goes wrong.
    try {
      // The first pass stopped at the syntax error without reaching the depth limit, so this one,
      // without the callback, meets the same error no deeper.
      const Json again = Json::parse(text);
      static_cast<void>(again);
    } catch (const Json::parse_error& e) {
      throw ContentError(fileName + ": not valid JSON (" + e.what() + ")");
    }
    throw ContentError(fileName + ": not valid JSON");
  }
  return doc;
}

}  // namespace

namespace {

// Describes the fields a kind of topic must have: whole numbers with their included bounds, and
// true/false flags. readTopic works from this alone, so another kind needs a table entry and no
// new parsing code.
struct TopicKind {
  const char* kind;
  std::vector<std::tuple<const char*, int, int>> numbers;  // name, lowest, highest
  std::vector<const char*> flags;
};

// The generators content_math.cpp has, with the bounds they stay sound in
// (enough different questions, no empty ranges).
const std::vector<TopicKind>& topicKinds() {
  // Built on the first call and kept for the rest of the run, so the references handed out stay
  // valid.
  static const std::vector<TopicKind> kinds = {
      {"count", {{"max", 5, 10}}, {}},
      {"addSub", {{"max", 5, 20}}, {}},
      {"carry", {{"from", 2, 9}, {"to", 2, 9}}, {}},
      {"borrow", {{"from", 2, 9}, {"to", 2, 9}}, {}},
      {"compare", {{"max", 10, 9999}}, {}},
      {"placeValue", {}, {"large"}},
      {"multiplication", {{"from", 2, 9}, {"to", 2, 9}}, {}},
      {"division", {{"from", 2, 9}, {"to", 2, 9}}, {}},
      {"mixed", {}, {"parentheses"}},
      {"bigAddSub", {}, {}},
      {"twoDigitAddSub", {}, {}},
      {"length", {}, {}},
      {"money", {}, {"calculation"}},
      {"time", {}, {"calculation"}},
      {"mulOneDigit", {}, {"column"}},
      {"divOneDigit", {}, {"column"}},
      {"mul2x2", {}, {"column"}},
      {"area", {}, {"calculation"}},
  };
  return kinds;
}

MathTopicSpec readTopic(const Json& value, const Place& place) {
  const Json& o = objectAt(value, place);
  MathTopicSpec topic;
  topic.kind = textOf(o, place, "kind");
  const auto& kinds = topicKinds();
  const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const TopicKind& k) { return topic.kind == k.kind; });
  if (kind == kinds.end()) {
    place.key("kind").fail("unknown topic kind \"" + topic.kind + "\"");
  }
  // Starts at 1 for the kind field and grows with each field read. For "carry" it reaches 3: kind,
  // from and to. As all of those are known to be present by then, a different object size means an
  // extra field, such as a misspelt or leftover one.
  std::size_t expected = 1;
  for (const auto& [name, lo, hi] : kind->numbers) {
    topic.numbers[name] = wholeOf(o, place, name, lo, hi);
    ++expected;
  }
  for (const char* name : kind->flags) {
    const Json& flag = member(o, place, name);
    if (!flag.is_boolean()) {
      place.key(name).fail("expected true or false");
    }
    topic.flags[name] = flag.get<bool>();
    ++expected;
  }
  // The table lists "from" and "to" together, so finding one means the other was read. Equal
  // values pass and give a range of one number.
  if (topic.numbers.contains("from") && topic.numbers["from"] > topic.numbers["to"]) {
    place.key("from").fail("greater than \"to\"");
  }
  if (o.size() != expected) {
    place.fail("unexpected field for a topic of kind \"" + topic.kind + "\"");
  }
  return topic;
}

// Takes exactly two points, named k1 and k2 in that order. Unlike a Chinese lesson it carries no
// written questions, only the topic with its settings.
MathLessonData readMathLesson(const Json& value, const Place& place) {
  const Json& o = objectAt(value, place);
  MathLessonData lesson;
  lesson.title = textOf(o, place, "title");
  const Json& points = arrayOf(o, place, "points", 2, 2);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Place at = place.key("points").at(i);
    lesson.points.push_back(readCard(points[i], at, true));
    // k1 is the calculation, k2 its use in everyday problems.
    if (lesson.points.back().id != "k" + std::to_string(i + 1)) {
      at.key("id").fail("expected \"k" + std::to_string(i + 1) + "\"");
    }
  }
  lesson.topic = readTopic(member(o, place, "topic"), place.key("topic"));
  return lesson;
}

// The parts every volume file shares; `readLesson` reads one lesson.
template <typename VolumeData, typename ReadLesson>
VolumeData parseVolume(const std::string& fileName, const std::string& text, const char* subject,
                       ReadLesson readOne) {
  const Json doc = parseBounded(fileName, text);
  const Place root(fileName, "");
  objectAt(doc, root);
  // Checked before anything else in the document, so a file of the other subject is refused for
  // its subject and not for some field its lessons lack.
  if (textOf(doc, root, "subject") != subject) {
    root.key("subject").fail(std::string("expected \"") + subject + "\"");
  }
  VolumeData volume;
  volume.grade = wholeOf(doc, root, "grade", 1, 3);
  volume.term = wholeOf(doc, root, "term", 1, 2);
  const Json& units = arrayOf(doc, root, "units", 1, 20);
  for (std::size_t u = 0; u < units.size(); ++u) {
    const Place at = root.key("units").at(u);
    const Json& unitJson = objectAt(units[u], at);
    // The reference stays valid through the inner loop, which adds to unit.lessons only;
    // volume.units does not grow again until the next round.
    auto& unit = volume.units.emplace_back();
    unit.label = textOf(unitJson, at, "label");
    const Json& lessons = arrayOf(unitJson, at, "lessons", 1, 20);
    for (std::size_t l = 0; l < lessons.size(); ++l) {
      unit.lessons.push_back(readOne(lessons[l], at.key("lessons").at(l)));
    }
  }
  return volume;
}

std::string readFile(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(folder) / name;
  std::error_code error;
  // With the error_code overload a missing file gives an error value instead of a filesystem
  // exception, and the message can name the file.
  const auto size = fs::file_size(path, error);
  if (error) {
    throw ContentError(name + ": cannot be read from the content folder (" + error.message() + ")");
  }
  // Refuses an oversized file before its contents are read into memory. parseBounded tests the
  // size again for text that reaches the parse functions without passing through here.
  if (size > kMaxContentFileBytes) {
    throw ContentError(name + ": larger than " + std::to_string(kMaxContentFileBytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Tests the input stream, which has failed if the file could not be opened. An empty file sets
  // the fail bit on `buffer` instead, so it passes as an empty text and is then refused as invalid
  // JSON.
  if (!in) {
    throw ContentError(name + ": cannot be read");
  }
  return buffer.str();
}

// Expects all six files of a subject, from g1t1 to g3t2, and returns them by grade and then term.
// One missing or faulty file ends the whole load.
template <typename VolumeData, typename Parse>
std::vector<VolumeData> loadVolumes(const std::string& folder, const char* subject, Parse parse) {
  std::vector<VolumeData> volumes;
  for (int grade = 1; grade <= 3; ++grade) {
    for (int term = 1; term <= 2; ++term) {
      const std::string name = std::string(subject) + "-g" + std::to_string(grade) + "t" +
                               std::to_string(term) + ".json";
      VolumeData volume = parse(name, readFile(folder, name));
      // Catches a file copied to a new name with its old grade or term left inside, which would
      // otherwise give two volumes for the same grade and term.
      if (volume.grade != grade || volume.term != term) {
        throw ContentError(name + ": grade and term do not match the file's name");
      }
      volumes.push_back(std::move(volume));
    }
  }
  return volumes;
}

}  // namespace

// Runs the title check after the whole volume is parsed, since it spans all units and lessons. The
// set is new for each call, so two volumes may share a title. The path is rebuilt from the indexes
// because the parsed data no longer carries its place.
ChineseVolumeData parseChineseVolume(const std::string& fileName, const std::string& text) {
  ChineseVolumeData volume = parseVolume<ChineseVolumeData>(fileName, text, "chinese", readLesson);
  // The mastery map lists every point of a volume; a Chinese lesson's points
  // name what it teaches, so equal titles would be a copy left unedited.
  std::set<std::string> titles;
  const Place root(fileName, "");
  for (std::size_t u = 0; u < volume.units.size(); ++u) {
    for (std::size_t l = 0; l < volume.units[u].lessons.size(); ++l) {
      const auto& points = volume.units[u].lessons[l].points;
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (!titles.insert(points[k].title).second) {
          root.key("units").at(u).key("lessons").at(l).key("points").at(k).key("title").fail(
              "the title is used by another point of this volume");
        }
      }
    }
  }
  return volume;
}

// Adds no title check, so points of different mathematics lessons may share a title.
MathVolumeData parseMathVolume(const std::string& fileName, const std::string& text) {
  return parseVolume<MathVolumeData>(fileName, text, "math", readMathLesson);
}

std::vector<ChineseVolumeData> loadChineseVolumes(const std::string& folder) {
  return loadVolumes<ChineseVolumeData>(folder, "chinese", parseChineseVolume);
}

std::vector<MathVolumeData> loadMathVolumes(const std::string& folder) {
  return loadVolumes<MathVolumeData>(folder, "math", parseMathVolume);
}

}  // namespace kivo::dev
