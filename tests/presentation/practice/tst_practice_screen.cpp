// The practice screen: composing, resuming and reloading a round, the
// recommended round as the service sends it, answering (local grade, the
// recorded event, the service's grade read back), moving between questions,
// the end of the round, failures, and the page as it shows all of that.

// qfloat16 must be complete before QtTest meets nlohmann's conversions.
#include <QFloat16>

#include "data/study_repository.h"
#include "data/study_store.h"
#include "domain/errors.h"
#include "presentation/catalog/catalog_screen.h"
#include "presentation/container/study_providers.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/practice/answer_typing.h"
#include "presentation/practice/practice_screen.h"
#include "presentation/root/app_study_pages.h"
#include "presentation/shared/navigator.h"
#include "support/run_task.h"
#include "support/service_fixture.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Holds a store transaction until `gate` opens.
QCoro::Task<void> passGate(Gate* gate) {
  // The task is kept in a named local, so it lives in this coroutine's frame until the gate opens.
  // The pointer is copied into the frame as well, but the Gate it points to is not: it must
  // outlive the suspended task.
  auto passing = gate->pass();
  co_await std::move(passing);
}

// Reverses each level: a fixed order that still shows where the shuffle ran.
class ReversingShuffle final : public QuestionShuffle {
 public:
  // The reversal works in place on whatever list it is handed. The expected ids in the tests
  // depend on it being called once for each level: b1 b2 b3 becomes b3 b2 b1. One call over the
  // whole mixed list would give another order.
  void shuffle(std::vector<LearningQuestion>& questions) override {
    std::reverse(questions.begin(), questions.end());
    ++calls;
  }
  int calls = 0;
};

// Tags other than a and e fall through to basic, so a mistyped id does not fail here but turns up
// among the basic questions.
QuestionLevel levelOf(QChar tag) {
  return tag == u'a'   ? QuestionLevel::applied
         : tag == u'e' ? QuestionLevel::extension
                       : QuestionLevel::basic;
}

// A question whose id tells its level: "b3" basic, "a1" applied, "e2"
// extension. Its answer is "ok" unless said otherwise.
LearningQuestion question(const QString& id, QuestionType type = QuestionType::text,
                          const QString& lessonId = u"math-1-1"_s) {
  // The lesson id defaults to the one that bundle() and saveRound() use, so that questions, bundle
  // and saved rounds belong together unless a test asks for something else.
  LearningQuestion result;
  result.id = id;
  result.lessonId = lessonId;
  result.prompt = u"题目 "_s + id;
  result.type = type;
  result.answer = u"ok"_s;
  result.explanation = u"解析 "_s + id;
  // Reads the first character of the id, so the id must not be empty.
  result.level = levelOf(id.at(0));
  // The right answer is the first option. Tests that choose by index rely on this: index 0 is
  // right, while index 2 gives "maybe" and a wrong answer.
  if (type == QuestionType::choice) {
    result.options = {u"ok"_s, u"no"_s, u"maybe"_s};
  }
  // The notes appear beside the reference answer while the student judges their own work, so they
  // are set for this type alone.
  if (type == QuestionType::subjective) {
    result.scoringNotes = u"写出理由即可"_s;
  }
  return result;
}

std::vector<LearningQuestion> questions(const QString& ids) {
  std::vector<LearningQuestion> result;
  // Skipping empty parts turns an empty string into an empty list. That is what lets a test write
  // bundle({}, ...) for a lesson without warm-up questions; without it the list would hold one
  // empty id and question() would read past its end.
  for (const QString& id : ids.split(u' ', Qt::SkipEmptyParts)) {
    result.push_back(question(id));
  }
  return result;
}

// Keeps the order of the list, because the tests compare the sequence of questions and not just
// which ones were picked.
QStringList idsOf(const std::vector<LearningQuestion>& list) {
  QStringList ids;
  for (const LearningQuestion& each : list) {
    ids << each.id;
  }
  return ids;
}

// The lesson id is part of the key under which a round is saved, so it has to stay the same as the
// one in saveRound(). If the two differ, a saved round is not found and a new one is composed.
LessonBundle bundle(const QString& warmup, const QString& practice) {
  LessonBundle result;
  result.lessonId = u"math-1-1"_s;
  result.title = u"10 以内的加法"_s;
  result.warmup = questions(warmup);
  result.practice = questions(practice);
  return result;
}

// Malformed text makes the JSON library throw, so a typing mistake in a test's literal ends that
// test instead of passing as an empty value.
Json parse(const QString& text) { return Json::parse(text.toStdString()); }

// Points, weak points and explanation keep their defaults. Tests that need them in the store write
// the record as JSON text instead.
StudyAnswer answer(bool correct, const QString& text = u"ok"_s) {
  StudyAnswer result;
  result.text = text;
  result.correct = correct;
  return result;
}

// A practice state over a study rig; the rig's store may be filled and the
// scripted service set up before the state is made.
struct Round {
  Round() {
    // The default reply holds no results and no changes, so a synchronisation brings no grade from
    // the service and the local one stands. A test that wants a service grade replaces this reply
    // through serviceGrades().
    rig.server->setDefault(
        "POST", u"/sync"_s,
        ScriptedReply::ok(parse(uR"({"results":[],"changes":[],"cursor":1})"_s)));
  }

  // Loading begins with the state, so saved rounds, saved answers and scripted replies must be in
  // place before this call. On return the load has ended, either with questions or with a failure
  // that the test can inspect.
  PracticeScreenState& open(StudyMode mode, LessonBundle lesson) {
    // The empty deleter makes this a shared pointer that does not own anything: the rig keeps the
    // repository and destroys it. With the usual deleter the repository would be deleted twice.
    const std::shared_ptr<StudyRepository> study(rig.repository.get(), [](StudyRepository*) {});
    // The generator and the shuffle are shared with the fixture, which makes the outcome
    // predictable: the first composed round gets SequenceUuidGenerator::nth(1), and each level
    // comes out reversed.
    state = new PracticeScreenState(rig.session(), study, mode, std::move(lesson),
                                    PracticeTools{uuids, shuffle});
    waitForLoad();
    return *state;
  }
  // Loading runs as asynchronous work, so the macro keeps the event loop turning while it polls.
  // The check of the pointer comes first because a QPointer turns null when its object is deleted.
  void waitForLoad() { QTRY_VERIFY_WITH_TIMEOUT(state && !state->loading(), 20000); }
  // The queued events of one kind, their payloads as JSON text.
  QStringList queued(const QString& kind) {
    QStringList payloads;
    // A store without an outbox entry counts as an empty queue, which lets tests compare with an
    // empty QStringList whether or not anything was ever queued.
    const std::optional<Json> outbox = rig.entry(u"outbox"_s);
    if (outbox) {
      for (const Json& event : outbox->at("events")) {
        if (toQString(event.at("kind").get<std::string>()) == kind) {
          // The payload is compared as text, so the order of its keys matters as well as their
          // values: a record with the same fields in another order would not match.
          payloads << toQString(event.at("payload").dump());
        }
      }
    }
    return payloads;
  }
  QString entryText(const QString& name) {
    const std::optional<Json> entry = rig.entry(name);
    // The bare word cannot be mistaken for a stored value: a JSON string would be dumped with its
    // quotes, and a stored null as null.
    return entry ? toQString(entry->dump()) : u"none"_s;
  }
  void saveAnswer(const QString& attemptId, const QString& id, const Json& record) {
    // The key joins the attempt and the question, for example answer:old:b1. An answer saved under
    // another attempt is therefore not read into this round.
    rig.saveEntry(u"answer:"_s + attemptId + u':' + id, record);
  }
  void saveRound(const QString& attemptId, const QString& ids,
                 StudyMode mode = StudyMode::practice) {
    // The fields follow the order in which the screen writes its own record; composition() spells
    // that record out. The mode appears both in the record and in the key, so a warm-up and a
    // practice round of one lesson do not overwrite each other.
    Json record = Json::object();
    record["attemptId"] = toStdString(attemptId);
    record["mode"] = toStdString(name(mode));
    record["lessonId"] = "math-1-1";
    record["questionIds"] = Json::array();
    // This split keeps empty parts, so an empty string would save a round with one empty question
    // id. Callers with no questions must not save a round at all, as endOfRound() does for a count
    // of 0.
    for (const QString& id : ids.split(u' ')) {
      record["questionIds"].push_back(toStdString(id));
    }
    rig.saveEntry(u"round:"_s + name(mode) + u":math-1-1"_s, record);
  }
  // An answer change for the next synchronisation: the service's result.
  void serviceGrades(const QString& attemptId, const QString& id, const QString& given,
                     const Json& result) {
    // The change names the answer by attempt, question and given text, and puts the service's
    // verdict beside it under "result". The attempt id must be the one of the open round, or the
    // grade belongs to some other round.
    Json change = Json::object();
    change["kind"] = "answer";
    change["payload"] = {{"attemptId", toStdString(attemptId)},
                         {"questionId", toStdString(id)},
                         {"answer", toStdString(given)}};
    change["result"] = result;
    // The array is built explicitly because braces around a single value are ambiguous to the JSON
    // library. As a default reply this goes out at every later synchronisation, and it takes the
    // place of the empty one set in the constructor.
    Json reply = {{"results", Json::array()}, {"changes", Json::array({change})}, {"cursor", 2}};
    rig.server->setDefault("POST", u"/sync"_s, ScriptedReply::ok(reply));
  }
  void submit(const QString& given, std::optional<bool> selfCorrect = std::nullopt) {
    // The question is copied and the copy lives until runTask returns, so it stays valid even if
    // the state changes its list meanwhile. At the end of a round current() equals the number of
    // questions, and at() would throw: call this only while a question is shown.
    const LearningQuestion shown =
        state->questions().at(static_cast<std::size_t>(state->current()));
    // Goes straight to submit() with the given text, past the answer field and startSubmit(). It
    // returns when the task has finished, including the wait for the service.
    runTask(state->submit(shown, given, selfCorrect));
  }

