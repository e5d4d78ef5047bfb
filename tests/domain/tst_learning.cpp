/*
 * Checks how lesson content and graded answers are read from JSON and how a given answer is
 * graded. Helpers turn short JSON fragments into values, which go through the fromJson functions;
 * tables of rows then state the fields expected or that a FormatError is thrown. A pattern runs
 * through the readers: null or missing optional members fall back to defaults, list entries of the
 * wrong kind are often skipped, but a member of the wrong type fails. Grading builds on this, as
 * it compares against the answer text that reading has produced.
 */
#include "domain/errors.h"
#include "domain/json.h"
#include "domain/learning.h"

#include <QTest>

using kivo::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Throws on malformed text, so the rows have to be valid JSON even where the reader under test is
// meant to refuse them.
Json parse(const QByteArray& text) {
  return Json::parse(text.constData(), text.constData() + text.size());
}

// A question object with the given extra members, e.g. R"("answer":12)".
Json question(const QByteArray& type, const QByteArray& members) {
  // The comma is added only if there are members. With type text and "answer":12 the result is
  // {"id":"q1","prompt":"?","type":"text","answer":12}.
  QByteArray text = "{\"id\":\"q1\",\"prompt\":\"?\",\"type\":\"" + type + '"';
  if (!members.isEmpty()) text += ',' + members;
  return parse(text + '}');
}

// Joining the ids lets one comparison check number and order, as in "p1,p2".
QString ids(const std::vector<kivo::LearningQuestion>& questions) {
  QStringList out;
  for (const auto& q : questions) out << q.id;
  return out.join(u',');
}

}  // namespace

