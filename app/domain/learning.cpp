/*
 * Turns JSON objects into study records, grades answers and writes an answer back to JSON. Each
 * record reader first checks that it was given an object, then takes keys through the shared
 * reading helpers, passing its record name so that a FormatError tells where the data was wrong.
 * Nested records follow the same pattern: a lesson bundle descends into knowledge cards, their
 * examples and steps, and into questions. A result is built in a local variable and returned only
 * when complete, so a throw leaves no partial record behind.
 */
#include "domain/learning.h"

#include "domain/errors.h"
#include "domain/json_reading.h"

#include <QHash>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace kivo {

using namespace reading;

namespace {

// A name's index is cast straight to the enumeration value, and back again when writing.
// "practice" at index 1 is StudyMode::practice, so changing the order here or in the enumeration
// alone would silently change what existing JSON means.
constexpr std::array<std::string_view, 3> kModeNames{"warmup", "practice", "recommendation"};
constexpr std::array<std::string_view, 3> kTypeNames{"choice", "text", "subjective"};
constexpr std::array<std::string_view, 3> kLevelNames{"basic", "applied", "extension"};

// Exactly the class that "\s" matches in ECMAScript regular expressions.
// QChar::isSpace (and so QString::trimmed/simplified) differs from it: it
// counts U+0085 and not U+FEFF.
bool isGradingSpace(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u00A0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202F':
    case u'\u205F':
    case u'\u3000':
    case u'\uFEFF':
      return true;
    default:
      return c >= u'\u2000' && c <= u'\u200A';
  }
}

// Trim, lower-case, then drop every white-space run. Trimming is implied by
// the last step: everything it would cut is dropped there too, and Qt's
// lower-case mapping works character by character and maps no character to
// or from white space, so the order of the steps cannot change the result.
QString normalised(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (const QChar c : lower) {
    if (!isGradingSpace(c.unicode())) out.append(c);
  }
  return out;
}

// The list at `key`, keeping only its string elements: ["a", 3, "b"] gives a and b. Absent or null
// gives an empty list, while a value that is not a list fails.
QStringList strings(const Json& object, std::string_view key, std::string_view record) {
  QStringList out;
  const Json& list = member(object, key);
  if (list.is_null()) return out;
  const auto* array = list.get_ptr<const Json::array_t*>();
  if (array == nullptr) fail(record, key, "is not a list");
  out.reserve(static_cast<qsizetype>(array->size()));
  for (const Json& element : *array) {
    if (const auto* text = element.get_ptr<const std::string*>()) out.append(textOf(*text));
  }
  return out;
}

// A string as it stands; a number or boolean in its JSON text form, so that
// 12.0 stays "12.0" and never equals "12".
QString answerText(const Json& object, std::string_view key, std::string_view record) {
  const Json& value = member(object, key);
  if (const auto* text = value.get_ptr<const std::string*>()) return textOf(*text);
  if (value.is_null()) return {};
  if (value.is_number() || value.is_boolean()) return toQString(value.dump());
  fail(record, key, "is not a string, number or boolean");
}

// A number cut toward zero. Values that no 64-bit integer can hold are
// rejected rather than wrapped.
std::optional<qint64> wholeNumber(const Json& object, std::string_view key,
                                  std::string_view record) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (const auto* u = value.get_ptr<const Json::number_unsigned_t*>()) {
    // Non-negative integers are parsed as unsigned, so they can exceed the signed range;
    // 9223372036854775807 is the largest accepted.
    if (*u > static_cast<Json::number_unsigned_t>(std::numeric_limits<qint64>::max())) {
      fail(record, key, "is out of range");
    }
    return static_cast<qint64>(*u);
  }
  if (const auto* i = value.get_ptr<const Json::number_integer_t*>()) return *i;
  if (const auto* d = value.get_ptr<const Json::number_float_t*>()) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The upper bound is exclusive because 2^63 itself does not fit in qint64, while -2^63 does.
    // The condition is written as a negation so that NaN, which fails every comparison, is
    // rejected as well. Within the bounds the cast is well defined: 12.9 gives 12 and -12.9 gives
    // -12.
    if (!(*d >= -kLimit && *d < kLimit)) fail(record, key, "is out of range");
    return static_cast<qint64>(std::trunc(*d));
  }
  fail(record, key, "is not a number");
}

}  // namespace