  StudyRig rig;
  // Held by the fixture as well as by the state, so the ids and the order stay under the fixture's
  // control after the screen has been closed.
  std::shared_ptr<SequenceUuidGenerator> uuids = std::make_shared<SequenceUuidGenerator>();
  std::shared_ptr<ReversingShuffle> shuffle = std::make_shared<ReversingShuffle>();
  // A QPointer does not own the state; it notices when the state is deleted, whether by a test or
  // along with a page.
  QPointer<PracticeScreenState> state;
};

// Builds a reply with four questions, r1 to r4, whose answer is "2". The argument is the
// "answered" object as JSON text; an empty string leaves that key out, as for a round that has not
// been started.
Json recommendation(const QString& answered) {
  Json reply = Json::object();
  reply["attemptId"] = "rec-1";
  reply["topic"] = {{"label", "进位加法"}};
  reply["message"] = "先巩固进位加法";
  reply["questions"] = Json::array();
  for (const QString& id : {u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s}) {
    Json object = {{"id", toStdString(id)}, {"lessonId", "math-1-2"}, {"prompt", "1+1="},
                   {"type", "text"},        {"answer", "2"},          {"explanation", "一加一"}};
    reply["questions"].push_back(object);
  }
  // A fifth entry that is not an object. The screen is expected to pass over it, so the round
  // still counts four questions. An object that lacks its prompt is a different case and fails the
  // load.
  reply["questions"].push_back("not a question");
  if (!answered.isEmpty()) {
    reply["answered"] = parse(answered);
  }
  return reply;
}

