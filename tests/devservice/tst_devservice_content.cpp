// The demo content of kivo_devservice, checked the way the app reads it:
// complete volumes, usable bundles, reference answers that grade correct,
// and a catalogue version that is stable and follows changes.

#include "content.h"
#include "content_loader.h"
#include "grading.h"
#include "pinyin.h"

#include "domain/learning.h"

#include <QDir>
#include <QFile>
#include <QFloat16>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

using kivo::dev::Content;
using kivo::dev::Json;

namespace {

// The smallest volume the loader takes: one lesson with three characters,
// its three points and one question written by hand.
Json fixtureVolume() {
  // Shared body for the points built below. The title set here is a placeholder for the shape of a
  // card; the loop replaces both id and title.
  const Json card = [] {
    Json c = {
        {"id", "k1"},
        {"title", "认识“口耳目”"},
        {"text", "口、耳、目。"},
        {"illustration", "插图：一张笑脸。"},
        {"terms", Json::array({{{"name", "口"}, {"definition", "读 kǒu。"}}})},
        {"examples", Json::array({{{"title", "读一读"},
                                   {"prompt", "口耳目"},
                                   {"steps", Json::array({{{"text", "一个字一个字地读"}}})}}})}};
    return c;
  }();
  // Ids must run k1, k2, k3 in order and titles may not repeat within a volume, so the copies
  // differ in exactly these two fields. The first title comes out as 认识“口耳目”k1, the text the
  // "repeated point title" row copies onto the third point. Changing the suffix here means
  // changing that row too.
  Json points = Json::array();
  for (const char* id : {"k1", "k2", "k3"}) {
    Json c = card;
    c["id"] = id;
    c["title"] = std::string("认识“口耳目”") + id;
    points.push_back(c);
  }
  // Builds one character entry. Each word has to contain the character itself, and the pinyin is a
  // syllable with a tone number, not a tone mark; the refusal rows break these rules one at a
  // time.
  const auto hanzi = [](const char* ch, const char* py, int strokes, const char* w1, const char* w2,
                        const char* sentence) {
    return Json{{"char", ch},
                {"pinyin", py},
                {"strokes", strokes},
                {"words", Json::array({w1, w2})},
                {"sentence", sentence}};
  };
  // Three characters is the lower bound of 3 to 8, so removing one is enough to be refused. The
  // question hangs on k2, not k1, which lets the load test tell a resolved point from a default
  // first one.
  Json lesson = {
      {"title", "口耳目"},
      {"characters", Json::array({hanzi("口", "kou3", 3, "门口", "人口", "我家门口有树。"),
                                  hanzi("耳", "er3", 6, "耳朵", "木耳", "兔子耳朵长。"),
                                  hanzi("目", "mu4", 5, "题目", "目光", "这道题目我会。")})},
      {"points", points},
      {"questions", Json::array({{{"point", "k2"},
                                  {"type", "choice"},
                                  {"level", "basic"},
                                  {"prompt", "哪个词里有“耳”？"},
                                  {"options", Json::array({"耳朵", "门口", "题目"})},
                                  {"answer", "耳朵"},
                                  {"explanation", "耳朵的耳。"}}})}};
  // One unit with one lesson keeps the patch paths short: the lesson under test is at
  // /units/0/lessons/0, reported by the loader as units[0].lessons[0].
  return Json{
      {"subject", "chinese"},
      {"grade", 1},
      {"term", 1},
      {"units", Json::array({{{"label", "第一单元"}, {"lessons", Json::array({lesson})}}})}};
}

// A mathematics volume of one lesson: two points and the topic its
// questions are generated from.
Json fixtureMathVolume() {
  // A mathematics point is accepted with no examples and an empty list of terms. The row about
  // empty example steps relies on this: it adds the examples field itself.
  Json point = {{"id", "k1"},
                {"title", "加法"},
                {"text", "合起来用加法。"},
                {"illustration", "插图：两堆苹果。"},
                {"terms", Json::array()}};
  Json use = point;
  use["id"] = "k2";
  use["title"] = "解决问题";
  // The numbers leave room for a fault on either side: from may be 2 to 9, so 1 is out of bounds,
  // while 9 is within bounds but greater than to, which is 8.
  Json lesson = {{"title", "5以内的加法"},
                 {"points", Json::array({point, use})},
                 {"topic", {{"kind", "carry"}, {"from", 6}, {"to", 8}}}};
  return Json{
      {"subject", "math"},
      {"grade", 1},
      {"term", 1},
      {"units", Json::array({{{"label", "第一单元"}, {"lessons", Json::array({lesson})}}})}};
}

// Gives the loader's message, or an empty string when the text is accepted. The start of the file
// name picks the parser, so a caller must pass a name starting with "math" for a mathematics
// volume. An exception of another type is not caught here and goes on to the caller.
QString refusal(const std::string& fileName, const std::string& text) {
  try {
    if (fileName.starts_with("math")) {
      kivo::dev::parseMathVolume(fileName, text);
    } else {
      kivo::dev::parseChineseVolume(fileName, text);
    }
  } catch (const kivo::dev::ContentError& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, and a slot with a twin ending in
// _data once for each row of that twin. Column names and types there must match the QFETCH
// variables. A failed check returns from its slot, so later lines may rely on earlier checks.
class DevServiceContentTest : public QObject {
  Q_OBJECT

 private:
  // Built once, with the test object and before the first slot, then shared by the slots. It is
  // const, so no slot can change what the next one sees; tests that need other content build their
  // own.
  std::shared_ptr<const Content> content = Content::build(0);

 private Q_SLOTS:
  // Walks the catalogue tree level by level: grade, term, unit, lesson, knowledge point. Emptiness
  // is checked before each inner loop, since a loop over an empty list would pass without testing
  // anything.
  void everyVolumeHasUnitsLessonsAndKnowledgePoints() {
    for (const char* subject : {"math", "chinese"}) {
      const Json catalog = *content->catalog(subject);
      QCOMPARE(catalog["nodes"].size(), std::size_t(3));
      for (int grade = 1; grade <= 3; ++grade) {
        // Grades must stand in ascending order, as node 0 is compared with grade 1. The size check
        // above has to come first: indexing a const JSON array past its end is undefined.
        const Json& gradeNode = catalog["nodes"][static_cast<std::size_t>(grade - 1)];
        QCOMPARE(gradeNode["kind"], "grade");
        QCOMPARE(gradeNode["grade"], grade);
        QCOMPARE(gradeNode["children"].size(), std::size_t(2));
        for (const Json& term : gradeNode["children"]) {
          QCOMPARE(term["kind"], "term");
          QVERIFY(term["children"].size() >= 2);
          for (const Json& unit : term["children"]) {
            QVERIFY(!unit["children"].empty());
            for (const Json& lesson : unit["children"]) {
              QCOMPARE(lesson["kind"], "lesson");
              // With a start position of 0, rfind can match at the very beginning and nowhere
              // else, so this is a prefix test: a lesson id of the math catalogue must begin with
              // "math-".
              QVERIFY(lesson["id"].get<std::string>().rfind(std::string(subject) + "-", 0) == 0);
              QVERIFY(!lesson["children"].empty());
              for (const Json& k : lesson["children"]) {
                QCOMPARE(k["kind"], "knowledge");
              }
            }
          }
        }
      }
    }
  }

  // Checks each lesson in two forms: the JSON bundle sent out, for its cards and list sizes, and
  // the lesson structure behind it, for the questions with their answers.
  void everyBundleIsUsable() {
    // Declared outside the loops, so a question id may not return in another lesson or volume. The
    // sets of cards and prompts below start afresh for each lesson, so two lessons may share a
    // prompt.
    std::set<std::string> questionIds;
    for (const auto& volume : content->volumes()) {
      for (const auto& unit : volume.units) {
        for (const auto& lesson : unit.lessons) {
          const QByteArray where = QByteArray::fromStdString(lesson.id);
          // The lesson is looked up again by its id instead of being used directly, which also
          // covers the lookup.
          const Json bundle = content->bundle(*content->lesson(lesson.id));
          QVERIFY2(bundle["video"]["url"].is_string(), where);
          QVERIFY2(!bundle["knowledge"].empty(), where);
          std::set<std::string> cards;
          for (const Json& card : bundle["knowledge"]) {
            QVERIFY2(!card["title"].get<std::string>().empty() &&
                         !card["text"].get<std::string>().empty(),
                     where);
            QVERIFY2(!card["illustration"].get<std::string>().empty(), where);
            QVERIFY2(!card["examples"].empty(), where);
            // A card must have examples with steps, while its list of terms may be empty; the loop
            // over terms checks just the entries that are there.
            for (const Json& example : card["examples"]) {
              QVERIFY2(!example["steps"].empty(), where);
            }
            for (const Json& term : card["terms"]) {
              QVERIFY2(term["name"].is_string() && term["definition"].is_string(), where);
            }
            // Collected so that each question's knowledgeId can be matched below to a card of this
            // same bundle.
            cards.insert(card["id"].get<std::string>());
          }
          QVERIFY2(bundle["warmup"].size() == 3, where);
          QVERIFY2(bundle["practice"].size() >= 12, where);
          std::set<std::string> levels;
          std::set<std::string> types;
          std::set<std::string> prompts;
          // Warm-up and practice share one set of prompts, so a warm-up question may not come back
          // word for word in the practice of the same lesson.
          for (const auto* list : {&lesson.warmup, &lesson.practice}) {
            for (const auto& q : *list) {
              const QByteArray which = QByteArray(where + " " + QByteArray::fromStdString(q.id));
              // insert returns a pair whose second part is false when the value was there already,
              // so this line both records the id and refuses a duplicate.
              QVERIFY2(questionIds.insert(q.id).second, which);
              QVERIFY2(prompts.insert(q.prompt).second, QByteArray(which + " repeats a prompt"));
              QVERIFY2(cards.contains(q.knowledgeId), which);
              QVERIFY2(q.lessonId == lesson.id, which);
              QVERIFY2(!q.answer.empty() && !q.explanation.empty(), which);
              // The last argument is the student's own verdict. A subjective question is graded by
              // it and would be wrong without one, so passing true lets a single call serve the
              // three question types.
              QVERIFY2(kivo::dev::gradeAnswer(q, q.answer, true), which);
              if (q.type == "choice") {
                const std::set<std::string> options(q.options.begin(), q.options.end());
                // A repeated option collapses in the set: 5, 6, 5 gives a set of two against a
                // list of three and fails.
                QVERIFY2(options.size() == q.options.size() && q.options.size() >= 3, which);
                QVERIFY2(options.contains(q.answer), which);
              } else if (q.type == "subjective") {
                QVERIFY2(q.scoringNotes.has_value(), which);
              }
            }
          }
          // A separate pass over practice alone: a level or type that occurs just in the warm-up
          // must not count towards the full range required here.
          for (const auto& q : lesson.practice) {
            levels.insert(q.level);
            types.insert(q.type);
          }
          // Compared as whole sets, so an unknown fourth level fails just as a missing one does.
          // The same holds for the types.
          QVERIFY2(levels == (std::set<std::string>{"basic", "applied", "extension"}), where);
          QVERIFY2(types == (std::set<std::string>{"choice", "text", "subjective"}), where);
        }
      }
    }
  }

  // Two builds from the same argument must agree on the version, and another argument must give
  // another one. The subjects have separate versions, so an id of one can't pass for the other's.
  void theVersionIsStableAndFollowsTheContent() {
    QCOMPARE(Content::build(0)->versionId("math"), content->versionId("math"));
    QVERIFY(Content::build(1)->versionId("chinese") != content->versionId("chinese"));
    QVERIFY(content->versionId("math") != content->versionId("chinese"));
  }

  // The rows pin down a comparison of text, not of value. White space is dropped wherever it
  // stands, the ideographic space included, and letter case is ignored. Digits, width and
  // punctuation count as written, so "12.0" and "12" differ although the numbers are equal.
  void answersCompareLikeTheApp_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("correct");
    QTest::newRow("spaces around and between") << "12"
                                               << " 1 2 " << true;
    // The first digit is the full-width form, a different character from the ASCII 1, and it isn't
    // folded to it.
    QTest::newRow("full-width digit") << "12"
                                      << "１2" << false;
    QTest::newRow("letter case") << "AB"
                                 << "a b" << true;
    QTest::newRow("trailing zero") << "12.0"
                                   << "12" << false;
    QTest::newRow("ideographic space") << "你　好"
                                       << "你好" << true;
    QTest::newRow("tab and newline") << "天空"
                                     << "\t天\n空" << true;
    QTest::newRow("comma counts") << "1,2"
                                  << "12" << false;
    // Case must be folded beyond ASCII: Ā and ā are single code points that an ASCII-only lowering
    // would leave different.
    QTest::newRow("pinyin capital") << "tiān"
                                    << "TIĀN" << true;
  }
  void answersCompareLikeTheApp() {
    QFETCH(QString, reference);
    QFETCH(QString, answer);
    QFETCH(bool, correct);
    kivo::dev::Question q;
    q.type = "text";
    q.answer = reference.toStdString();
    // No verdict is passed for a text question, so the comparison of the texts alone has to
    // decide.
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), std::nullopt), correct);
    q.type = "subjective";  // judged by the student, whatever the text
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), std::nullopt), false);
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), true), true);
  }

  // Proves that the unpatched fixture is accepted. Without that, a refusal in the rows below could
  // come from the fixture and not from the patch. One value is read back from each list, at
  // different positions.
  void theFixtureVolumeLoads() {
    const auto volume = kivo::dev::parseChineseVolume("fixture.json", fixtureVolume().dump());
    QCOMPARE(volume.units.size(), std::size_t(1));
    const auto& lesson = volume.units[0].lessons[0];
    QCOMPARE(lesson.chars[1].strokes, 6);
    QCOMPARE(lesson.points[2].id, "k3");
    // The question's "point" field in the file becomes knowledgeId once loaded.
    QCOMPARE(lesson.questions[0].knowledgeId, "k2");
  }

  // Each row changes the fixture by a JSON patch (or replaces its text) and
  // names the message the loader must give: the file, the place, the fault.
  void aMalformedFileIsRefusedWithItsPlace_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("message");
    const QByteArray lesson = "fixture.json: units[0].lessons[0].";
    QTest::newRow("missing field")
        << QByteArray(R"([{"op":"remove","path":"/units/0/lessons/0/points/1/title"}])")
        << lesson + "points[1].title: missing";
    // The string "5" is refused although it spells a valid count: the loader doesn't convert
    // types. The message is the same as for a number out of range.
    QTest::newRow("wrong type")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/2/strokes","value":"5"}])")
        << lesson + "characters[2].strokes: expected a whole number from 1 to 40";
    QTest::newRow("stroke count out of range")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/0/strokes","value":0}])")
        << lesson + "characters[0].strokes: expected a whole number from 1 to 40";
    QTest::newRow("unknown question kind")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/questions/0/type","value":"essay"}])")
        << lesson +
               "questions[0].type: unknown question type \"essay\" (choice, text or subjective)";
    QTest::newRow("answer not among the options")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/questions/0/answer","value":"耳目"}])")
        << lesson + "questions[0].answer: the answer is not among the options";
    // The third option becomes a copy of the second. The answer 耳朵 stays among the options, so the
    // repetition is the one fault.
    QTest::newRow("repeated option")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/questions/0/options/2","value":"门口"}])")
        << lesson + "questions[0].options: an option is repeated";
    QTest::newRow("question of no point")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/questions/0/point","value":"k9"}])")
        << lesson + "questions[0].point: no point \"k9\" in this lesson";
    // The operations of a patch are applied in order. Besides changing the type, this one drops
    // the options, which belong to the former choice question, and leaves the absent notes as the
    // fault to report.
    QTest::newRow("subjective without scoring notes")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/questions/0/type","value":"subjective"},{"op":"remove","path":"/units/0/lessons/0/questions/0/options"}])")
        << lesson + "questions[0].scoringNotes: missing";
    // The id k1 is both a duplicate and out of order at this place. The expected message settles
    // which is reported: the duplicate. The next row uses k5, which is unique, to reach the check
    // of the order.
    QTest::newRow("duplicate point id")
        << QByteArray(R"([{"op":"replace","path":"/units/0/lessons/0/points/1/id","value":"k1"}])")
        << lesson + "points[1].id: duplicate id \"k1\"";
    QTest::newRow("points out of order")
        << QByteArray(R"([{"op":"replace","path":"/units/0/lessons/0/points/1/id","value":"k5"}])")
        << lesson + "points[1].id: expected \"k2\"";
    // The new entry is complete, and both words contain 口, so nothing but the repeated character
    // can be refused.
    QTest::newRow("duplicate character")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/2","value":{"char":"口","pinyin":"kou3","strokes":3,"words":["口袋","开口"],"sentence":"张开口。"}}])")
        << lesson + "characters[2].char: duplicate character 口";
    QTest::newRow("repeated point title")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/points/2/title","value":"认识“口耳目”k1"}])")
        << lesson + "points[2].title: the title is used by another point of this volume";
    QTest::newRow("tone mark instead of number")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/0/pinyin","value":"kǒu"}])")
        << lesson + "characters[0].pinyin: expected a numbered pinyin syllable like \"tian1\"";
    QTest::newRow("two characters")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/0/char","value":"口耳"}])")
        << lesson + "characters[0].char: expected one Chinese character";
    QTest::newRow("word without its character")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/characters/1/words/1","value":"眼睛"}])")
        << lesson + "characters[1].words[1]: the word does not contain 耳";
    QTest::newRow("too few characters")
        << QByteArray(R"([{"op":"remove","path":"/units/0/lessons/0/characters/2"}])")
        << lesson + "characters: expected 3 to 8 entries, found 2";
    QTest::newRow("odd poem")
        << QByteArray(
               R"([{"op":"add","path":"/units/0/lessons/0/poem","value":{"title":"诗","lines":["一","二","三"]}}])")
        << lesson + "poem.lines: a poem has an even number of lines";
    QTest::newRow("list where an object belongs")
        << QByteArray(R"([{"op":"replace","path":"/units/0","value":[]}])")
        << QByteArray("fixture.json: units[0]: expected an object");
    QTest::newRow("wrong subject")
        << QByteArray(R"([{"op":"replace","path":"/subject","value":"math"}])")
        << QByteArray("fixture.json: subject: expected \"chinese\"");
    // LONG is a marker that the test replaces with 2001 letters, one more than the limit, to keep
    // the row readable.
    QTest::newRow("text too long")
        << QByteArray(R"([{"op":"replace","path":"/units/0/label","value":"LONG"}])")
        << QByteArray("fixture.json: units[0].label: text longer than 2000 bytes");
    // The patch adds a field of its own at the top level, so the depth limit has to hold for the
    // whole document and not just for the fields a volume uses.
    QTest::newRow("nested too deep")
        << QByteArray(R"([{"op":"add","path":"/deep","value":[[[[[[[[[[[[[[1]]]]]]]]]]]]]]}])")
        << QByteArray("fixture.json: nested deeper than 12 levels");
    // The prefix TEXT: marks a row that replaces the whole file instead of patching it. This text
    // breaks off after the colon and can't be parsed.
    QTest::newRow("not JSON") << QByteArray("TEXT:{\"subject\": ")
                              << QByteArray("fixture.json: not valid JSON");
    QTest::newRow("file too large")
        << QByteArray("TEXT:BIG") << QByteArray("fixture.json: larger than 1048576 bytes");
  }
  void aMalformedMathFileIsRefusedWithItsPlace_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("message");
    const QByteArray lesson = "math.json: units[0].lessons[0].";
    QTest::newRow("unknown topic kind")
        << QByteArray(
               R"([{"op":"replace","path":"/units/0/lessons/0/topic/kind","value":"algebra"}])")
        << lesson + "topic.kind: unknown topic kind \"algebra\"";
    QTest::newRow("topic number out of bounds")
        << QByteArray(R"([{"op":"replace","path":"/units/0/lessons/0/topic/from","value":1}])")
        << lesson + "topic.from: expected a whole number from 2 to 9";
    // 9 is the highest value allowed for from, so the bounds check passes and the comparison with
    // to is reached.
    QTest::newRow("empty range")
        << QByteArray(R"([{"op":"replace","path":"/units/0/lessons/0/topic/from","value":9}])")
        << lesson + "topic.from: greater than \"to\"";
    QTest::newRow("switch of another kind")
        << QByteArray(R"([{"op":"add","path":"/units/0/lessons/0/topic/column","value":true}])")
        << lesson + "topic: unexpected field for a topic of kind \"carry\"";
    QTest::newRow("missing topic")
        << QByteArray(R"([{"op":"remove","path":"/units/0/lessons/0/topic"}])")
        << lesson + "topic: missing";
    // In a JSON Pointer, "-" names the place after the last element, so this appends. The new
    // point is an empty object and faulty in itself; the message about the count shows that the
    // length is checked before the entries.
    QTest::newRow("third point")
        << QByteArray(R"([{"op":"add","path":"/units/0/lessons/0/points/-","value":{}}])")
        << lesson + "points: expected 2 to 2 entries, found 3";
    QTest::newRow("empty example steps")
        << QByteArray(
               R"([{"op":"add","path":"/units/0/lessons/0/points/0/examples","value":[{"title":"例","prompt":"1 + 1","steps":[]}]}])")
        << lesson + "points[0].examples[0].steps: expected 1 to 12 entries, found 0";
  }
  void aMalformedMathFileIsRefusedWithItsPlace() {
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, message);
    // Checked in each row before the patch is applied, so a refusal afterwards must come from the
    // patch.
    QVERIFY(refusal("math.json", fixtureMathVolume().dump()).isEmpty());
    const QString refused =
        refusal("math.json", fixtureMathVolume().patch(Json::parse(patch.toStdString())).dump());
    // The message is compared by its beginning, so the loader may add details after it. If the
    // patched file were accepted, refused would be empty and could not start with the message, so
    // the row fails.
    QVERIFY2(refused.toUtf8().startsWith(message), qPrintable(refused));
  }

  void aMalformedFileIsRefusedWithItsPlace() {
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, message);
    std::string text;
    // Rows come in three forms: replacement text after a prefix of five characters, the word BIG
    // after that prefix, and otherwise a JSON patch, which may hold the LONG marker.
    if (patch.startsWith("TEXT:")) {
      text = patch.mid(5).toStdString();
      if (text == "BIG") {
        // White space after a JSON document is allowed, so the text stays valid and its size is
        // the one thing wrong with it.
        text = fixtureVolume().dump() + std::string(kivo::dev::kMaxContentFileBytes, ' ');
      }
    } else {
      std::string ops = patch.toStdString();
      const auto at = ops.find("\"LONG\"");
      // The marker is six characters long with its quotes. It is replaced in the text of the patch
      // before parsing, and the new string brings its own quotes.
      if (at != std::string::npos) {
        ops.replace(at, 6, "\"" + std::string(2001, 'x') + "\"");
      }
      text = fixtureVolume().patch(Json::parse(ops)).dump();
    }
    const QString refused = refusal("fixture.json", text);
    QVERIFY2(refused.toUtf8().startsWith(message), qPrintable(refused));
  }

  // The folder is read file by file; a file that is missing or says it is
  // another volume is named.
  void aContentFolderWithAFaultIsRefused_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("missing volume")
        << QByteArray("remove")
        << QByteArray("chinese-g2t2.json: cannot be read from the content folder");
    QTest::newRow("another volume's grade")
        << QByteArray("grade")
        << QByteArray("chinese-g2t2.json: grade and term do not match the file's name");
    QTest::newRow("missing mathematics volume")
        << QByteArray("remove math")
        << QByteArray("math-g2t2.json: cannot be read from the content folder");
    // The expected text stops before the range, which is enough because messages are compared by
    // their beginning. The indices must agree with the entry that the test changes.
    QTest::newRow("fault deep inside")
        << QByteArray("strokes")
        << QByteArray(
               "chinese-g2t2.json: units[1].lessons[0].characters[3].strokes: expected a whole "
               "number");
  }
  void aContentFolderWithAFaultIsRefused() {
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, message);
    // The faults are made in a copy of the folder, which is deleted with this object at the end of
    // the row; the real data files are just read.
    QTemporaryDir dir;
    const QDir source(QString::fromStdString(Content::defaultFolder()));
    for (const QString& name : source.entryList({QStringLiteral("*.json")})) {
      QVERIFY(QFile::copy(source.filePath(name), dir.filePath(name)));
    }
    const QString victim =
        dir.filePath(fault == "remove math" ? QStringLiteral("math-g2t2.json")
                                            : QStringLiteral("chinese-g2t2.json"));
    // Both victims are read, parsed and removed in every row, and the file is written again unless
    // its absence is the fault. For the two "remove" rows the parsed document goes unused.
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Json doc = Json::parse(file.readAll().toStdString());
    file.close();
    // QFile::copy takes over the permissions of the source. On Unix a copy of a read-only file
    // could not be opened for writing, while removing it and creating a new one works.
    QVERIFY(file.remove());
    if (fault == "grade") {
      // The file name says grade 2, so a 3, a valid grade in itself, contradicts it.
      doc["grade"] = 3;
    } else if (fault == "strokes") {
      doc["units"][1]["lessons"][0]["characters"][3]["strokes"] = -1;
    }
    // Matches both "remove" and "remove math". The file must be closed again before the build, as
    // buffered data might otherwise not be on disk yet.
    if (!fault.startsWith("remove")) {
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString(doc.dump()));
      file.close();
    }
    QString refused;
    try {
      Content::build(0, dir.path().toStdString());
    } catch (const kivo::dev::ContentError& e) {
      refused = QString::fromStdString(e.what());
    }
    QVERIFY2(refused.toUtf8().startsWith(message), qPrintable(refused));
  }

  // The app reads every bundle and grades every reference answer right, and
  // a wrong one wrong; every Chinese lesson's points name what it teaches.
  void theAppGradesEveryFixedAnswerRight() {
    for (const auto& volume : content->volumes()) {
      for (const auto& unit : volume.units) {
        for (const auto& lesson : unit.lessons) {
          const Json bundle = content->bundle(*content->lesson(lesson.id));
          // The bundle is turned into text and parsed again, so the app's reader starts from the
          // serialised form and not from the structure in memory.
          const auto read = kivo::LessonBundle::fromJson(kivo::Json::parse(bundle.dump()));
          QCOMPARE(read.knowledge.size(), lesson.cards.size());
          // Compares the sum of both lists, so a question lost in reading is noticed, whichever
          // list it was in.
          QCOMPARE(read.warmup.size() + read.practice.size(),
                   lesson.warmup.size() + lesson.practice.size());
          for (const auto* list : {&read.warmup, &read.practice}) {
            for (const kivo::LearningQuestion& q : *list) {
              const QByteArray which = q.id.toUtf8();
              QVERIFY2(q.grade(q.answer, true), which);
              if (q.type == kivo::QuestionType::choice) {
                for (const QString& option : q.options) {
                  // Compares two truth values: the right option must be graded correct and each
                  // other option wrong. With three options that makes one true and two false.
                  QVERIFY2(q.grade(option) == (option == q.answer), which);
                }
              } else if (q.type == kivo::QuestionType::text) {
                // Adding a character that isn't white space must make the answer wrong, which
                // shows that the whole text is compared and not just its beginning.
                QVERIFY2(!q.grade(q.answer + QStringLiteral("了")), which);
              } else {
                // The text is the reference answer, yet the student's verdict of false must win.
                QVERIFY2(!q.grade(q.answer, false), which);
              }
            }
          }
        }
      }
    }
  }

  void everyChineseLessonHasPointsOfItsOwn() {
    const auto volumes = kivo::dev::loadChineseVolumes(Content::defaultFolder());
    // Three grades with two terms each.
    QCOMPARE(volumes.size(), std::size_t(6));
    // Kept across all six volumes, which is stricter than the loader: it refuses a repeated title
    // within one volume.
    std::set<std::string> titles;
    for (const auto& volume : volumes) {
      for (const auto& unit : volume.units) {
        for (const auto& lesson : unit.lessons) {
          const QByteArray where = QByteArray::fromStdString(lesson.title);
          std::string chars;
          for (const auto& h : lesson.chars) {
            // Joined in the order of the lesson. The title of the first point must later contain
            // this string unbroken, so 口, 耳 and 目 require 口耳目 in it.
            chars += h.ch;
            // The characters' card explains each one, stroke count included.
            const auto& terms = lesson.points[0].terms;
            const auto term = std::find_if(terms.begin(), terms.end(),
                                           [&h](const auto& t) { return t.name == h.ch; });
            QVERIFY2(term != terms.end(), where);
            // For 口 with three strokes the text looked for is "共 3 画". The spaces matter: because
            // of them, "共 13 画" does not pass for 3.
            QVERIFY2(term->definition.find("共 " + std::to_string(h.strokes) + " 画") !=
                         std::string::npos,
                     where);
          }
          QVERIFY2(lesson.points[0].title.find(chars) != std::string::npos, where);
          for (const auto& point : lesson.points) {
            QVERIFY2(titles.insert(point.title).second,
                     QByteArray(where + " repeats " + QByteArray::fromStdString(point.title)));
          }
          // Every lesson has a reading aloud the student judges.
          QVERIFY2(std::any_of(lesson.questions.begin(), lesson.questions.end(),
                               [](const auto& q) {
                                 return q.type == "subjective" && q.knowledgeId == "k3";
                               }),
                   where);
        }
      }
    }
  }

  // STROKES.md is the hand-checked table of the stroke counts; the data
  // files must say the same.
  void strokeCountsMatchTheCheckedTable() {
    QFile table(QString::fromStdString(Content::defaultFolder()) + QStringLiteral("/STROKES.md"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    std::map<QString, int> checked;
    // Captures one Chinese character and the number after it, with exactly one space between them.
    const QRegularExpression entry(QStringLiteral("(\\p{Han}) (\\d+)"));
    for (const QString& line : QString::fromUtf8(table.readAll()).split(u'\n')) {
      // A table row such as "| a | b |" splits into four parts, the first and last being what lies
      // outside the outer bars. Index 2 is therefore the second column, and lines with fewer
      // parts, such as prose, are skipped.
      const QStringList cells = line.split(u'|');
      if (cells.size() < 4) {
        continue;
      }
      // One cell may hold several pairs. Should a character be listed more than once, the last
      // count read replaces the earlier ones.
      for (auto m = entry.globalMatch(cells[2]); m.hasNext();) {
        const auto match = m.next();
        checked[match.captured(1)] = match.captured(2).toInt();
      }
    }
    std::size_t seen = 0;
    for (const auto& volume : kivo::dev::loadChineseVolumes(Content::defaultFolder())) {
      for (const auto& unit : volume.units) {
        for (const auto& lesson : unit.lessons) {
          for (const auto& h : lesson.chars) {
            const QString ch = QString::fromStdString(h.ch);
            // Must come before the lookup, since operator[] of a map would insert a missing
            // character with a count of 0 and report a wrong count instead of a missing entry.
            // Characters in the table that no lesson uses are not noticed.
            QVERIFY2(checked.contains(ch), qPrintable(ch));
            QCOMPARE(h.strokes, checked[ch]);
            ++seen;
          }
        }
      }
    }
    // Without this, the test would pass when no characters were loaded at all, because the loops
    // would have nothing to compare.
    QVERIFY(seen > 0);
  }

  // The rows cover where the tone mark goes: on a or e when there is one, on the o of ou, and
  // otherwise on the last vowel, so ui marks the i and iu the u.
  void pinyinToneMarks_data() {
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<QString>("marked");
    QTest::newRow("a takes the mark") << "tian1"
                                      << "tiān";
    QTest::newRow("e takes the mark") << "xue2"
                                      << "xué";
    QTest::newRow("o of ou") << "kou3"
                             << "kǒu";
    QTest::newRow("last of ui") << "shui3"
                                << "shuǐ";
    QTest::newRow("last of iu") << "liu2"
                                << "liú";
    // The letter v is the typed form of ü, which has to keep its two dots under the tone mark.
    QTest::newRow("u with umlaut") << "lv4"
                                   << "lǜ";
    // Tone 5 is the neutral one: the digit is dropped and no vowel is marked.
    QTest::newRow("neutral tone") << "ma5"
                                  << "ma";
  }
  void pinyinToneMarks() {
    QFETCH(QString, numbered);
    QFETCH(QString, marked);
    QCOMPARE(QString::fromStdString(kivo::dev::pinyinMarked(numbered.toStdString())), marked);
  }
};

// Runs the slots under a QCoreApplication, so the test needs no display. The moc file is included
// after it because a class with Q_OBJECT defined in a source file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(DevServiceContentTest)
#include "tst_devservice_content.moc"
