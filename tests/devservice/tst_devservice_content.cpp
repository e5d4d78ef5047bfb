// The demo content of kivo_devservice, checked the way the app reads it:
// complete volumes, usable bundles, reference answers that grade correct,
// and a catalogue version that is stable and follows changes.

#include "content.h"
#include "grading.h"
#include "pinyin.h"

#include <QFloat16>
#include <QTest>

#include <set>

using kivo::dev::Content;
using kivo::dev::Json;

// Walks the built-in learning content in two forms, the JSON catalogue and bundles on one side and
// the typed volumes, units and lessons on the other, and checks that they hold together. One
// Content is shared by the slots and only read; where a comparison needs other content, the slot
// builds its own. The last two pairs of slots test the helpers gradeAnswer and pinyinMarked by
// table. The walk over the bundles relies on gradeAnswer as well, so a change to grading can fail
// it too.
class DevServiceContentTest : public QObject {
  Q_OBJECT

 private:
  // Built along with the test object, before the first slot runs. The argument matters:
  // theVersionIsStableAndFollowsTheContent shows that 0 and 1 give different versions.
  std::shared_ptr<const Content> content = Content::build(0);

 private Q_SLOTS:
  void everyVolumeHasUnitsLessonsAndKnowledgePoints() {
    for (const char* subject : {"math", "chinese"}) {
      // This is a copy, and it must outlive the loops below, which hold references into it.
      const Json catalog = *content->catalog(subject);
      QCOMPARE(catalog["nodes"].size(), std::size_t(3));
      for (int grade = 1; grade <= 3; ++grade) {
        // Grades must come in ascending order, since grade 1 is looked up at index 0 and grade 3
        // at index 2.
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
              // With a start position of 0, rfind can match only at the very beginning, so this
              // asks whether the id starts with "math-" or "chinese-".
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

  void everyBundleIsUsable() {
    // Declared outside the loops, so a question id must be unique over all volumes, while cards
    // and prompts are only compared within one lesson.
    std::set<std::string> questionIds;
    for (const auto& volume : content->volumes()) {
      for (const auto& unit : volume.units) {
        for (const auto& lesson : unit.lessons) {
          const QByteArray where = QByteArray::fromStdString(lesson.id);
          // Goes by way of the id, so this also proves that a lesson found in the volumes can be
          // looked up by its id.
          const Json bundle = content->bundle(*content->lesson(lesson.id));
          QVERIFY2(bundle["video"]["url"].is_string(), where);
          QVERIFY2(!bundle["knowledge"].empty(), where);
          // Filled from the knowledge cards first; the questions below must then name one of these
          // ids as their knowledgeId.
          std::set<std::string> cards;
          for (const Json& card : bundle["knowledge"]) {
            QVERIFY2(!card["title"].get<std::string>().empty() && !card["text"].get<std::string>().empty(), where);
            QVERIFY2(!card["illustration"].get<std::string>().empty(), where);
            QVERIFY2(!card["examples"].empty(), where);
            for (const Json& example : card["examples"]) {
              QVERIFY2(!example["steps"].empty(), where);
            }
            for (const Json& term : card["terms"]) {
              QVERIFY2(term["name"].is_string() && term["definition"].is_string(), where);
            }
            cards.insert(card["id"].get<std::string>());
          }
          QVERIFY2(bundle["warmup"].size() == 3, where);
          QVERIFY2(bundle["practice"].size() >= 12, where);
          std::set<std::string> levels;
          std::set<std::string> types;
          std::set<std::string> prompts;
          // Both lists feed the same prompts set, so a practice question may not repeat a warm-up
          // prompt of its lesson either.
          for (const auto* list : {&lesson.warmup, &lesson.practice}) {
            for (const auto& q : *list) {
              const QByteArray which = QByteArray(where + " " + QByteArray::fromStdString(q.id));
              QVERIFY2(questionIds.insert(q.id).second, which);
              QVERIFY2(prompts.insert(q.prompt).second, QByteArray(which + " repeats a prompt"));
              QVERIFY2(cards.contains(q.knowledgeId), which);
              QVERIFY2(q.lessonId == lesson.id, which);
              QVERIFY2(!q.answer.empty() && !q.explanation.empty(), which);
              // The true is the student's own verdict. Subjective questions need it, because
              // without a verdict they grade as false whatever the answer says.
              QVERIFY2(kivo::dev::gradeAnswer(q, q.answer, true), which);
              if (q.type == "choice") {
                const std::set<std::string> options(q.options.begin(), q.options.end());
                // A set drops duplicates, so equal sizes mean that no option appears twice.
                QVERIFY2(options.size() == q.options.size() && q.options.size() >= 3, which);
                QVERIFY2(options.contains(q.answer), which);
              } else if (q.type == "subjective") {
                QVERIFY2(q.scoringNotes.has_value(), which);
              }
            }
          }
          // Warm-up questions are left out on purpose of the count: practice alone has to cover
          // the levels and types.
          for (const auto& q : lesson.practice) {
            levels.insert(q.level);
            types.insert(q.type);
          }
          // Equality works both ways: a missing level fails, and so does an unknown or misspelt
          // one. The same holds for the types.
          QVERIFY2(levels == (std::set<std::string>{"basic", "applied", "extension"}), where);
          QVERIFY2(types == (std::set<std::string>{"choice", "text", "subjective"}), where);
        }
      }
    }
  }

  void theVersionIsStableAndFollowsTheContent() {
    // A second build with the same argument must give the same version, so the id may not depend
    // on anything that differs between builds, such as an address or a counter.
    QCOMPARE(Content::build(0)->versionId("math"), content->versionId("math"));
    QVERIFY(Content::build(1)->versionId("chinese") != content->versionId("chinese"));
    QVERIFY(content->versionId("math") != content->versionId("chinese"));
  }

  void answersCompareLikeTheApp_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("correct");
    QTest::newRow("spaces around and between") << "12" << " 1 2 " << true;
    // White space and letter case are evened out before comparing, but character width is not: the
    // full-width 1 stays a different character.
    QTest::newRow("full-width digit") << "12" << "１2" << false;
    QTest::newRow("letter case") << "AB" << "a b" << true;
    // Answers are compared as text and not as numbers, so 12.0 and 12 differ.
    QTest::newRow("trailing zero") << "12.0" << "12" << false;
    QTest::newRow("ideographic space") << "你　好" << "你好" << true;
    QTest::newRow("tab and newline") << "天空" << "\t天\n空" << true;
    QTest::newRow("comma counts") << "1,2" << "12" << false;
    // Case folding has to reach beyond ASCII here, to turn Ā into ā.
    QTest::newRow("pinyin capital") << "tiān" << "TIĀN" << true;
  }
  void answersCompareLikeTheApp() {
    QFETCH(QString, reference);
    QFETCH(QString, answer);
    QFETCH(bool, correct);
    kivo::dev::Question q;
    q.type = "text";
    q.answer = reference.toStdString();
    // With nullopt no verdict is given, so a text question is decided by the comparison alone.
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), std::nullopt), correct);
    q.type = "subjective";  // judged by the student, whatever the text
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), std::nullopt), false);
    QCOMPARE(kivo::dev::gradeAnswer(q, answer.toStdString(), true), true);
  }

  void pinyinToneMarks_data() {
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<QString>("marked");
    // The digit at the end is the tone and disappears from the result. The rows fix which vowel
    // carries the mark when a syllable has several: a or e first, the o of ou, otherwise the last
    // one.
    QTest::newRow("a takes the mark") << "tian1" << "tiān";
    QTest::newRow("e takes the mark") << "xue2" << "xué";
    QTest::newRow("o of ou") << "kou3" << "kǒu";
    QTest::newRow("last of ui") << "shui3" << "shuǐ";
    QTest::newRow("last of iu") << "liu2" << "liú";
    // The letter v is typed for ü, so the result carries both the umlaut and the tone mark.
    QTest::newRow("u with umlaut") << "lv4" << "lǜ";
    QTest::newRow("neutral tone") << "ma5" << "ma";
  }
  void pinyinToneMarks() {
    QFETCH(QString, numbered);
    QFETCH(QString, marked);
    QCOMPARE(QString::fromStdString(kivo::dev::pinyinMarked(numbered.toStdString())), marked);
  }
};

QTEST_GUILESS_MAIN(DevServiceContentTest)
#include "tst_devservice_content.moc"