// The recommended round's service: a lease, a sync and the reply.
void serveRecommendation(StudyRig& rig, const Json& reply) {
  // Both replies are defaults, so they also serve a retry. The synchronisation is not set here: it
  // is answered by the default from the Round constructor, which is why the rig has to come from a
  // Round.
  rig.server->setDefault("POST", u"/screen-time/heartbeat"_s,
                         ScriptedReply::ok(leaseReplyOf(90'000)));
  rig.server->setDefault("POST", u"/recommendations"_s, ScriptedReply::ok(reply));
}

}  // namespace

// Qt Test runs the private slots one after another and calls a slot's _data function first to get
// its rows. Each test builds its own Round, Page or ServiceFixture, so nothing carries over from
// one row to the next.
class TestPracticeScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // --- Composing and resuming ---

  void composition_data() {
    QTest::addColumn<StudyMode>("mode");
    QTest::addColumn<QString>("pool");
    QTest::addColumn<QString>("saved");  // "attemptId|ids", JSON text, or empty for none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("composed");

    // Nine basic, one applied and three extension questions. The basic ones are reversed and cut
    // to seven, b9 to b3; a1 is taken; of e3 e2 e1 one is kept. The short applied level is not
    // made up from the others, so the round has nine questions.
    const QString nineOneThree = u"b1 b2 b3 b4 b5 b6 b7 b8 b9 a1 e1 e2 e3"_s;
    // Levels in quota order, each shuffled (here: reversed) and cut.
    QTest::newRow("9 basic, 1 applied, 3 extension")
        << StudyMode::practice << nineOneThree << QString() << u"b9 b8 b7 b6 b5 b4 b3 a1 e3"_s
        << true;
    // The applied questions come out as a3 a2 a1 and are cut to two, so a1 is dropped. The basic
    // ones come first although the pool starts with e1.
    QTest::newRow("levels mixed in the pool") << StudyMode::practice << u"e1 a1 b1 a2 b2 a3"_s
                                              << QString() << u"b2 b1 a3 a2 e1"_s << true;
    // Twelve questions of mixed levels come back unchanged, which shows that neither the shuffle
    // nor the quotas touch a warm-up.
    QTest::newRow("warm-up keeps the bundle's order and length")
        << StudyMode::warmup << u"e1 b1 a1 b2 b3 b4 b5 b6 b7 b8 b9 b10"_s << QString()
        << u"e1 b1 a1 b2 b3 b4 b5 b6 b7 b8 b9 b10"_s << true;
    QTest::newRow("saved round resumed in its order")
        << StudyMode::practice << nineOneThree << u"old|e2 b1 b5"_s << u"e2 b1 b5"_s << false;
    // One missing question discards the whole saved round, even though b1 still exists. A round
    // cut down to the remaining questions would no longer match the record that was queued when it
    // started.
    QTest::newRow("saved question no longer in the bundle")
        << StudyMode::practice << nineOneThree << u"old|b1 gone"_s
        << u"b9 b8 b7 b6 b5 b4 b3 a1 e3"_s << true;
    // This row and the next two save records that cannot be resumed: an empty question list, no
    // attempt id, and an attempt id that is a number. In each case a new round is composed and the
    // load does not fail.
    QTest::newRow("saved round without questions")
        << StudyMode::warmup << u"b1 b2"_s << uR"({"attemptId":"old","questionIds":[]})"_s
        << u"b1 b2"_s << true;
    QTest::newRow("saved round without attemptId")
        << StudyMode::warmup << u"b1 b2"_s << uR"({"questionIds":["b2"]})"_s << u"b1 b2"_s << true;
    QTest::newRow("saved attemptId not text")
        << StudyMode::warmup << u"b1 b2"_s << uR"({"attemptId":7,"questionIds":["b2"]})"_s
        << u"b1 b2"_s << true;
  }
  void composition() {
    QFETCH(StudyMode, mode);
    QFETCH(QString, pool);
    QFETCH(QString, saved);
    QFETCH(QString, expected);
    QFETCH(bool, composed);
    Round round;
    const QString key = u"round:"_s + name(mode) + u":math-1-1"_s;
    // The short form "old|e2 b1 b5" is taken apart at the bar into attempt id and question ids.
    // Text without a bar is stored as it stands, so a row can save a record that saveRound() could
    // not produce.
    if (saved.contains(u'|')) {
      round.saveRound(saved.section(u'|', 0, 0), saved.section(u'|', 1), mode);
    } else if (!saved.isEmpty()) {
      round.rig.saveEntry(key, parse(saved));
    }
    // The pool is given as both warm-up and practice, so the same row layout serves either mode.
    PracticeScreenState& state = round.open(mode, bundle(pool, pool));
    QVERIFY(!state.failed());
    QCOMPARE(state.key(), key);
    QCOMPARE(idsOf(state.questions()).join(u' '), expected);
    QCOMPARE(state.current(), 0);
    // A resumed round keeps its attempt id and queues no start event: it was already started when
    // it was saved.
    if (!composed) {
      QCOMPARE(state.attemptId(), u"old"_s);
      QCOMPARE(round.queued(u"start"_s), QStringList());
      return;
    }
    const QString attemptId = SequenceUuidGenerator::nth(1);
    QCOMPARE(state.attemptId(), attemptId);
    // Turns the expected ids into the inside of a JSON array: b1 b2 becomes "b1","b2" with the
    // quotes.
    const QString ids = u"\""_s + expected.split(u' ').join(u"\",\""_s) + u'"';
    const QString record =
        uR"({"attemptId":"%1","mode":"%2","lessonId":"math-1-1","questionIds":[%3]})"_s.arg(
            attemptId, name(mode), ids);
    // The start event and the saved round must be the same record. The service learns of the round
    // from the first and the screen resumes from the second, so a difference would leave the two
    // with different questions.
    QCOMPARE(round.queued(u"start"_s), QStringList{record});
    QCOMPARE(round.entryText(key), record);
  }

  void resumeStartsAtTheFirstOpenQuestion_data() {
    QTest::addColumn<QList<int>>("answered");
    QTest::addColumn<int>("current");
    QTest::newRow("none") << QList<int>{} << 0;
    // Positions count from 0: with the first and third questions answered, the first open one is
    // at index 1, and the counter shows 2/4.
    QTest::newRow("1 and 3 of 4") << QList<int>{0, 2} << 1;
    QTest::newRow("all but the last") << QList<int>{0, 1, 2} << 3;
    // A finished round opens at its end.
    QTest::newRow("all") << QList<int>{0, 1, 2, 3} << 4;
  }
  void resumeStartsAtTheFirstOpenQuestion() {
    QFETCH(QList<int>, answered);
    QFETCH(int, current);
    Round round;
    round.saveRound(u"old"_s, u"b1 b2 b3 b4"_s);
    const QStringList ids{u"b1"_s, u"b2"_s, u"b3"_s, u"b4"_s};
    for (int index : answered) {
      // The answer at index 2 is saved as wrong. It still counts as answered, so a resumed round
      // does not return to it.
      round.saveAnswer(u"old"_s, ids[index], answer(index != 2).toJson());
    }
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, ids.join(u' ')));
    QCOMPARE(state.current(), current);
    QCOMPARE(state.answers().size(), answered.size());
    // Finished means that current() equals the number of questions, one past the last index. The
    // counter is empty there, since 5/4 would make no sense.
    QCOMPARE(state.finished(), current == 4);
    QCOMPARE(state.counter(), current == 4 ? QString() : u"%1/4"_s.arg(current + 1));
    // Progress follows the number of answers and not the position: two answers out of four give
    // 0.5, although the round opens at the second question.
    QCOMPARE(state.progress(), qreal(answered.size()) / 4);
  }

  void advance_data() {
    QTest::addColumn<QList<int>>("answered");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // From index 1 the search goes forward, passes the answered question at index 2 and stops at
    // 3.
    QTest::newRow("next open after the current") << QList<int>{0, 1, 2} << 1 << 3;
    // From index 3 nothing open follows, so the search starts over at the beginning and finds
    // index 1.
    QTest::newRow("wraps to the first open") << QList<int>{0, 2, 3} << 3 << 1;
    QTest::newRow("all answered: the end") << QList<int>{0, 1, 2, 3} << 2 << 4;
  }
  void advance() {
    QFETCH(QList<int>, answered);
    QFETCH(int, from);
    QFETCH(int, to);
    Round round;
    round.saveRound(u"old"_s, u"b1 b2 b3 b4"_s);
    const QStringList ids{u"b1"_s, u"b2"_s, u"b3"_s, u"b4"_s};
    for (int index : answered) {
      // Each saved answer has its own text, so the check of the answer field also shows that the
      // text belongs to the right question.
      round.saveAnswer(u"old"_s, ids[index], answer(true, u"答案 "_s + ids[index]).toJson());
    }
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, ids.join(u' ')));
    state.moveTo(from);
    QVERIFY(state.revealed());
    QCOMPARE(state.answerField(), u"答案 "_s + ids[from]);
    // The label depends on whether any question is still open and not on the position: with all
    // four answered it offers the result even at the third question.
    QCOMPARE(state.advanceLabel(), answered.size() == 4 ? u"查看结果"_s : u"下一题"_s);
    state.advance();
    QCOMPARE(state.current(), to);
    QCOMPARE(state.finished(), to == 4);
    // The target is either an open question or the end, so both expressions give an unrevealed
    // state with an empty field. A text left over from the previous question would fail here.
    QCOMPARE(state.revealed(), answered.contains(to));
    QCOMPARE(state.answerField(), answered.contains(to) ? u"答案 "_s + ids[to] : QString());
  }

  // --- Answering ---

  void submission_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("selfCorrect");  // -1 none, 0 false, 1 true
    QTest::addColumn<bool>("correct");
    QTest::addColumn<QString>("payloadTail");

    // Grading ignores case and spaces, so " O K " matches "ok", but the recorded event keeps the
    // text exactly as it was typed.
    QTest::newRow("text, case and spaces differ")
        << u"text"_s << u" O K "_s << -1 << true << uR"("answer":" O K "})"_s;
    QTest::newRow("text, wrong") << u"text"_s << u"no"_s << -1 << false << uR"("answer":"no"})"_s;
    QTest::newRow("choice") << u"choice"_s << u"ok"_s << -1 << true << uR"("answer":"ok"})"_s;
    // For a subjective question the student's verdict is the grade, and it travels in the event as
    // selfCorrect. The rows for other types have no such key in their payload.
    QTest::newRow("subjective, made it")
        << u"subjective"_s << u"因为"_s << 1 << true << uR"("answer":"因为","selfCorrect":true})"_s;
    QTest::newRow("subjective, still practising") << u"subjective"_s << u"因为"_s << 0 << false
                                                  << uR"("answer":"因为","selfCorrect":false})"_s;
  }
  void submission() {
    QFETCH(QString, type);
    QFETCH(QString, given);
    QFETCH(int, selfCorrect);
    QFETCH(bool, correct);
    QFETCH(QString, payloadTail);
    Round round;
    // Without study permission the submission would be refused and nothing recorded, as
    // nothingIsRecorded() shows.
    round.rig.grantLease(90'000);
    LessonBundle lesson = bundle({}, {});
    // The fixed shuffle reverses each level: b1 comes first.
    lesson.practice = {question(u"b2"_s), question(u"b1"_s, questionTypeFromName(type))};
    PracticeScreenState& state = round.open(StudyMode::practice, lesson);
    std::optional<bool> verdict;
    if (selfCorrect >= 0) {
      verdict = selfCorrect == 1;
    }
    round.submit(given, verdict);

    const QString attemptId = SequenceUuidGenerator::nth(1);
    QCOMPARE(
        round.queued(u"answer"_s),
        QStringList{uR"({"attemptId":"%1","questionId":"b1",)"_s.arg(attemptId) + payloadTail});
    // The record as it stands before the service has answered: the local verdict and the
    // question's own explanation, with null points and no weak points.
    QCOMPARE(round.entryText(u"answer:"_s + attemptId + u":b1"_s),
             toQString(Json{{"text", toStdString(given)},
                            {"correct", correct},
                            {"explanation", "解析 b1"},
                            {"kivoValue", nullptr},
                            {"weakPoints", Json::array()}}
                           .dump()));
    QVERIFY(state.revealed());
    QVERIFY(!state.busy());
    QCOMPARE(state.answerCorrect(), correct);
    QCOMPARE(state.feedbackTitle(), correct ? u"答对了"_s : u"一起看看解析"_s);
    QCOMPARE(state.feedbackText(), u"解析 b1"_s);
    // Answered and shown: a second submission records nothing more.
    round.submit(u"again"_s);
    QCOMPARE(round.queued(u"answer"_s).size(), 1);
  }

  void nothingIsRecorded_data() {
    QTest::addColumn<bool>("lease");
    QTest::addColumn<QString>("given");
    // Characters that are merely white space count as no answer, although the field is not empty.
    QTest::newRow("blank") << true << u" \t "_s;
    QTest::newRow("empty") << true << QString();
    QTest::newRow("no study permission") << false << u"ok"_s;
  }
  void nothingIsRecorded() {
    QFETCH(bool, lease);
    QFETCH(QString, given);
    Round round;
    if (lease) {
      round.rig.grantLease(90'000);
    }
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, u"b1 b2"_s));
    // The text is passed directly to submit(), so these rows show that the refusal is made there
    // and does not depend on a disabled button. The busy flag must be down again, or the screen
    // would stay locked after a refusal.
    round.submit(given);
    QCOMPARE(round.queued(u"answer"_s), QStringList());
    QVERIFY(!state.revealed());
    QVERIFY(!state.busy());
    QVERIFY(state.answers().isEmpty());
  }

  void subjectiveAsksForTheStudentsVerdict() {
    Round round;
    round.rig.grantLease(90'000);
    LessonBundle lesson = bundle({}, {});
    lesson.practice = {question(u"b1"_s, QuestionType::subjective)};
    PracticeScreenState& state = round.open(StudyMode::practice, lesson);
    // Submitting is offered with an empty field here, unlike for a choice. The blank text is
    // caught later, when startSubmit() declines to open the self-assessment.
    QVERIFY(state.canSubmit());
    state.setAnswerField(u"   "_s);
    state.startSubmit();
    QVERIFY(!state.selfAssessing());
    state.setAnswerField(u"因为 3+4=7"_s);
    state.startSubmit();
    QVERIFY(state.selfAssessing());
    QCOMPARE(state.reference(), u"ok"_s);
    QCOMPARE(state.scoringNotes(), u"写出理由即可"_s);
    // The self-assessment is a step before recording: nothing is queued until the student has
    // given a verdict.
    QCOMPARE(round.queued(u"answer"_s), QStringList());
    // Moving away and back starts the question afresh.
    state.moveTo(0);
    QVERIFY(!state.selfAssessing());
    QCOMPARE(state.answerField(), QString());
  }

  void choiceSubmitsTheChosenOption() {
    Round round;
    round.rig.grantLease(90'000);
    LessonBundle lesson = bundle({}, {});
    lesson.practice = {question(u"b1"_s, QuestionType::choice)};
    PracticeScreenState& state = round.open(StudyMode::practice, lesson);
    // A choice has nothing to submit until an option is selected, so the button stays disabled at
    // first.
    QVERIFY(!state.canSubmit());
    state.chooseOption(2);
    QCOMPARE(state.selectedOption(), std::optional<QString>(u"maybe"_s));
    const QList<PracticeOption> options = state.options();
    // The label puts a letter and an ideographic space before the text: index 2 gives C. The
    // selected option is reported as its plain text, which is what gets graded.
    QCOMPARE(options.value(2).label, u"C\u3000maybe"_s);
    QVERIFY(options.value(2).selected);
    QVERIFY(!options.value(0).selected);
    state.startSubmit();
    // startSubmit() gives back no task to wait for, so the test polls. The feedback may appear
    // while the synchronisation is still running, hence the second wait for busy.
    QTRY_VERIFY(state.revealed());
    QTRY_VERIFY(!state.busy());
    QVERIFY(!state.answerCorrect());
    // The options are locked once answered.
    state.chooseOption(0);
    QCOMPARE(state.selectedOption(), std::optional<QString>(u"maybe"_s));
  }

  void serviceGradeReplacesTheLocalOne_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<QStringList>("weakPoints");
    QTest::addColumn<QString>("explanation");

    // Of the four weak points just the first has a label that is text. The entry without a label,
    // the one with the number 5 and the plain string are skipped without failing the rest of the
    // grade.
    QTest::newRow("service says wrong, with points and weak points")
        << uR"({"correct":false,"explanation":"先算个位","kivoValue":42,
               "weakPoints":[{"label":"进位加法"},{"id":"no-label"},{"label":5},"text"]})"_s
        << false << qint64(42) << QStringList{u"进位加法"_s} << u"先算个位"_s;
    // Null points leave the shown value as it was (none read yet: 0).
    QTest::newRow("null points") << uR"({"correct":true,"kivoValue":null})"_s << true << qint64(0)
                                 << QStringList() << u"解析 b1"_s;
  }
  void serviceGradeReplacesTheLocalOne() {
    QFETCH(QString, result);
    QFETCH(bool, correct);
    QFETCH(qint64, points);
    QFETCH(QStringList, weakPoints);
    QFETCH(QString, explanation);
    Round round;
    round.rig.grantLease(90'000);
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, u"b2 b1"_s));
    // The grade can be scripted only now, because the attempt id does not exist before the round
    // is composed. It must be set before the submission, whose synchronisation brings it back.
    round.serviceGrades(state.attemptId(), u"b1"_s, u"ok"_s, parse(result));
    // The round's start is delivered first: an answer recorded while a
    // synchronisation is out goes with the next one, not with the grade here.
    runTask(round.rig.repository->sync(round.rig.session()));
    round.submit(u"ok"_s);
    QCOMPARE(state.answerCorrect(), correct);
    QCOMPARE(state.kivoValue(), points);
    QCOMPARE(state.weakPoints(), weakPoints);
    QCOMPARE(state.feedbackText(), explanation);
    // The stored record keeps the answer as typed.
    const Json stored = *round.rig.entry(u"answer:"_s + state.attemptId() + u":b1"_s);
    QCOMPARE(toQString(stored.at("text").get<std::string>()), u"ok"_s);
  }

  void offlineTheLocalGradeStands() {
    Round round;
    round.rig.grantLease(90'000);
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, u"b2 b1"_s));
    // The connection is cut after loading, so the round opens normally and just the submission
    // meets the failure. The event stays in the outbox for a later synchronisation.
    round.rig.goOffline();
    round.submit(u"OK"_s);
    QVERIFY(state.revealed());
    QVERIFY(state.answerCorrect());
    QVERIFY(!state.busy());
    QCOMPARE(round.queued(u"answer"_s).size(), 1);
  }

  void aClosedScreenStillRecords() {
    Round round;
    round.rig.grantLease(90'000);
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, u"b2 b1"_s));
    // Taken as a copy, because the state is deleted before the id is used for the last time.
    const QString attemptId = state.attemptId();
    round.serviceGrades(attemptId, u"b1"_s, u"ok"_s, parse(uR"({"correct":true})"_s));
    // Another transaction holds the store, so the answer waits to be recorded.
    Gate gate;
    // The gate has to be shut before the transaction starts, otherwise the transaction would pass
    // at once and leave no moment in which the answer is waiting.
    gate.closed = true;
    // The lambda hands passGate a plain pointer, so the suspended coroutine does not depend on the
    // lambda's captures. The gate itself lives on until runTask below has finished the
    // transaction.
    auto holding =
        round.rig.store.transaction([&gate](StudyStore::Scope&) { return passGate(&gate); });
    state.setAnswerField(u"ok"_s);
    state.startSubmit();
    // Busy is raised at once, before the store is free, so a second tap cannot start another
    // submission. Nothing is revealed yet, because the answer has not been recorded.
    QVERIFY(state.busy());
    QVERIFY(!state.revealed());
    // The screen goes away while its submission is still waiting. From here on the submission must
    // manage without the state; any access to it would be a use of freed memory.
    delete round.state.data();
    gate.open();
    runTask(std::move(holding));
    QTRY_COMPARE(round.queued(u"answer"_s).size(), 1);
    // The synchronisation goes on too and brings the service's record.
    QTRY_COMPARE(round.entryText(u"answer:"_s + attemptId + u":b1"_s),
                 uR"({"correct":true,"text":"ok"})"_s);
  }

  // --- The recommended round ---

  void recommendedRound_data() {
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("marks");  // per question: + right, - wrong, . open
    QTest::addColumn<int>("current");
    QTest::newRow("none") << QString() << u"...."_s << 0;
    QTest::newRow("true and false") << uR"({"r1":true,"r2":false})"_s << u"+-.."_s << 2;
    // A text "true", the number 1 and null are not the boolean true, so all three count as wrong.
    // They still count as answered, and the round opens at r4, index 3.
    QTest::newRow("only true is right") << uR"({"r1":"true","r2":1,"r3":null})"_s << u"---."_s << 3;
    // Ids outside the round are ignored, so the progress stays within it.
    QTest::newRow("unknown ids") << uR"({"x1":true,"x2":true,"r4":true})"_s << u"...+"_s << 0;
  }
  void recommendedRound() {
    QFETCH(QString, answered);
    QFETCH(QString, marks);
    QFETCH(int, current);
    Round round;
    serveRecommendation(round.rig, recommendation(answered));
    // The bundle's questions b1 and b2 must not appear: the questions of a recommended round come
    // from the service's reply.
    PracticeScreenState& state = round.open(StudyMode::recommendation, bundle(u"b1"_s, u"b2"_s));
    QVERIFY(!state.failed());
    QCOMPARE(state.title(), u"推荐练习"_s);
    QCOMPARE(state.attemptId(), u"rec-1"_s);
    QCOMPARE(state.topicNotice(), u"进位加法"_s);
    QCOMPARE(idsOf(state.questions()), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s}));
    QCOMPARE(state.current(), current);
    QString shown;
    for (const LearningQuestion& each : state.questions()) {
      const auto found = state.answers().constFind(each.id);
      // A question without a stored answer gives a dot; otherwise the mark follows the verdict.
      // Walking the questions, and not the answers, keeps the marks in the order shown on the
      // screen.
      shown += found == state.answers().constEnd() ? u'.' : found->correct ? u'+' : u'-';
    }
    QCOMPARE(shown, marks);
    // Nothing is kept for ids outside the round.
    QCOMPARE(state.answers().size(), marks.count(u'+') + marks.count(u'-'));
    // The service composed this round and already knows its attempt, so no start event is queued.
    QCOMPARE(round.queued(u"start"_s), QStringList());
  }

  void topicNotice_data() {
    QTest::addColumn<QString>("topic");    // JSON text or empty for none
    QTest::addColumn<QString>("message");  // empty for none
    QTest::addColumn<QString>("notice");
    QTest::newRow("label") << uR"({"label":"进位加法"})"_s << u"先巩固"_s << u"进位加法"_s;
    // The topic's label has precedence over the message. A topic without one falls back to the
    // message, and with neither the notice is empty.
    QTest::newRow("no label") << uR"({"id":"k1"})"_s << u"先巩固"_s << u"先巩固"_s;
    QTest::newRow("none") << QString() << QString() << QString();
  }
  void topicNotice() {
    QFETCH(QString, topic);
    QFETCH(QString, message);
    QFETCH(QString, notice);
    Round round;
    Json reply = recommendation({});
    // Both parts are removed first and put back as the row asks, because the helper's reply
    // contains a topic and a message of its own.
    reply.erase("topic");
    reply.erase("message");
    if (!topic.isEmpty()) {
      reply["topic"] = parse(topic);
    }
    if (!message.isEmpty()) {
      reply["message"] = toStdString(message);
    }
    serveRecommendation(round.rig, reply);
    PracticeScreenState& state = round.open(StudyMode::recommendation, {});
    QCOMPARE(state.topicNotice(), notice);
  }

  // --- The end of the round ---

  void endOfRound_data() {
    QTest::addColumn<StudyMode>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<int>("wrongRows");
    // Five of ten right is 50% and offers a retry; six of ten is 60% and does not. Five answers
    // are wrong in this row, yet no rows are listed, since that list belongs to warm-ups.
    QTest::newRow("practice 5 of 10")
        << StudyMode::practice << 10 << 5 << u"正确率 50%  ·  曜禾值 0"_s << true << 0;
    QTest::newRow("practice 6 of 10")
        << StudyMode::practice << 10 << 6 << u"正确率 60%  ·  曜禾值 0"_s << false << 0;
    // An empty pool must not divide by zero: the share is taken as 0%, and the round is finished
    // as soon as it opens.
    QTest::newRow("empty practice pool")
        << StudyMode::practice << 0 << 0 << u"正确率 0%  ·  曜禾值 0"_s << true << 0;
    // One of eight is 12.5%, shown as 13%. A warm-up offers no retry however low the share, but
    // lists its seven wrong answers.
    QTest::newRow("half rounds up")
        << StudyMode::warmup << 8 << 1 << u"正确率 13%  ·  曜禾值 0"_s << false << 7;
    QTest::newRow("two of three") << StudyMode::warmup << 3 << 2 << u"正确率 67%  ·  曜禾值 0"_s
                                  << false << 1;
  }
  void endOfRound() {
    QFETCH(StudyMode, mode);
    QFETCH(int, count);
    QFETCH(int, right);
    QFETCH(QString, subtitle);
    QFETCH(bool, retry);
    QFETCH(int, wrongRows);
    Round round;
    QStringList ids;
    for (int index = 1; index <= count; ++index) {
      ids << u"b%1"_s.arg(index);
    }
    if (count > 0) {
      round.saveRound(u"old"_s, ids.join(u' '), mode);
      for (int index = 0; index < count; ++index) {
        // The first answers are right and the rest wrong: with a count of 8 and one right, index 0
        // is right and indexes 1 to 7 are wrong.
        round.saveAnswer(u"old"_s, ids[index], answer(index < right).toJson());
      }
    }
    PracticeScreenState& state = round.open(mode, bundle(ids.join(u' '), ids.join(u' ')));
    QVERIFY(state.finished());
    QCOMPARE(state.endTitle(), mode == StudyMode::warmup ? u"预习完成"_s : u"这一轮完成啦"_s);
    QCOMPARE(state.endSubtitle(), subtitle);
    QCOMPARE(state.retryOffered(), retry);
    QCOMPARE(state.wrongQuestions().size(), wrongRows);
  }

  void newRoundKeepsPointsUntilReplaced() {
    Round round;
    round.saveRound(u"old"_s, u"b1 b2"_s);
    // The answers are read in question order. After b1 there are 30 points and one weak point; b2
    // then leaves the points alone, having none, but replaces the weak points with its empty list.
    round.saveAnswer(
        u"old"_s, u"b1"_s,
        parse(uR"({"text":"x","correct":false,"kivoValue":30,"weakPoints":[{"label":"数数"}]})"_s));
    round.saveAnswer(u"old"_s, u"b2"_s, answer(false).toJson());
    PracticeScreenState& state = round.open(StudyMode::practice, bundle({}, u"b1 b2 b3"_s));
    QVERIFY(state.finished());
    QVERIFY(state.retryOffered());
    QCOMPARE(state.kivoValue(), qint64(30));
    // The record read last had no weak points.
    QCOMPARE(state.weakPoints(), QStringList());
    // Passing true asks for a new round although a saved one exists. The new attempt gets the
    // first id of the generator, which shows that resuming the old round had not used one.
    runTask(state.load(true));
    QCOMPARE(state.attemptId(), SequenceUuidGenerator::nth(1));
    QCOMPARE(idsOf(state.questions()), (QStringList{u"b3"_s, u"b2"_s, u"b1"_s}));
    QCOMPARE(state.current(), 0);
    QVERIFY(state.answers().isEmpty());
    // The points belong to the student and not to the round, so they stay visible until a later
    // record brings another value. The answers are cleared.
    QCOMPARE(state.kivoValue(), qint64(30));
    QCOMPARE(round.queued(u"start"_s).size(), 1);
  }

  // --- Failures ---

  void failedLoadShowsTheNotice_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::newRow("service refuses the recommendation") << u"refused"_s << u"今日推荐已练完"_s;
    QTest::newRow("recommendation without attemptId")
        << u"no attempt"_s << u"暂时无法完成，请稍后重试。"_s;
    QTest::newRow("recommended question without prompt")
        << u"bad question"_s << u"暂时无法完成，请稍后重试。"_s;
    QTest::newRow("saved answer of the wrong shape")
        << u"bad answer"_s << u"暂时无法完成，请稍后重试。"_s;
  }
  void failedLoadShowsTheNotice() {
    QFETCH(QString, setup);
    QFETCH(QString, text);
    Round round;
    StudyMode mode = StudyMode::recommendation;
    Json reply = recommendation({});
    if (setup == u"refused"_s) {
      serveRecommendation(round.rig, reply);
      // The queued reply is used once, ahead of the default. The notice shows the service's own
      // message for a refusal, while the malformed data in the other rows gives the general text.
      round.rig.server->enqueue("POST", u"/recommendations"_s,
                                ScriptedReply::failure(409, u"LIMIT"_s, u"今日推荐已练完"_s));
    } else if (setup == u"no attempt"_s) {
      reply.erase("attemptId");
      serveRecommendation(round.rig, reply);
    } else if (setup == u"bad question"_s) {
      reply["questions"][0].erase("prompt");
      serveRecommendation(round.rig, reply);
    } else {
      mode = StudyMode::practice;
      round.saveRound(u"old"_s, u"b1"_s);
      // The points are text where a number is expected. The wrong shape fails the whole load, and
      // the question does not open as if it were unanswered.
      round.saveAnswer(u"old"_s, u"b1"_s, parse(uR"({"kivoValue":"many"})"_s));
    }
    PracticeScreenState& state = round.open(mode, bundle({}, u"b1"_s));
    QVERIFY(state.failed());
    QCOMPARE(state.failureText(), text);
    // A failed load has no questions, just like an empty pool, but must not be taken for a
    // finished round: that would show the end panel instead of the notice.
    QVERIFY(!state.finished());
    QCOMPARE(state.counter(), QString());
    // The retry loads anew; here the service or the store has mended.
    if (mode == StudyMode::recommendation) {
      serveRecommendation(round.rig, recommendation({}));
    } else {
      round.saveAnswer(u"old"_s, u"b1"_s, answer(true).toJson());
    }
    // Passing false repeats the normal load, so the saved practice round is resumed with its one
    // question and not composed again.
    runTask(state.load(false));
    QVERIFY(!state.failed());
    QCOMPARE(state.count(), mode == StudyMode::recommendation ? 4 : 1);
  }

  void theSyncBeforeLoadingNeverFailsIt() {
    Round round;
    round.rig.server->setDefault("POST", u"/sync"_s,
                                 ScriptedReply::failure(500, u"ERR"_s, u"服务忙"_s));
    PracticeScreenState& state = round.open(StudyMode::warmup, bundle(u"b1 b2"_s, {}));
    QVERIFY(!state.failed());
    QCOMPARE(state.count(), 2);
    // Makes sure that a synchronisation was really attempted; otherwise the test would pass
    // without having met the 500 reply.
    QCOMPARE(round.rig.server->requests("POST", u"/sync"_s).isEmpty(), false);
  }

  // --- Opened by the app's activity screens ---

  void theAppsActivitiesOpenRounds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::newRow("warm-up") << u"warmup"_s << u"认识数字 · 热身"_s << 2;
    QTest::newRow("practice") << u"practice"_s << u"认识数字 · 练习"_s << 1;
    // "做同类题" on the knowledge cards opens a practice round of the lesson.
    QTest::newRow("same kind from the cards") << u"reading"_s << u"认识数字 · 练习"_s << 1;
  }
  void theAppsActivitiesOpenRounds() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(int, count);
    ServiceFixture f;
    Json bundleReply = {{"lessonId", "math-1"},
                        {"title", "认识数字"},
                        {"knowledge", Json::array()},
                        {"warmup", Json::array()},
                        {"practice", Json::array()}};
    // Two warm-up questions against one practice question, so the count alone tells which list the
    // opened round was made from.
    for (const char* id : {"w1", "w2"}) {
      bundleReply["warmup"].push_back(
          {{"id", id}, {"prompt", "1+1="}, {"type", "text"}, {"answer", "2"}});
    }
    bundleReply["practice"].push_back(
        {{"id", "p1"}, {"prompt", "2+2="}, {"type", "text"}, {"answer", "4"}});
    f.server.setDefault("GET", u"/lessons/math-1/bundle"_s, ScriptedReply::ok(bundleReply));
    f.server.setDefault("POST", u"/sync"_s, ScriptedReply::ok(parse(uR"({"results":[]})"_s)));
    f.server.setDefault("POST", u"/screen-time/heartbeat"_s,
                        ScriptedReply::ok(leaseReplyOf(90'000)));
    const SchoolSession session{u"t-1"_s, SchoolRole::student, u"s-1"_s, std::nullopt};
    f.signIn(session);
    auto view = makeView({900, 700});
    view->show();
    QQuickItem* host =
        createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    Navigator navigator(host);
    auto screens = std::make_shared<AppStudyPages>(*f.container, navigator);
    QObject screen;
    // The activity is started detached, so there is no result to wait for; the page arriving on
    // the navigator is the sign that the bundle was fetched.
    runDetached(openLessonActivity(&screen, &navigator, u"math-1"_s, kind,
                                   f.container->read(studyProvider), session, screens));
    QTRY_COMPARE(navigator.depth(), 1);
    if (kind == u"reading"_s) {
      // Reading opens the knowledge cards first. Their practice action puts the round on top of
      // them, so the round is the second page.
      auto* cards = navigator.top()->view()->findChild<KnowledgeScreenState*>();
      QVERIFY(cards != nullptr);
      cards->practice();
      QCOMPARE(navigator.depth(), 2);
    }
    auto* round = navigator.top()->view()->findChild<PracticeScreenState*>();
    QVERIFY(round != nullptr);
    QTRY_VERIFY(!round->loading());
    QCOMPARE(round->title(), title);
    QCOMPARE(round->count(), count);
    QVERIFY(!round->failed());
    // The pages are closed and the event loop runs for a moment while view and container still
    // exist, so that work queued by the closing pages does not run into destroyed objects.
    navigator.closeAll();
    spinEventLoop(50);
  }

  // --- The page ---

  void endViewListsTheWrongAnswers() {
    Page page;
    // The saved round goes in before the page opens, because the state starts loading as soon as
    // it is made.
    page.round_.saveRound(u"old"_s, u"b1 b2 b3"_s, StudyMode::warmup);
    page.round_.saveAnswer(u"old"_s, u"b1"_s, answer(true).toJson());
    page.round_.saveAnswer(u"old"_s, u"b2"_s, answer(false).toJson());
    page.round_.saveAnswer(u"old"_s, u"b3"_s, answer(false).toJson());
    page.open(StudyMode::warmup, bundle(u"b1 b2 b3"_s, u"b1 b2 b3"_s));
    QVERIFY(page.round().finished());
    const QList<QQuickItem*> rows = page.all("wrongQuestion");
    QCOMPARE(rows.size(), 2);
    const QList<PracticeWrongAnswer> wrong = page.round().wrongQuestions();
    for (int index = 0; index < rows.size(); ++index) {
      QStringList texts;
      for (QQuickItem* item : rows[index]->findChildren<QQuickItem*>()) {
        // Text items are recognised by their wrapMode property, which leaves out layouts and
        // backgrounds. What remains must be the title followed by the subtitle.
        if (item->metaObject()->indexOfProperty("wrapMode") >= 0) {
          texts << item->property("text").toString();
        }
      }
      QCOMPARE(texts, (QStringList{wrong[index].title, wrong[index].subtitle}));
    }
    QCOMPARE(wrong.value(0).title, u"题目 b2"_s);
  }

  void pageShowsTheQuestionAndItsFeedback() {
    Page page;
    LessonBundle lesson = bundle({}, {});
    // The fixed shuffle reverses each level: b1, b2, e1.
    lesson.practice = {question(u"b2"_s), question(u"b1"_s, QuestionType::choice),
                       question(u"e1"_s, QuestionType::subjective)};
    page.open(StudyMode::practice, lesson);
    QCOMPARE(page.text("practiceTitleBar", "title"), u"10 以内的加法 · 练习"_s);
    QCOMPARE(page.text("counterText"), u"1/3"_s);
    QCOMPARE(page.text("questionHeading", "title"), u"第 1 题 · 基础"_s);
    QCOMPARE(page.text("questionHeading", "trailing"), u"单选"_s);
    QCOMPARE(page.text("prompt"), u"题目 b1"_s);
    QVERIFY(page.shown("scratchpad"));
    const QList<QQuickItem*> options = page.all("option");
    QCOMPARE(options.size(), 3);
    QCOMPARE(options[0]->property("text").toString(), u"A\u3000ok"_s);
    // find() returns null for a missing item, so a direct call like this one relies on the button
    // being part of the page even when it cannot be used.
    QVERIFY(!page.find("submitButton")->isEnabled());

    page.click(options[0]);
    QCOMPARE(page.all("option"), options);  // the same buttons, now one chosen
    QCOMPARE(itemNamed(options[0], u"optionBackground"_s)->property("color").value<QColor>(),
             QColor::fromRgba(0xFFE9F2FA));
    QCOMPARE(itemNamed(options[1], u"optionBackground"_s)->property("color").value<QColor>(),
             QColor(Qt::white));
    QVERIFY(page.find("submitButton")->isEnabled());
    page.click(page.find("submitButton"));
    QTRY_VERIFY(page.shown("feedbackCard"));
    // The feedback shows as soon as the answer is recorded, while the synchronisation may still be
    // running. Going on before busy has fallen would make the following steps depend on timing.
    QTRY_VERIFY(!page.round().busy());
    QCOMPARE(page.text("feedbackTitle"), u"答对了"_s);
    QCOMPARE(page.find("feedbackCard")->property("color").value<QColor>(),
             QColor::fromRgba(0xFFE9F2FA));
    QCOMPARE(page.text("advanceButton"), u"下一题"_s);
    QVERIFY(!page.shown("submitButton"));

    QCOMPARE(page.all("questionChip").size(), 3);
    // The text says that the question is the current one while the colour already shows its grade.
    // After moving on, the colour is the same and the text changes to the verdict.
    QCOMPARE(page.chip(0), (QStringList{u"第 1 题，当前"_s, u"#ffe9f2e7"_s}));
    QCOMPARE(page.chip(1), (QStringList{u"第 2 题，未作答"_s, u"#fff6f8fc"_s}));

    page.click(page.find("advanceButton"));
    QCOMPARE(page.text("counterText"), u"2/3"_s);
    QCOMPARE(page.text("questionHeading", "trailing"), u"填答"_s);
    QVERIFY(page.shown("answerField"));
    QCOMPARE(page.find("answerField")->height() < 60, true);  // one line
    QVERIFY(page.find("previousButton")->isEnabled());
    page.round().setAnswerField(u"no"_s);
    page.click(page.find("submitButton"));
    QTRY_VERIFY(page.shown("feedbackCard"));
    QTRY_VERIFY(!page.round().busy());
    QCOMPARE(page.text("feedbackTitle"), u"一起看看解析"_s);
    QCOMPARE(page.find("feedbackCard")->property("color").value<QColor>(),
             QColor::fromRgba(0xFFFFF3CF));
    QCOMPARE(page.chip(0), (QStringList{u"第 1 题，答对"_s, u"#ffe9f2e7"_s}));
    QCOMPARE(page.chip(1), (QStringList{u"第 2 题，当前"_s, u"#fffff3cf"_s}));

    // The subjective question: three lines, then the self-assessment.
    page.click(page.find("advanceButton"));
    QCOMPARE(page.text("questionHeading", "title"), u"第 3 题 · 拓展"_s);
    QCOMPARE(page.text("questionHeading", "trailing"), u"解答"_s);
    QVERIFY(page.find("answerField")->height() > 80);
    page.round().setAnswerField(u"因为"_s);
    page.click(page.find("submitButton"));
    QVERIFY(page.shown("selfAssessment"));
    QCOMPARE(page.text("reference"), u"ok"_s);
    QCOMPARE(page.text("scoringNotes"), u"写出理由即可"_s);
    // The answer is locked during the self-assessment, so the student judges the text that will be
    // recorded.
    QVERIFY(!page.find("answerField")->isEnabled());
    page.click(page.find("madeIt"));
    QTRY_VERIFY(page.shown("feedbackCard"));
    QTRY_VERIFY(!page.round().busy());
    QCOMPARE(page.text("advanceButton"), u"查看结果"_s);

    page.click(page.find("advanceButton"));
    QVERIFY(page.shown("endPanel"));
    QCOMPARE(page.text("endPanel", "title"), u"这一轮完成啦"_s);
    // b1 was right, b2 wrong and e1 judged as made: two of three, shown as 67%. That is above the
    // limit for a retry, so the button is absent below.
    QCOMPARE(page.text("endPanel", "subtitle"), u"正确率 67%  ·  曜禾值 0"_s);
    QVERIFY(!page.shown("counterChip"));
    QVERIFY(!page.shown("retryRound"));
    QVERIFY(page.all("wrongQuestion").isEmpty());  // practice rounds list none
  }

  void pageIsUsableFromTheKeyboard() {
    Page page;
    LessonBundle lesson = bundle({}, {});
    lesson.practice = {question(u"b2"_s), question(u"b1"_s, QuestionType::choice)};
    page.open(StudyMode::practice, lesson);
    // Presses Tab until the target has the focus, at most 30 times, so an unreachable item makes
    // the check fail instead of looping for ever.
    const auto focusOn = [&page](QQuickItem* target) {
      for (int presses = 0; presses < 30 && !target->hasActiveFocus(); ++presses) {
        QTest::keyClick(page.view.get(), Qt::Key_Tab);
      }
      return target->hasActiveFocus();
    };
    QQuickItem* third = page.all("option").value(2);
    QVERIFY(focusOn(third));
    QTest::keyClick(page.view.get(), Qt::Key_Space);
    QCOMPARE(page.round().selectedOption(), std::optional<QString>(u"maybe"_s));
    // The focus would be lost if choosing rebuilt the option buttons, and a keyboard user would
    // have to start again from the top.
    QVERIFY(third->hasActiveFocus());  // choosing keeps the focus where it is
    QVERIFY(focusOn(page.find("submitButton")));
    QTest::keyClick(page.view.get(), Qt::Key_Space);
    QTRY_VERIFY(page.round().revealed());
    QTRY_VERIFY(!page.round().busy());
    // The chips move between questions.
    QQuickItem* second = page.all("questionChip").value(1);
    QVERIFY(focusOn(second));
    QTest::keyClick(page.view.get(), Qt::Key_Space);
    // A chip goes directly to its question, without the advance button. The chip keeps the focus
    // as well, so several questions can be visited in a row.
    QCOMPARE(page.round().current(), 1);
    QVERIFY(second->hasActiveFocus());
    // The answer field takes the typed answer; Return submits it.
    QQuickItem* field = page.find("answerField");
    QVERIFY(focusOn(field));
    typeText(page.view.get(), u"ok"_s);
    QCOMPARE(page.round().answerField(), u"ok"_s);
    QTest::keyClick(page.view.get(), Qt::Key_Return);
    QTRY_VERIFY(page.round().revealed());
    QVERIFY(page.round().answerCorrect());
  }

  // What an input method in full-width mode types: digits and Latin letters
  // and the ideographic space become half-width, nothing else changes.
  void halfWidthTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    // The full-width forms lie at a fixed distance of FEE0 above the half-width ones: FF11 less
    // FEE0 is 0031, the digit 1. The ideographic space is not in that block and needs a case of
    // its own.
    QTest::newRow("digits") << u"\uFF10\uFF11\uFF12\uFF19"_s << u"0129"_s;
    QTest::newRow("capitals") << u"\uFF21\uFF22\uFF3A"_s << u"ABZ"_s;
    QTest::newRow("small letters") << u"\uFF41\uFF5A"_s << u"az"_s;
    QTest::newRow("ideographic space") << u"1\u30002"_s << u"1 2"_s;
    QTest::newRow("half-width stays") << u"12 ab"_s << u"12 ab"_s;
    // Just outside the three ranges, and full-width and Chinese punctuation.
    QTest::newRow("neighbours") << u"\uFF0F\uFF1A\uFF20\uFF3B\uFF40\uFF5B"_s
                                << u"\uFF0F\uFF1A\uFF20\uFF3B\uFF40\uFF5B"_s;
    QTest::newRow("Chinese punctuation")
        << u"\uFF0C\u3002\uFF1F\u201C"_s << u"\uFF0C\u3002\uFF1F\u201C"_s;
    // Only the two digits change; the full-width colon and the Chinese full stop on either side
    // stay as they were typed.
    QTest::newRow("mixed") << u"\u7B54\uFF1A\uFF11\uFF12\u4E2A\u3002"_s
                           << u"\u7B54\uFF1A12\u4E2A\u3002"_s;
  }
  void halfWidthTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, field);
    // The name has to be qualified, because inside the class it would find this test slot and not
    // the function under test.
    QCOMPARE(kivo::halfWidthTyping(typed), field);
  }

  // Typed into the page's answer field, committed by an input method or
  // sent as keys, full-width digits arrive half-width where the cursor is;
  // the field is then graded as the half-width answer.
  void pageAnswerFieldTakesFullWidthAsHalfWidth() {
    Page page;
    LessonBundle lesson = bundle({}, {});
    LearningQuestion numeric = question(u"b1"_s);
    // The expected answer is in half-width digits, so the right verdict below shows that the
    // conversion happened before grading.
    numeric.answer = u"12"_s;
    LearningQuestion spoken = question(u"b2"_s, QuestionType::subjective);
    // The test's shuffle reverses each level.
    lesson.practice = {spoken, numeric};
    page.open(StudyMode::practice, lesson);
    QQuickItem* field = page.find("answerField");
    field->forceActiveFocus();
    QVERIFY(field->hasActiveFocus());
    // Sends the text as an input method does on commit, to whatever object has the focus. No key
    // events are involved, so this path is separate from the typed keys further down.
    const auto commit = [&page](const QString& text) {
      QInputMethodEvent event;
      event.setCommitString(text);
      QCoreApplication::sendEvent(page.view->focusObject(), &event);
    };
    commit(u"\uFF12"_s);
    // The cursor goes back in front of the 2; the 1 typed there lands there.
    QTest::keyClick(page.view.get(), Qt::Key_Home);
    QTest::keyClick(page.view.get(), Qt::Key_1, Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), u"12"_s);
    page.round().setAnswerField(QString());
    QTest::keyClick(page.view.get(), Qt::Key_1);
    // The event is built by hand because its text is the full-width 2 while its key is the plain
    // one; a simulated key click would send the half-width character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, u"\uFF12"_s);
    QCoreApplication::sendEvent(page.view->focusObject(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, u"\uFF12"_s);
    QCoreApplication::sendEvent(page.view->focusObject(), &release);
    QCOMPARE(field->property("text").toString(), u"12"_s);
    // Replacing the typed character must leave the cursor behind it. If it jumped to the start,
    // the next digit would be put in front and 12 would become 21.
    QCOMPARE(field->property("cursorPosition").toInt(), 2);
    QCOMPARE(page.round().answerField(), u"12"_s);
    QTest::keyClick(page.view.get(), Qt::Key_Return);
    QTRY_VERIFY(page.round().revealed());
    QVERIFY(page.round().answerCorrect());
    QVERIFY2(page.round_.queued(u"answer"_s).value(0).contains(u"\"answer\":\"12\""_s),
             qPrintable(page.round_.queued(u"answer"_s).join(u' ')));

    // In the three-line field too; Chinese punctuation stays as typed.
    page.round().advance();
    QTRY_COMPARE(page.round().questionType(), u"subjective"_s);
    // The item is looked up again after the question has changed, so that the field of the
    // subjective question is the one that gets the focus.
    field = page.find("answerField");
    field->forceActiveFocus();
    // The digits 3, 4 and 7 become half-width; the full-width plus and equals signs and the
    // Chinese full stop are left alone.
    commit(u"\u56E0\u4E3A\uFF13\uFF0B\uFF14\uFF1D\uFF17\u3002"_s);
    QCOMPARE(page.round().answerField(), u"\u56E0\u4E3A3\uFF0B4\uFF1D7\u3002"_s);
  }

  void pageEndOfAWeakPracticeOffersANewRound() {
    Page page;
    page.round_.saveRound(u"old"_s, u"b1 b2"_s);
    // The order of the records matters: b2 is read last, so its weak point is the one that
    // remains. With the two swapped, the empty list of the other record would replace it.
    page.round_.saveAnswer(u"old"_s, u"b1"_s, answer(false).toJson());
    page.round_.saveAnswer(
        u"old"_s, u"b2"_s,
        parse(uR"({"correct":false,"kivoValue":12,"weakPoints":[{"label":"数数"}]})"_s));
    page.open(StudyMode::practice, bundle({}, u"b1 b2"_s));
    QVERIFY(page.shown("endPanel"));
    QCOMPARE(page.text("endPanel", "subtitle"), u"正确率 0%  ·  曜禾值 12"_s);
    QCOMPARE(page.all("weakPoint").size(), 1);
    QVERIFY(page.shown("retryRound"));
    // The retry has to make a new attempt. Resuming the saved one would lead straight back to the
    // end panel, since both of its questions are answered.
    page.click(page.find("retryRound"));
    QTRY_VERIFY(page.shown("questionView"));
    QCOMPARE(page.text("counterText"), u"1/2"_s);
    QVERIFY(page.round().attemptId() != u"old"_s);
  }

  void pageWarmupAndNarrowWindow() {
    Page page({560, 800});
    page.round_.saveRound(u"old"_s, u"b1 b2"_s, StudyMode::warmup);
    page.round_.saveAnswer(u"old"_s, u"b1"_s, answer(false).toJson());
    page.open(StudyMode::warmup, bundle(u"b1 b2"_s, {}));
    QCOMPARE(page.text("practiceTitleBar", "title"), u"10 以内的加法 · 热身"_s);
    QCOMPARE(page.text("counterText"), u"步骤 2/2"_s);
    // A window under 600 on its shorter side has no room for the pad.
    QVERIFY(!page.shown("scratchpad"));
    page.round().moveTo(0);
    QCOMPARE(page.text("feedbackTitle"), u"一起看看 · 待关注"_s);
    // The index equal to the number of questions is the end view, and it can be reached with b2
    // still open. The unanswered question is not listed among the wrong ones, so one row remains.
    page.round().moveTo(2);
    QCOMPARE(page.text("endPanel", "title"), u"预习完成"_s);
    QCOMPARE(page.all("wrongQuestion").size(), 1);
  }

  void pageRefusalAndFailure() {
    Page page;
    page.round_.rig.server->setDefault("POST", u"/recommendations"_s,
                                       ScriptedReply::failure(400, u"ERR"_s, u"推荐暂时不可用"_s));
    page.round_.rig.server->setDefault("POST", u"/screen-time/heartbeat"_s,
                                       ScriptedReply::ok(leaseReplyOf(90'000)));
    page.open(StudyMode::recommendation, {});
    QCOMPARE(page.text("practiceTitleBar", "title"), u"推荐练习"_s);
    QVERIFY(page.shown("failureNotice"));
    QCOMPARE(page.text("failureNotice", "message"), u"推荐暂时不可用"_s);
    // The mended reply is set before the retry is clicked, because the click starts the new load
    // at once.
    page.round_.rig.server->setDefault("POST", u"/recommendations"_s,
                                       ScriptedReply::ok(recommendation({})));
    page.click(page.find("noticeRetry"));
    QTRY_VERIFY(page.shown("questionView"));
    QVERIFY(page.shown("topicNotice"));
    QCOMPARE(page.text("topicNotice", "message"), u"进位加法"_s);
    // Once the lease has run out an answer is refused with the rest message.
    page.round_.rig.clock.advance(100'000);
    QVERIFY(!page.round_.rig.repository->canStudy(page.round_.rig.session()));
    page.round().setAnswerField(u"2"_s);
    page.click(page.find("submitButton"));
    QTRY_COMPARE(page.snackText(), u"请休息一下，联网后重新进入学习。"_s);
    QVERIFY(!page.round().revealed());
  }

 private:
  // The page over a navigator in a window.
  struct Page {
    // The Kivo UI is set up on the engine before any page is pushed, so the pages find it when
    // they are created. The default size leaves room for the scratchpad;
    // pageWarmupAndNarrowWindow() passes a smaller one.
    explicit Page(QSize size = {1000, 800}) {
      view = makeView(size);
      setUpKivoUi(*view->engine());
      view->show();
      host = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
      navigator = std::make_unique<Navigator>(host);
    }
    ~Page() {
      // The pages go first, while window, host item and rig are still alive, and the event loop
      // then runs so that their remaining work can finish. The other members follow in reverse
      // order of declaration.
      navigator.reset();
      spinEventLoop(50);
    }
    void open(StudyMode mode, LessonBundle lesson) {
      const std::shared_ptr<StudyRepository> study(round_.rig.repository.get(),
                                                   [](StudyRepository*) {});
      // The lease is granted for each page, so tests may submit at once. A test of the refusal has
      // to let it run out.
      round_.rig.grantLease(90'000);
      round_.state = new PracticeScreenState(round_.rig.session(), study, mode, std::move(lesson),
                                             PracticeTools{round_.uuids, round_.shuffle});
      // The page is pushed before loading has ended, as in the app, so it also goes through its
      // loading phase. The wait comes after that.
      navigator->push(moduleUrl("PracticeScreen.qml"), round_.state);
      round_.waitForLoad();
      // Rendering a frame brings layout and visibility up to date; reading sizes or positions
      // before it could give stale values. The lookups below do the same for that reason.
      view->grabWindow();
    }
    PracticeScreenState& round() { return *round_.state; }
    QQuickItem* top() const { return qobject_cast<QQuickItem*>(navigator->top()->view()); }
    // Searches the topmost page and also finds hidden items, whereas all() returns the visible
    // ones. A null result means that the item does not exist at all.
    QQuickItem* find(const char* name) const { return itemNamed(top(), QString::fromLatin1(name)); }
    QList<QQuickItem*> all(const char* name) const {
      view->grabWindow();
      return visibleItemsNamed(top(), QString::fromLatin1(name));
    }
    bool shown(const char* name) const {
      view->grabWindow();
      QQuickItem* item = find(name);
      return item != nullptr && item->isVisible();
    }
    QString text(const char* name, const char* property = "text") const {
      view->grabWindow();
      QQuickItem* item = find(name);
      // The marker keeps a missing item apart from one whose text is empty, and it shows up
      // readably in a failed comparison.
      return item ? item->property(property).toString() : u"<missing>"_s;
    }
    // Accessible name (the tooltip) and background colour of a chip.
    QStringList chip(int index) const {
      const QList<QQuickItem*> chips = all("questionChip");
      // value() gives null for an index out of range, and the empty list returned then makes the
      // comparison fail instead of crashing the test.
      QQuickItem* chip = chips.value(index);
      if (chip == nullptr) {
        return {};
      }
      return {chip->property("entry").value<PracticeChip>().tooltip,
              itemNamed(chip, u"chipBackground"_s)
                  ->property("color")
                  .value<QColor>()
                  .name(QColor::HexArgb)};
    }
    void click(QQuickItem* item) {
      view->grabWindow();
      // Bring the item into view first: the body scrolls.
      if (auto* body = itemNamed(top(), u"practiceBody"_s)) {
        // The position is relative to the visible part of the body. With a body 600 high and an
        // item at 700, contentY goes from 0 to 660, which puts the item 40 below the upper edge.
        // An item above the edge has a negative y and is scrolled back in the same way.
        const QPointF inBody = item->mapToItem(body, QPointF(0, 0));
        const qreal y = body->property("contentY").toReal();
        if (inBody.y() + item->height() > body->height() || inBody.y() < 0) {
          body->setProperty("contentY", std::max<qreal>(0, y + inBody.y() - 40));
          // The new position takes effect with the next frame, and the click needs it: the mouse
          // event goes to a point in the window and not to the item itself.
          view->grabWindow();
        }
      }
      clickCentre(view.get(), item);
    }
    // Qualified because the member has the same name as the helper and would otherwise hide it.
    QString snackText() const { return test::snackText(*view); }

    // Declared first and therefore destroyed last: the window and its items, which show the state
    // and reach the repository through it, are gone before the rig.
    Round round_;
    std::unique_ptr<QQuickView> view;
    QQuickItem* host = nullptr;
    std::unique_ptr<Navigator> navigator;
  };
};

QTEST_MAIN(TestPracticeScreen)
#include "tst_practice_screen.moc"