QString name(StudyMode mode) { return enumName(mode, kModeNames); }
QString name(QuestionType type) { return enumName(type, kTypeNames); }
QString name(QuestionLevel level) { return enumName(level, kLevelNames); }

QString label(StudyMode mode) {
  switch (mode) {
    case StudyMode::warmup:
      return QStringLiteral("预习热身");
    case StudyMode::practice:
      return QStringLiteral("同步练习");
    case StudyMode::recommendation:
      return QStringLiteral("推荐练习");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new mode lacks a label.
  return {};
}

StudyMode studyModeFromName(QStringView name) {
  return enumFromName<StudyMode>(name, kModeNames, "StudyMode");
}

QuestionType questionTypeFromName(QStringView name) {
  return enumFromName<QuestionType>(name, kTypeNames, "QuestionType");
}

QuestionLevel questionLevelFromName(QStringView name) {
  return enumFromName<QuestionLevel>(name, kLevelNames, "QuestionLevel");
}

// The value has no key of its own here, so a failure reads: studyObjects: "list" is not a list.
std::vector<Json> studyObjects(const Json& value) { return objectElements(value, "studyObjects"); }

StudyStep StudyStep::fromJson(const Json& object) {
  constexpr std::string_view record = "StudyStep";
  requireObject(object, record);
  StudyStep result;
  result.text = requiredText(object, "text", record);
  result.hint = textOr(object, "hint", record);
  return result;
}

StudyExample StudyExample::fromJson(const Json& object) {
  constexpr std::string_view record = "StudyExample";
  requireObject(object, record);
  StudyExample result;
  result.title = requiredText(object, "title", record);
  result.prompt = requiredText(object, "prompt", record);
  // Elements that are not objects are skipped before StudyStep::fromJson sees them, but an object
  // without "text" fails the whole example.
  result.steps = readList<std::vector<StudyStep>>(object, "steps", record, &StudyStep::fromJson);
  return result;
}

// The comparison is exact, including case and spaces. Names are unique after fromJson, so the
// first match is the only one.
std::optional<QString> StudyKnowledge::definition(QStringView term) const {
  for (const StudyTerm& entry : terms) {
    if (entry.name == term) return entry.definition;
  }
  return std::nullopt;
}

StudyKnowledge StudyKnowledge::fromJson(const Json& object) {
  constexpr std::string_view record = "StudyKnowledge";
  requireObject(object, record);
  StudyKnowledge result;
  result.id = requiredText(object, "id", record);
  result.title = requiredText(object, "title", record);
  result.text = requiredText(object, "text", record);
  result.illustration = textOr(object, "illustration", record);

  // Maps each term name to its index in result.terms. Indexes stay valid when push_back
  // reallocates the vector, where pointers to the entries would not. For the entries a=1, b=2, a=3
  // the result is a=3, b=2.
  QHash<QString, std::size_t> places;
  forEachObject(member(object, "terms"), "terms", record, [&](const Json& entry) {
    constexpr std::string_view termRecord = "StudyKnowledge term";
    QString term = requiredText(entry, "name", termRecord);
    QString definition = requiredText(entry, "definition", termRecord);
    if (const auto place = places.constFind(term); place != places.constEnd()) {
      result.terms[*place].definition = std::move(definition);
    } else {
      // The size before push_back is the index the new entry will get. The name must be copied
      // into the map first, because the next line moves it away.
      places.insert(term, result.terms.size());
      result.terms.push_back({std::move(term), std::move(definition)});
    }
  });

  result.examples =
      readList<std::vector<StudyExample>>(object, "examples", record, &StudyExample::fromJson);
  return result;
}

// For a subjective question the given text is ignored. Otherwise both sides are normalised, so " X
// = 2 " matches "x=2". The comparison is textual, not numeric: "0.5" does not match "1/2".
bool LearningQuestion::grade(const QString& given, std::optional<bool> selfCorrect) const {
  if (type == QuestionType::subjective) return selfCorrect.value_or(false);
  return normalised(answer) == normalised(given);
}

LearningQuestion LearningQuestion::fromJson(const Json& object) {
  constexpr std::string_view record = "LearningQuestion";
  requireObject(object, record);
  LearningQuestion result;
  result.id = requiredText(object, "id", record);
  result.lessonId = textOr(object, "lessonId", record);
  result.prompt = requiredText(object, "prompt", record);
  result.type = requiredEnum<QuestionType>(object, "type", record, kTypeNames);
  result.options = strings(object, "options", record);
  result.answer = answerText(object, "answer", record);
  result.explanation = textOr(object, "explanation", record);
  // requiredEnum fails on an absent key, so null is tested first and the default level, basic,
  // stays. An unknown level name still fails, and "type" has no such default.
  if (!member(object, "level").is_null()) {
    result.level = requiredEnum<QuestionLevel>(object, "level", record, kLevelNames);
  }
  result.scoringNotes = optionalText(object, "scoringNotes", record);
  return result;
}

LessonBundle LessonBundle::fromJson(const Json& object) {
  constexpr std::string_view record = "LessonBundle";
  requireObject(object, record);
  LessonBundle result;
  result.lessonId = requiredText(object, "lessonId", record);
  result.title = requiredText(object, "title", record);

  // A missing video leaves videoUrl empty, as does a video object without a url. A video of any
  // other kind fails the bundle.
  if (const Json& video = member(object, "video"); !video.is_null()) {
    constexpr std::string_view videoRecord = "LessonBundle video";
    requireObject(video, videoRecord);
    result.videoUrl = optionalText(video, "url", videoRecord);
    // The duration is only checked: the player reports the real one.
    if (const Json& duration = member(video, "durationSeconds");
        !duration.is_null() && !duration.is_number()) {
      fail(videoRecord, "durationSeconds", "is not a number");
    }
  }

  result.knowledge =
      readList<std::vector<StudyKnowledge>>(object, "knowledge", record, &StudyKnowledge::fromJson);
  // Warm-up and practice questions have the same shape and are told apart only by the list they
  // come from. A missing list gives an empty vector.
  result.warmup = readList<std::vector<LearningQuestion>>(object, "warmup", record,
                                                          &LearningQuestion::fromJson);
  result.practice = readList<std::vector<LearningQuestion>>(object, "practice", record,
                                                            &LearningQuestion::fromJson);
  return result;
}

StudyAnswer StudyAnswer::fromJson(const Json& object) {
  constexpr std::string_view record = "StudyAnswer";
  requireObject(object, record);
  StudyAnswer result;
  result.text = textOr(object, "text", record);
  const auto* correct = member(object, "correct").get_ptr<const Json::boolean_t*>();
  // Unlike the other keys, this one never fails: absent, null or a non-boolean such as "true" or 1
  // all read as false.
  result.correct = correct != nullptr && *correct;
  result.explanation = textOr(object, "explanation", record);
  // A fractional value loses its fraction here, so 7.9 is held as 7 and toJson writes 7.
  result.kivoValue = wholeNumber(object, "kivoValue", record);
  result.weakPoints = strings(object, "weakPoints", record);
  return result;
}

Json StudyAnswer::toJson() const {
  Json points = Json::array();
  for (const QString& point : weakPoints) points.push_back(toStdString(point));
  Json object = Json::object();
  object["text"] = toStdString(text);
  object["correct"] = correct;
  object["explanation"] = toStdString(explanation);
  // The key is written even without a value; fromJson reads the null back as none, so the
  // difference between none and 0 survives a round trip.
  object["kivoValue"] = kivoValue ? Json(*kivoValue) : Json(nullptr);
  object["weakPoints"] = std::move(points);
  return object;
}

}  // namespace kivo