class TestLearning : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void enumerationNames() {
    const QStringList modes{u"warmup"_s, u"practice"_s, u"recommendation"_s};
    const QStringList labels{u"预习热身"_s, u"同步练习"_s, u"推荐练习"_s};
    // The cast ties the numeric order of StudyMode to the lists above: 0 is warmup, 1 practice, 2
    // recommendation. Reordering the enumeration breaks this test.
    for (int i = 0; i < 3; ++i) {
      const auto mode = static_cast<kivo::StudyMode>(i);
      QCOMPARE(kivo::name(mode), modes[i]);
      QCOMPARE(kivo::label(mode), labels[i]);
      QCOMPARE(kivo::studyModeFromName(modes[i]), mode);
    }
    QCOMPARE(kivo::questionTypeFromName(u"subjective"), kivo::QuestionType::subjective);
    QCOMPARE(kivo::name(kivo::QuestionType::text), u"text"_s);
    QCOMPARE(kivo::questionLevelFromName(u"extension"), kivo::QuestionLevel::extension);
    QCOMPARE(static_cast<int>(kivo::questionLevelFromName(u"applied")), 1);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::studyModeFromName(u"review"));
    // Names are matched with their case: "Choice" is not "choice".
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::questionTypeFromName(u"Choice"));
    // An empty level name is an error, whereas a question without a level gets the basic one, as
    // questionFields shows.
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::questionLevelFromName(u""));
  }

  void studyObjects_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("fails");
    // Null counts as an empty list, while an object or a text in place of the list fails.
    QTest::newRow("null") << QByteArray("null") << QStringList() << false;
    // Entries that are not objects, the empty list among them, are dropped, and the order of the
    // rest is kept.
    QTest::newRow("objects only") << QByteArray(R"([{"id":"a"}, 1, null, "b", [], {"id":"c"}])")
                                  << QStringList{u"a"_s, u"c"_s} << false;
    QTest::newRow("object") << QByteArray(R"({"id":"a"})") << QStringList() << true;
    QTest::newRow("text") << QByteArray(R"("a")") << QStringList() << true;
  }
  void studyObjects() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, ids);
    QFETCH(bool, fails);
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::studyObjects(parse(json)));
      return;
    }
    QStringList read;
    for (const Json& object : kivo::studyObjects(parse(json)))
      read << kivo::toQString(object["id"]);
    QCOMPARE(read, ids);
  }

  // Rows go from typed answers, which are compared as text without white space and case, to
  // choices and then to subjective questions, where the student's own verdict counts.
  void grade_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("answer");  // JSON of "answer"; empty: key missing
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("selfCorrect");  // -1: not given
    QTest::addColumn<bool>("correct");

    QTest::newRow("number 12, typed 12")
        << QByteArray("text") << QByteArray("12") << u"12"_s << -1 << true;
    // White space is removed wherever it stands, not just at the ends: " 1 \t2\n" becomes "12".
    QTest::newRow("number 12, spaces around and between")
        << QByteArray("text") << QByteArray("12") << u" 1 \t2\n"_s << -1 << true;
    // Full-width digits are not folded into ASCII digits, so they do not match.
    QTest::newRow("number 12, full-width 1")
        << QByteArray("text") << QByteArray("12") << u"\uFF112"_s << -1 << false;
    // The JSON number keeps its fraction as the text "12.0". Answers are compared as text, not as
    // numbers, so "12" is wrong here and "12.0" is right in the next row.
    QTest::newRow("number 12.0, typed 12")
        << QByteArray("text") << QByteArray("12.0") << u"12"_s << -1 << false;
    QTest::newRow("number 12.0, typed 12.0")
        << QByteArray("text") << QByteArray("12.0") << u"12.0"_s << -1 << true;
    QTest::newRow("trailing zero in text")
        << QByteArray("text") << QByteArray(R"("2.50")") << u"2.5"_s << -1 << false;
    QTest::newRow("upper case, typed lower with spaces")
        << QByteArray("text") << QByteArray(R"("ABC")") << u"a b c"_s << -1 << true;
    // Ignoring case has to work beyond ASCII letters.
    QTest::newRow("non-Latin case")
        << QByteArray("text") << QByteArray(R"("ÄΩ")") << u"äω"_s << -1 << true;
    // Punctuation stays in the comparison; dropping the comma changes the answer.
    QTest::newRow("comma counts") << QByteArray("text") << QByteArray(R"("3,4")") << u"34"_s << -1
                                  << false;
    QTest::newRow("ideographic space")
        << QByteArray("text") << QByteArray(R"("春天　来了")") << u"春天来了"_s << -1 << true;
    QTest::newRow("no-break and thin spaces")
        << QByteArray("text") << QByteArray(R"("a b")") << u"\u00A0a\u2009b\u202F"_s << -1 << true;
    // This row and the next part ways with QChar::isSpace(), which does not count U+FEFF as white
    // space but does count U+0085. Replacing the grading's own notion of white space with it would
    // break both.
    QTest::newRow("byte-order mark is white space")
        << QByteArray("text") << QByteArray(R"("x")") << u"\uFEFFx"_s << -1 << true;
    QTest::newRow("next-line is not white space")
        << QByteArray("text") << QByteArray(R"("x")") << u"x\u0085"_s << -1 << false;
    // The boolean is read as the text "true", which then matches without regard to case.
    QTest::newRow("boolean answer")
        << QByteArray("text") << QByteArray("true") << u"TRUE"_s << -1 << true;
    // A missing answer is read as empty text, so giving nothing matches it and "0" in the next row
    // does not.
    QTest::newRow("empty against missing")
        << QByteArray("text") << QByteArray() << u""_s << -1 << true;
    QTest::newRow("text against missing")
        << QByteArray("text") << QByteArray() << u"0"_s << -1 << false;
    QTest::newRow("choice by option text")
        << QByteArray("choice") << QByteArray(R"("Paris")") << u" paris"_s << -1 << true;
    // The verdict matters for subjective questions alone; it cannot make a wrong choice right.
    QTest::newRow("choice ignores selfCorrect")
        << QByteArray("choice") << QByteArray(R"("Paris")") << u"Rome"_s << 1 << false;
    // Without a verdict a subjective answer is not right, even if the text matches exactly.
    QTest::newRow("subjective without selfCorrect")
        << QByteArray("subjective") << QByteArray(R"("秋天")") << u"秋天"_s << -1 << false;
    QTest::newRow("subjective self-assessed right")
        << QByteArray("subjective") << QByteArray(R"("秋天")") << u"anything"_s << 1 << true;
    // A verdict of wrong also wins over matching text.
    QTest::newRow("subjective self-assessed wrong")
        << QByteArray("subjective") << QByteArray(R"("秋天")") << u"秋天"_s << 0 << false;
  }
  void grade() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, answer);
    QFETCH(QString, given);
    QFETCH(int, selfCorrect);
    QFETCH(bool, correct);
    // An empty answer column leaves the key out of the question, which differs from "answer":"" in
    // the JSON.
    const auto q = kivo::LearningQuestion::fromJson(
        question(type, answer.isEmpty() ? QByteArray() : R"("answer":)" + answer));
    // Maps the column to three states: -1 to no verdict, 0 to false and 1 to true.
    const std::optional<bool> self =
        selfCorrect < 0 ? std::nullopt : std::optional<bool>(selfCorrect == 1);
    QCOMPARE(q.grade(given, self), correct);
  }

  // Numbers and booleans are turned into text when the question is read, so that grading has one
  // form to compare with.
  void answerForms_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QByteArray(R"("answer":12)") << u"12"_s;
    QTest::newRow("negative") << QByteArray(R"("answer":-3)") << u"-3"_s;
    // The fraction must not be lost: 12.0 would otherwise read the same as the integer 12.
    QTest::newRow("fraction zero") << QByteArray(R"("answer":12.0)") << u"12.0"_s;
    QTest::newRow("fraction") << QByteArray(R"("answer":2.5)") << u"2.5"_s;
    QTest::newRow("boolean") << QByteArray(R"("answer":true)") << u"true"_s;
    // Spaces and case are kept when reading and are ignored only during grading, so the answer can
    // still be shown as written.
    QTest::newRow("text unchanged") << QByteArray(R"("answer":" A b ")") << u" A b "_s;
    QTest::newRow("null") << QByteArray(R"("answer":null)") << u""_s;
    QTest::newRow("missing") << QByteArray() << u""_s;
  }
  void answerForms() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QCOMPARE(kivo::LearningQuestion::fromJson(question("text", answer)).answer, text);
  }

  // Reads one question with its members filled and one with the bare minimum, to set the values
  // against their defaults.
  void questionFields() {
    const auto q = kivo::LearningQuestion::fromJson(parse(R"({
      "id":"q7","lessonId":"math-l1","prompt":"选出","type":"choice",
      "options":["甲",1,null,"乙"],"answer":"乙","explanation":"因为",
      "level":"extension","scoringNotes":"看步骤","extra":{}})"));
    QCOMPARE(q.id, u"q7"_s);
    QCOMPARE(q.lessonId, u"math-l1"_s);
    QCOMPARE(q.prompt, u"选出"_s);
    QCOMPARE(q.type, kivo::QuestionType::choice);
    // The number and the null among the options are dropped, and the texts keep their order.
    QCOMPARE(q.options, (QStringList{u"甲"_s, u"乙"_s}));
    QCOMPARE(q.answer, u"乙"_s);
    QCOMPARE(q.explanation, u"因为"_s);
    QCOMPARE(q.level, kivo::QuestionLevel::extension);
    // value_or() turns an absent value into a failed comparison instead of an invalid access.
    QCOMPARE(q.scoringNotes.value_or(QString()), u"看步骤"_s);

    const auto bare =
        kivo::LearningQuestion::fromJson(question("text", R"("level":null,"scoringNotes":null)"));
    QCOMPARE(bare.lessonId, u""_s);
    QVERIFY(bare.options.isEmpty());
    QCOMPARE(bare.explanation, u""_s);
    // A null level and a missing one, checked at the end, both mean basic.
    QCOMPARE(bare.level, kivo::QuestionLevel::basic);
    QVERIFY(!bare.scoringNotes.has_value());
    QCOMPARE(kivo::LearningQuestion::fromJson(question("text", {})).level,
             kivo::QuestionLevel::basic);
  }

  // Each row breaks one rule. Members with a default, such as level or lessonId, may be left out,
  // but a value of the wrong type or an unknown name still fails.
  void questionFailures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("id missing") << QByteArray(R"({"prompt":"?","type":"text"})");
    QTest::newRow("prompt number") << QByteArray(R"({"id":"q","prompt":1,"type":"text"})");
    QTest::newRow("type missing") << QByteArray(R"({"id":"q","prompt":"?"})");
    // Unlike a null level, a null type has no default to fall back on.
    QTest::newRow("type null") << QByteArray(R"({"id":"q","prompt":"?","type":null})");
    QTest::newRow("type unknown") << QByteArray(R"({"id":"q","prompt":"?","type":"essay"})");
    QTest::newRow("level unknown")
        << QByteArray(R"({"id":"q","prompt":"?","type":"text","level":"hard"})");
    // Levels are accepted by name only, although applied has the value 1 in the enumeration.
    QTest::newRow("level index") << QByteArray(
        R"({"id":"q","prompt":"?","type":"text","level":1})");
    QTest::newRow("options text") << QByteArray(
        R"({"id":"q","prompt":"?","type":"choice","options":"甲乙"})");
    // Numbers, booleans and texts can become answer text; objects and lists cannot.
    QTest::newRow("answer object")
        << QByteArray(R"({"id":"q","prompt":"?","type":"text","answer":{}})");
    QTest::newRow("answer list") << QByteArray(
        R"({"id":"q","prompt":"?","type":"text","answer":["1"]})");
    QTest::newRow("lessonId number")
        << QByteArray(R"({"id":"q","prompt":"?","type":"text","lessonId":3})");
    QTest::newRow("scoringNotes list")
        << QByteArray(R"({"id":"q","prompt":"?","type":"text","scoringNotes":[]})");
    QTest::newRow("not an object") << QByteArray(R"("q")");
  }
  void questionFailures() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::LearningQuestion::fromJson(parse(json)));
  }

  void bundleWithEverything() {
    const auto bundle = kivo::LessonBundle::fromJson(parse(R"({
      "lessonId":"math-l1","title":"认识数字","video":{"url":"cdn.example/v1.mp4","durationSeconds":92.5},
      "knowledge":[
        {"id":"k1","title":"数","text":"一二三","illustration":"pic",
         "terms":[{"name":"a","definition":"1"},7,{"name":"b","definition":"2"},{"name":"a","definition":"3"}],
         "examples":[{"title":"例","prompt":"算","steps":[{"text":"s1","hint":"h"},null,{"text":"s2"}]}]},
        "skip",
        {"id":"k2","title":"空","text":""}],
      "warmup":[{"id":"w1","prompt":"?","type":"text"},3],
      "practice":[{"id":"p1","prompt":"?","type":"text"},{"id":"p2","prompt":"?","type":"subjective"}]})"));
    QCOMPARE(bundle.lessonId, u"math-l1"_s);
    QCOMPARE(bundle.title, u"认识数字"_s);
    // The address is taken over as it stands, without a scheme being added.
    QCOMPARE(bundle.videoUrl.value_or(QString()), u"cdn.example/v1.mp4"_s);
    // The number 3 in the warm-up list is skipped without an error.
    QCOMPARE(ids(bundle.warmup), u"w1"_s);
    QCOMPARE(ids(bundle.practice), u"p1,p2"_s);
    // The text "skip" between the two cards is dropped, so k2 moves up to index 1.
    QCOMPARE(bundle.knowledge.size(), std::size_t(2));

    const kivo::StudyKnowledge& card = bundle.knowledge[0];
    QCOMPARE(card.illustration, u"pic"_s);
    // The entries are a, 7, b and a again. The 7 is dropped, and the second a replaces the
    // definition of the first but keeps its place, which leaves a with "3" before b with "2".
    QCOMPARE(card.terms.size(), std::size_t(2));
    QCOMPARE(card.terms[0].name, u"a"_s);
    QCOMPARE(card.terms[0].definition, u"3"_s);
    QCOMPARE(card.terms[1].name, u"b"_s);
    QCOMPARE(card.terms[1].definition, u"2"_s);
    QCOMPARE(card.definition(u"a").value_or(QString()), u"3"_s);
    QVERIFY(!card.definition(u"c").has_value());
    QCOMPARE(card.examples.size(), std::size_t(1));
    // The null between the steps is dropped, so s2 becomes index 1.
    QCOMPARE(card.examples[0].steps.size(), std::size_t(2));
    QCOMPARE(card.examples[0].steps[0].hint, u"h"_s);
    QCOMPARE(card.examples[0].steps[1].text, u"s2"_s);
    QCOMPARE(card.examples[0].steps[1].hint, u""_s);

    const kivo::StudyKnowledge& bare = bundle.knowledge[1];
    QCOMPARE(bare.illustration, u""_s);
    QVERIFY(bare.terms.empty());
    QVERIFY(bare.examples.empty());
  }

  void bundleDefaults_data() {
    QTest::addColumn<QByteArray>("members");
    // A null QString stands for no address, which differs from an empty one; bundleDefaults relies
    // on isNull() for this.
    QTest::addColumn<QString>("videoUrl");  // null: none
    QTest::newRow("no lists, no video") << QByteArray() << QString();
    QTest::newRow("lists and video null")
        << QByteArray(R"(,"video":null,"knowledge":null,"warmup":null,"practice":null)")
        << QString();
    // A video object without an address counts as no video, not as an error.
    QTest::newRow("video without url")
        << QByteArray(R"(,"video":{"durationSeconds":3})") << QString();
    QTest::newRow("video url null") << QByteArray(R"(,"video":{"url":null})") << QString();
    // A null duration does not take the address with it.
    QTest::newRow("video duration null")
        << QByteArray(R"(,"video":{"url":"u","durationSeconds":null})") << u"u"_s;
  }
  void bundleDefaults() {
    QFETCH(QByteArray, members);
    QFETCH(QString, videoUrl);
    // The rows bring their own leading comma, so that an empty row still gives valid JSON. In
    // bundleFailures the comma is part of the frame instead.
    const auto bundle =
        kivo::LessonBundle::fromJson(parse(R"({"lessonId":"l","title":"t")" + members + '}'));
    QCOMPARE(bundle.videoUrl.has_value(), !videoUrl.isNull());
    QCOMPARE(bundle.videoUrl.value_or(QString()), videoUrl);
    QVERIFY(bundle.knowledge.empty());
    QVERIFY(bundle.warmup.empty());
    QVERIFY(bundle.practice.empty());
  }

  // An error deep inside a list fails the whole bundle. Skipping applies to entries that are not
  // objects, not to objects with faulty members.
  void bundleFailures_data() {
    QTest::addColumn<QByteArray>("members");
    QTest::newRow("warmup object")
        << QByteArray(R"("warmup":{"id":"w1","prompt":"?","type":"text"})");
    QTest::newRow("knowledge text") << QByteArray(R"("knowledge":"k")");
    QTest::newRow("practice number") << QByteArray(R"("practice":3)");
    QTest::newRow("video text") << QByteArray(R"("video":"v1.mp4")");
    QTest::newRow("video url number") << QByteArray(R"("video":{"url":3})");
    // The duration is checked for its type even though the address beside it is readable.
    QTest::newRow("duration text") << QByteArray(R"("video":{"url":"u","durationSeconds":"90"})");
    // The first question is valid, yet no partial bundle comes back.
    QTest::newRow("bad question") << QByteArray(
        R"("practice":[{"id":"p1","prompt":"?","type":"text"},{"id":"p2","prompt":"?","type":"oral"}])");
    QTest::newRow("term without definition")
        << QByteArray(R"("knowledge":[{"id":"k","title":"t","text":"x","terms":[{"name":"a"}]}])");
    QTest::newRow("term name number") << QByteArray(
        R"("knowledge":[{"id":"k","title":"t","text":"x","terms":[{"name":1,"definition":"d"}]}])");
    QTest::newRow("terms object") << QByteArray(
        R"("knowledge":[{"id":"k","title":"t","text":"x","terms":{"a":"1"}}])");
    QTest::newRow("card text missing") << QByteArray(R"("knowledge":[{"id":"k","title":"t"}])");
    QTest::newRow("examples text")
        << QByteArray(R"("knowledge":[{"id":"k","title":"t","text":"x","examples":"e"}])");
    QTest::newRow("step without text") << QByteArray(
        R"("knowledge":[{"id":"k","title":"t","text":"x","examples":[{"title":"e","prompt":"p","steps":[{"hint":"h"}]}]}])");
    QTest::newRow("steps object") << QByteArray(
        R"("knowledge":[{"id":"k","title":"t","text":"x","examples":[{"title":"e","prompt":"p","steps":{}}]}])");
  }
  void bundleFailures() {
    QFETCH(QByteArray, members);
    const Json bundle = parse(R"({"lessonId":"l","title":"t",)" + members + '}');
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::LessonBundle::fromJson(bundle));
    // Independent of the row: without a lessonId the bundle fails even though the title is there.
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError,
                             kivo::LessonBundle::fromJson(parse(R"({"title":"t"})")));
  }

  void answerRead_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<QString>("explanation");
    // Held as text so that a null QString can stand for no value, which an int column could not
    // express.
    QTest::addColumn<QString>("kivoValue");  // null: none
    QTest::addColumn<QStringList>("weakPoints");
    QTest::newRow("all keys")
        << QByteArray(
               R"({"text":"12","correct":true,"explanation":"对","kivoValue":5,"weakPoints":["进位","借位"]})")
        << u"12"_s << true << u"对"_s << u"5"_s << QStringList{u"进位"_s, u"借位"_s};
    // No key is required; an empty object reads as a wrong answer without text, value or weak
    // points.
    QTest::newRow("empty object") << QByteArray("{}") << u""_s << false << u""_s << QString()
                                  << QStringList();
    // Only the JSON value true counts as correct. The text "true" and the number 1 read as false
    // and do not fail.
    QTest::newRow("correct as text") << QByteArray(R"({"correct":"true"})") << u""_s << false
                                     << u""_s << QString() << QStringList();
    QTest::newRow("correct as 1") << QByteArray(R"({"correct":1})") << u""_s << false << u""_s
                                  << QString() << QStringList();
    QTest::newRow("kivoValue 12.7") << QByteArray(R"({"kivoValue":12.7})") << u""_s << false
                                    << u""_s << u"12"_s << QStringList();
    // Fractions are cut towards zero: -12.7 gives -12, where rounding down would give -13.
    QTest::newRow("kivoValue -12.7") << QByteArray(R"({"kivoValue":-12.7})") << u""_s << false
                                     << u""_s << u"-12"_s << QStringList();
    QTest::newRow("nulls")
        << QByteArray(R"({"text":null,"explanation":null,"kivoValue":null,"weakPoints":null})")
        << u""_s << false << u""_s << QString() << QStringList();
    // Entries that are not texts are skipped, so a list of objects yields no weak points.
    QTest::newRow("weakPoints of objects") << QByteArray(R"({"weakPoints":[{"name":"进位"}]})")
                                           << u""_s << false << u""_s << QString() << QStringList();
    QTest::newRow("weakPoints mixed")
        << QByteArray(R"({"weakPoints":["a",{},3,null,"b"]})") << u""_s << false << u""_s
        << QString() << QStringList{u"a"_s, u"b"_s};
  }
  void answerRead() {
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(bool, correct);
    QFETCH(QString, explanation);
    QFETCH(QString, kivoValue);
    QFETCH(QStringList, weakPoints);
    const auto answer = kivo::StudyAnswer::fromJson(parse(json));
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.correct, correct);
    QCOMPARE(answer.explanation, explanation);
    // Presence is checked first; without a value there is nothing to compare in the next line.
    QCOMPARE(answer.kivoValue.has_value(), !kivoValue.isNull());
    if (answer.kivoValue) QCOMPARE(QString::number(*answer.kivoValue), kivoValue);
    QCOMPARE(answer.weakPoints, weakPoints);
  }

  void answerFailures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("kivoValue text") << QByteArray(R"({"kivoValue":"5"})");
    // The number is valid JSON but does not fit the integer, and it fails rather than being cut to
    // some other value.
    QTest::newRow("kivoValue too large") << QByteArray(R"({"kivoValue":1e300})");
    // Null reads as an empty list, but a single text is not taken as a list of one.
    QTest::newRow("weakPoints text") << QByteArray(R"({"weakPoints":"进位"})");
    QTest::newRow("weakPoints object") << QByteArray(R"({"weakPoints":{}})");
    // A number is not converted here, unlike the answer of a question.
    QTest::newRow("text number") << QByteArray(R"({"text":12})");
    QTest::newRow("not an object") << QByteArray("[]");
  }
  void answerFailures() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::StudyAnswer::fromJson(parse(json)));
  }

  void answerWritten_data() {
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("written");
    // Keys missing on reading are written with their defaults, and an absent kivoValue becomes
    // null instead of being left out.
    QTest::newRow("no points")
        << QByteArray(R"({"text":"12"})")
        << QByteArray(
               R"({"text":"12","correct":false,"explanation":"","kivoValue":null,"weakPoints":[]})");
    // The order written is fixed and does not follow the order read. Full-width digits and Chinese
    // text come out as plain UTF-8, not as escapes.
    QTest::newRow("keys in another order")
        << QByteArray(
               R"({"weakPoints":["进位"],"kivoValue":-3,"explanation":"对","correct":true,"text":"１２"})")
        << QByteArray(
               R"({"text":"１２","correct":true,"explanation":"对","kivoValue":-3,"weakPoints":["进位"]})");
  }
  void answerWritten() {
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, written);
    // The dumped text is compared, not the parsed values, because a comparison of values could
    // miss a changed key order.
    QCOMPARE(kivo::StudyAnswer::fromJson(parse(read)).toJson().dump(), written.toStdString());
  }
};

QTEST_GUILESS_MAIN(TestLearning)
#include "tst_learning.moc"
