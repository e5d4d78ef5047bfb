// Synchronisation, server-side grading and the progress computed from it:
// event deduplication, the change stream with its cursor across devices,
// overview, mastery and recommended rounds.

#include "support/devservice_process.h"

#include <QTest>

using kivo::test::DevJson;
using kivo::test::DevReply;
using kivo::test::DevService;

namespace {

// Several tests append -k1 or -k2 to this id to name a knowledge point, and the rejection rows
// spell the same id out inside raw JSON. Changing it here alone leaves those rows testing a
// different lesson.
constexpr const char* kLesson = "math-g1t1-u1-l1";

QString text(const DevJson& value) { return QString::fromStdString(value.get<std::string>()); }

// The id is what the service deduplicates on, so a test reuses an id to imitate a resend and picks
// a new one for a new event.
DevJson studyEvent(const std::string& id, const std::string& kind, const DevJson& payload) {
  return {{"id", id}, {"kind", kind}, {"payload", payload}};
}

// baseRevision is the revision the device believes is current. The service weighs it against the
// stored one to decide whether the position applies or is stale.
DevJson reading(int position, const std::string& knowledge, int baseRevision) {
  return {{"lessonId", kLesson},
          {"position", position},
          {"knowledgeId", knowledge},
          {"baseRevision", baseRevision}};
}

struct Student {
  QString token;
  QString id;
};

}  // namespace

// All tests share one service process, and Qt Test runs the slots in the order they are declared.
// Events and points are kept apart by signing in a new student in each test, but rules and the
// clock belong to the whole service, so a test that changes them affects the ones after it.
class DevServiceSyncTest : public QObject {
  Q_OBJECT

 private:
  // The frozen clock makes exact comparisons possible, such as lastStudy being
  // 2025-03-03T09:00:00+08:00. Time moves on only through advanceClock.
  DevService service{{QStringLiteral("--freeze-time")}};
  int phones = 0;

  // Counts phones up and pads the count to two digits, so the first number ends in 01 and the
  // twelfth in 12. The length stays the same up to 99 students, and every call yields an account
  // without earlier events.
  Student newStudent() {
    const DevJson session =
        service.signIn(QStringLiteral("137000000%1").arg(++phones, 2, 10, QLatin1Char('0')));
    return {text(session["token"]), text(session["subjectId"])};
  }

  // Events as a list: a braced single JSON value would be copied, not listed.
  DevJson sync(const Student& s, const std::string& device, const DevJson& cursor,
               const std::vector<DevJson>& events) {
    const DevReply reply = service.call(
        QStringLiteral("POST"), QStringLiteral("/sync"),
        {{"deviceId", device}, {"cursor", cursor}, {"events", DevJson(events)}}, s.token);
    // A failed call is logged with its status and body and becomes a null JSON value, so the
    // comparisons in the calling test fail with the cause already in the output.
    if (!reply.ok()) {
      qWarning("sync failed: %d %s", reply.status, reply.body.c_str());
      return nullptr;
    }
    return reply.data();
  }

  // The questions in the bundle carry their own answers, which lets the tests answer correctly
  // without hard-coding any content.
  DevJson bundle(const Student& s) {
    return service
        .call(QStringLiteral("GET"),
              QStringLiteral("/lessons/%1/bundle").arg(QLatin1String(kLesson)), nullptr, s.token)
        .data();
  }

  DevJson get(const Student& s, const QString& path) {
    return service.call(QStringLiteral("GET"), path, nullptr, s.token).data();
  }

  // Keeps the order of the results. An event the service did not acknowledge has no entry here, so
  // the list can be shorter than the batch that was sent.
  static DevJson statuses(const DevJson& reply) {
    DevJson out = DevJson::array();
    for (const auto& r : reply["results"]) {
      out.push_back(r["status"]);
    }
    return out;
  }

 private Q_SLOTS:
  // Qt Test runs none of the test functions when initTestCase fails, so a service that does not
  // start is reported once, together with its output.
  void initTestCase() { QVERIFY2(service.start(), qPrintable(service.output())); }

  void aResentEventCountsOnce() {
    const Student s = newStudent();
    const DevJson self = studyEvent(
        "e-self-1", "self", {{"lessonId", kLesson}, {"knowledgeId", std::string(kLesson) + "-k1"}});
    // The same event twice in one batch: deduplication has to work within a request as well as
    // between requests.
    DevJson reply = sync(s, "dev-a", 0, {self, self});
    QCOMPARE(statuses(reply), (DevJson{"accepted", "duplicate"}));
    // Continues from the returned cursor. A duplicate adds nothing to the stream, so there is
    // nothing after that cursor to deliver.
    reply = sync(s, "dev-a", reply["cursor"], {self});
    QCOMPARE(statuses(reply), DevJson::array({"duplicate"}));
    QCOMPARE(reply["changes"].size(), std::size_t(0));
    const DevJson summary = service.student(s.id);
    // The event was sent three times in all, yet it gives one point and one change.
    QCOMPARE(summary["points"], 1);
    QCOMPARE(summary["changes"], 1);
  }

  void changesReachTheOtherDevice() {
    const Student s = newStudent();
    const DevJson a1 = sync(
        s, "dev-a", 0, {studyEvent("r-1", "reading", reading(1, std::string(kLesson) + "-k2", 0))});
    QCOMPARE(a1["results"][0]["revision"], 1);
    QCOMPARE(a1["changes"].size(), std::size_t(1));  // the device's own change, with its revision

    // With no events of its own and cursor 0, this call is a pure download from the start of the
    // stream.
    const DevJson b1 = sync(s, "dev-b", 0, {});
    QCOMPARE(b1["changes"].size(), std::size_t(1));
    const DevJson change = b1["changes"][0];
    QCOMPARE(change["kind"], "reading");
    QCOMPARE(change["revision"], 1);
    // The payload comes back whole, including the baseRevision the sender gave. The revision the
    // service assigned stands beside it in the change.
    QCOMPARE(change["payload"], reading(1, std::string(kLesson) + "-k2", 0));
    QCOMPARE(b1["hasMore"], false);

    // The video position has its own revisions: base 0 is current here although the reading
    // position of the same lesson is already at revision 1.
    const DevJson b2 =
        sync(s, "dev-b", b1["cursor"],
             {studyEvent("v-1", "video",
                         {{"lessonId", kLesson}, {"position", 42}, {"baseRevision", 0}})});
    // Resuming from a1's cursor skips the reading change dev-a has already received, which leaves
    // just the video from dev-b.
    const DevJson a2 = sync(s, "dev-a", a1["cursor"], {});
    QCOMPARE(a2["changes"].size(), std::size_t(1));
    QCOMPARE(a2["changes"][0]["kind"], "video");
    QCOMPARE(a2["changes"][0]["payload"]["position"], 42);
    // The cursor in b2 already covers dev-b's own video event, so it is not delivered a second
    // time.
    QCOMPARE(sync(s, "dev-b", b2["cursor"], {})["changes"].size(), std::size_t(0));

    // Another student's stream is separate.
    const Student other = newStudent();
    QCOMPARE(sync(other, "dev-c", 0, {})["changes"].size(), std::size_t(0));
  }

  // Staleness is decided by revision and not by how far the student has read: the last step moves
  // the position back from 1 to 0 and is still accepted, because its base is current.
  void olderPositionsFromAnotherDeviceAreStale() {
    const Student s = newStudent();
    const std::string k1 = std::string(kLesson) + "-k1";
    // Two positions of one device in one batch both apply.
    DevJson reply = sync(s, "dev-a", 0,
                         {studyEvent("p-1", "reading", reading(0, k1, 0)),
                          studyEvent("p-2", "reading", reading(1, k1, 0))});
    QCOMPARE(statuses(reply), (DevJson{"accepted", "accepted"}));
    QCOMPARE(reply["results"][1]["revision"], 2);
    // A device that has not seen revision 2 loses.
    reply = sync(s, "dev-b", 0, {studyEvent("p-3", "reading", reading(0, k1, 1))});
    QCOMPARE(statuses(reply), DevJson::array({"stale"}));
    QCOMPARE(reply["changes"].size(), std::size_t(2));  // it receives what it missed instead
    // After taking in the missed changes dev-b can name base 2. The write then applies and becomes
    // revision 3, which also shows that the stale p-3 used up no revision.
    reply = sync(s, "dev-b", reply["cursor"], {studyEvent("p-4", "reading", reading(0, k1, 2))});
    QCOMPARE(reply["results"][0]["revision"], 3);
  }

  // The payloads are raw JSON text so that a row can also hold something other than an object,
  // such as the list [1,2].
  void invalidEventsAreAcknowledgedAsRejected_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("unknown kind") << "dance" << QByteArray(R"({"lessonId":"math-g1t1-u1-l1"})");
    QTest::newRow("payload not an object") << "self" << QByteArray(R"([1,2])");
    QTest::newRow("unknown lesson")
        << "self" << QByteArray(R"({"lessonId":"x","knowledgeId":"y"})");
    QTest::newRow("knowledge of another lesson")
        << "self"
        << QByteArray(R"({"lessonId":"math-g1t1-u1-l1","knowledgeId":"math-g1t1-u1-l2-k1"})");
    QTest::newRow("negative position")
        << "video"
        << QByteArray(R"({"lessonId":"math-g1t1-u1-l1","position":-1,"baseRevision":0})");
    QTest::newRow("start with a foreign question")
        << "start"
        << QByteArray(
               R"({"attemptId":"a","mode":"practice","lessonId":"math-g1t1-u1-l1","questionIds":["math-g1t1-u1-l2-p1"]})");
  }
  // A rejected event still gets a result, which tells the device to stop sending it. It leaves no
  // trace in the change stream or the points.
  void invalidEventsAreAcknowledgedAsRejected() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, payload);
    const Student s = newStudent();
    const DevJson reply =
        sync(s, "dev-a", 0,
             {studyEvent("bad", kind.toStdString(), DevJson::parse(payload.toStdString())),
              {{"kind", "self"}}});  // without id: nothing to acknowledge
    // Two events went in and one result comes out: only the one with an id can be answered for.
    QCOMPARE(reply["results"].size(), std::size_t(1));
    QCOMPARE(reply["results"][0]["status"], "rejected");
    QCOMPARE(reply["changes"].size(), std::size_t(0));
    QCOMPARE(service.student(s.id)["points"], 0);
  }

  // An answer whose round has not arrived is turned away for now: neither
  // stored nor acknowledged, so the device sends it again, and once the
  // round is there it counts, once.
  void answerAheadOfItsRoundIsTakenWhenSentAgain() {
    const Student s = newStudent();
    const DevJson question = bundle(s)["warmup"][0];
    const DevJson answer = studyEvent(
        "late-a", "answer",
        {{"attemptId", "late"}, {"questionId", question["id"]}, {"answer", question["answer"]}});
    // The attempt "late" is unknown to the service at this point, so the results are empty rather
    // than holding a rejection.
    DevJson reply = sync(s, "dev-b", 0, {answer});
    QCOMPARE(reply["results"], DevJson::array());
    QCOMPARE(service.student(s.id)["events"], 0);

    const DevJson start = studyEvent("late-s", "start",
                                     {{"attemptId", "late"},
                                      {"mode", "warmup"},
                                      {"lessonId", kLesson},
                                      {"questionIds", {question["id"]}}});
    reply = sync(s, "dev-a", 0, {start});
    QCOMPARE(statuses(reply), DevJson::array({"accepted"}));
    // The same id is accepted now. Had the earlier deferral recorded it, this would come back as a
    // duplicate and the answer would be lost.
    reply = sync(s, "dev-b", 0, {answer});
    QCOMPARE(statuses(reply), DevJson::array({"accepted"}));
    QCOMPARE(statuses(sync(s, "dev-b", 0, {answer})), DevJson::array({"duplicate"}));
    const DevJson summary = service.student(s.id);
    // The start and the answer make two stored events; neither the deferred attempt nor the final
    // duplicate adds one.
    QCOMPARE(summary["events"], 2);
    QCOMPARE(summary["points"], 2);
  }

  // A round that never comes: after twenty deferrals the answer is rejected
  // for good, so that no device keeps sending it.
  void answerWithoutItsRoundIsRejectedInTheEnd() {
    const Student s = newStudent();
    const DevJson answer =
        studyEvent("orphan", "answer",
                   {{"attemptId", "never"}, {"questionId", "math-g1t1-u1-l1-p1"}, {"answer", "3"}});
    // Each of these calls is deferred and leaves the results empty. The service counts them per
    // event, so the id must stay the same throughout.
    for (int i = 0; i < 20; ++i) {
      QCOMPARE(sync(s, "dev-a", 0, {answer})["results"], DevJson::array());
    }
    // The twenty-first attempt is the first to get a result, one past the limit of twenty
    // deferrals.
    const DevJson reply = sync(s, "dev-a", 0, {answer});
    QCOMPARE(statuses(reply), DevJson::array({"rejected"}));
    QCOMPARE(service.student(s.id)["points"], 0);
  }

  // Follows one warm-up round from grading through the change stream to the overview and the
  // mastery list. The round has three questions, answered right, wrong and right, and the later
  // checks rely on that pattern.
  void answersAreGradedAndFeedTheOverview() {
    const Student s = newStudent();
    const DevJson warmup = bundle(s)["warmup"];
    QCOMPARE(warmup.size(), std::size_t(3));
    DevJson ids = DevJson::array();
    for (const auto& q : warmup) {
      ids.push_back(q["id"]);
    }
    const std::string attempt = "attempt-1";
    auto answer = [&](const std::string& id, const DevJson& q, const std::string& text) {
      return studyEvent(id, "answer",
                        {{"attemptId", attempt}, {"questionId", q["id"]}, {"answer", text}});
    };
    // The start comes first in the batch because an answer is accepted only once its round is
    // known. The first answer is padded with spaces, which grading has to ignore.
    const DevJson reply =
        sync(s, "dev-a", 0,
             {studyEvent("s-1", "start",
                         {{"attemptId", attempt},
                          {"mode", "warmup"},
                          {"lessonId", kLesson},
                          {"questionIds", ids}}),
              answer("a-1", warmup[0], " " + warmup[0]["answer"].get<std::string>() + " "),
              answer("a-2", warmup[1], "999"),
              answer("a-3", warmup[2], warmup[2]["answer"].get<std::string>())});
    // The status says whether the event was taken, not whether the answer was right: the wrong
    // "999" is accepted too, and its grade is in the result.
    QCOMPARE(statuses(reply), (DevJson{"accepted", "accepted", "accepted", "accepted"}));
    // Index 0 is the start event, so the answers begin at index 1.
    const DevJson first = reply["results"][1]["result"];
    const DevJson wrong = reply["results"][2]["result"];
    const DevJson last = reply["results"][3]["result"];
    QCOMPARE(first["correct"], true);
    QCOMPARE(wrong["correct"], false);
    QCOMPARE(last["correct"], true);
    // kivoValue is the student's running total, not the value of one answer: 2 after the first
    // question, then 2 + 3 = 5 after the third, with nothing for the wrong one between them.
    QCOMPARE(first["kivoValue"], 2);  // basic question
    QCOMPARE(last["kivoValue"], 5);   // plus an applied one
    // The wrong answer made its knowledge point weak.
    QCOMPARE(wrong["weakPoints"].size(), std::size_t(1));
    QCOMPARE(wrong["weakPoints"][0]["knowledgeId"], warmup[1]["knowledgeId"]);
    QVERIFY(!wrong["weakPoints"][0]["label"].get<std::string>().empty());
    // The results come back through the stream as "answer" changes.
    const DevJson& changes = reply["changes"];
    // One change for the start and three for the answers, in the order sent, so index 2 is the
    // wrong answer.
    QCOMPARE(changes.size(), std::size_t(4));
    QCOMPARE(changes[2]["kind"], "answer");
    QCOMPARE(changes[2]["payload"]["answer"], "999");
    // Another device gets the same grading through the stream as the sender got in its direct
    // reply, and does not have to grade anything itself.
    QCOMPARE(changes[2]["result"], wrong);

    const DevJson overview = get(s, QStringLiteral("/study/overview"));
    QCOMPARE(overview["kivoValue"], 5);
    QCOMPARE(overview["weekDays"], DevJson::array({"2025-03-03"}));
    QCOMPARE(overview["weakCount"], 1);
    QCOMPARE(overview["resume"]["id"], kLesson);
    QCOMPARE(overview["resume"]["lastMode"], "warmup");
    QCOMPARE(overview["lessons"].size(), std::size_t(1));
    const DevJson lesson = overview["lessons"][0];
    // The warm-up counts as done once all its questions are answered, even though one of the
    // answers was wrong.
    QCOMPARE(lesson["warmup"], true);
    QCOMPARE(lesson["reading"], false);
    QCOMPARE(lesson["practice"], false);
    QCOMPARE(lesson["lastStudy"], "2025-03-03T09:00:00+08:00");
    QCOMPARE(overview["focus"]["id"], kLesson);
    QCOMPARE(overview["weakTarget"], wrong["weakPoints"][0]["label"]);

    const DevJson mastery = get(s, QStringLiteral("/mastery"));
    // Stays null if the knowledge point is not listed, and then the status comparison below fails.
    DevJson weak;
    for (const auto& item : mastery["items"]) {
      if (item["knowledgeId"] == warmup[1]["knowledgeId"]) {
        weak = item;
      }
    }
    QCOMPARE(weak["status"], "weak");
    QCOMPARE(weak["errors"], 1);

    // Points come with the first correct answer to a question only.
    const DevJson again = sync(s, "dev-a", reply["cursor"],
                               {studyEvent("s-2", "start",
                                           {{"attemptId", "attempt-2"},
                                            {"mode", "warmup"},
                                            {"lessonId", kLesson},
                                            {"questionIds", ids}}),
                                studyEvent("a-4", "answer",
                                           {{"attemptId", "attempt-2"},
                                            {"questionId", warmup[0]["id"]},
                                            {"answer", warmup[0]["answer"]}})});
    QCOMPARE(again["results"][1]["result"]["kivoValue"], 5);
  }

  // The service cannot grade free text, so the student's own selfCorrect decides. The answer is
  // deliberately unrelated text, which shows that its content plays no part.
  void subjectiveAnswersFollowTheStudentsVerdict() {
    const Student s = newStudent();
    DevJson subjective;
    const DevJson practice = bundle(s)["practice"];
    for (const auto& q : practice) {
      if (q["type"] == "subjective") {
        subjective = q;
        break;
      }
    }
    // Stops here if the lesson has no subjective question; otherwise the events below would be
    // built from a null value.
    QVERIFY(subjective.is_object());
    const DevJson reply = sync(s, "dev-a", 0,
                               {studyEvent("s", "start",
                                           {{"attemptId", "p"},
                                            {"mode", "practice"},
                                            {"lessonId", kLesson},
                                            {"questionIds", DevJson::array({subjective["id"]})}}),
                                studyEvent("a", "answer",
                                           {{"attemptId", "p"},
                                            {"questionId", subjective["id"]},
                                            {"answer", "随便写写"},
                                            {"selfCorrect", true}})});
    QCOMPARE(reply["results"][1]["result"]["correct"], true);
    QCOMPARE(reply["results"][1]["result"]["kivoValue"], 5);  // extension level
  }

  void longStreamsArePaged() {
    const Student s = newStudent();
    // A page of two changes splits the five events below into pages of 2, 2 and 1.
    service.setRules({{"syncPageSize", 2}});
    std::vector<DevJson> events;
    for (int i = 0; i < 5; ++i) {
      // Event i names base i, since its predecessor produced revision i: the first has base 0 and
      // creates revision 1, the second has base 1 and creates revision 2.
      events.push_back(studyEvent("page-" + std::to_string(i), "video",
                                  {{"lessonId", kLesson}, {"position", i}, {"baseRevision", i}}));
    }
    // The page size limits the changes that come back, not the events that go in: all five are
    // taken in this one call, and the next two calls only download.
    DevJson reply = sync(s, "dev-a", 0, events);
    QCOMPARE(reply["changes"].size(), std::size_t(2));
    QCOMPARE(reply["hasMore"], true);
    reply = sync(s, "dev-a", reply["cursor"], {});
    QCOMPARE(reply["changes"].size(), std::size_t(2));
    QCOMPARE(reply["hasMore"], true);
    reply = sync(s, "dev-a", reply["cursor"], {});
    QCOMPARE(reply["changes"].size(), std::size_t(1));
    // Position 4 belongs to the last event, so the pages arrived in order without a gap or a
    // repeat.
    QCOMPARE(reply["changes"][0]["payload"]["position"], 4);
    QCOMPARE(reply["hasMore"], false);
    // The rule holds for the whole service, so it is set back for the tests that follow.
    service.setRules({{"syncPageSize", 100}});
  }

  void cursorsAndDeduplicationSurviveARestart() {
    const Student s = newStudent();
    const DevJson e1 = studyEvent("keep-1", "video",
                                  {{"lessonId", kLesson}, {"position", 5}, {"baseRevision", 0}});
    const DevJson before = sync(s, "dev-a", 0, {e1});
    QVERIFY(service.restart());
    const DevJson e2 = studyEvent("keep-2", "video",
                                  {{"lessonId", kLesson}, {"position", 9}, {"baseRevision", 1}});
    // Three things must outlive the restart: the id of e1, which is now a duplicate, revision 1,
    // on which e2 builds, and the cursor, after which only e2 is new.
    const DevJson after = sync(s, "dev-a", before["cursor"], {e1, e2});
    QCOMPARE(statuses(after), (DevJson{"duplicate", "accepted"}));
    QCOMPARE(after["changes"].size(), std::size_t(1));
    QCOMPARE(after["changes"][0]["payload"]["position"], 9);
    // A cursor the service never gave out (a wiped service) starts over.
    QCOMPARE(sync(s, "dev-b", 1000000, {})["changes"].size(), std::size_t(2));
  }

  void recommendationsTargetWeakPointsWithADailyLimit() {
    const Student s = newStudent();
    service.setRules({{"recommendationLimit", 2}});
    const DevJson practice = bundle(s)["practice"];
    const DevJson q = practice[0];
    // One wrong answer in a practice round is enough to make the question's knowledge point weak,
    // which gives the recommendation its topic.
    sync(s, "dev-a", 0,
         {studyEvent("s", "start",
                     {{"attemptId", "p"},
                      {"mode", "practice"},
                      {"lessonId", kLesson},
                      {"questionIds", DevJson::array({q["id"]})}}),
          studyEvent("a", "answer",
                     {{"attemptId", "p"}, {"questionId", q["id"]}, {"answer", "不对"}})});

    // Returns the whole reply rather than its data, because the refusal below is checked by status
    // and message.
    auto recommend = [&] {
      return service.call(QStringLiteral("POST"), QStringLiteral("/recommendations"),
                          DevJson::object(), s.token);
    };
    const DevJson round = recommend().data();
    QCOMPARE(round["topic"]["knowledgeId"], q["knowledgeId"]);
    QVERIFY(!round["questions"].empty());
    QCOMPARE(round["questions"][0]["knowledgeId"], q["knowledgeId"]);
    QCOMPARE(round["answered"], DevJson::object());
    // Asking again before the round is done hands out the same round.
    QCOMPARE(recommend().data()["attemptId"], round["attemptId"]);

    // Keeps counting across rounds. If the second round reused the ids of the first, its answers
    // would be duplicates and the round would never be finished.
    int n = 0;
    // Answers every question of a round correctly; selfCorrect covers subjective ones. No start
    // event is sent, because the service created the round itself and already knows its attemptId.
    auto finish = [&](const DevJson& r) {
      std::vector<DevJson> events;
      for (const auto& question : r["questions"]) {
        events.push_back(studyEvent("rec-" + std::to_string(++n), "answer",
                                    {{"attemptId", r["attemptId"]},
                                     {"questionId", question["id"]},
                                     {"answer", question["answer"]},
                                     {"selfCorrect", true}}));
      }
      return sync(s, "dev-a", 0, events);
    };
    const DevJson finished = finish(round);
    for (const auto& result : finished["results"]) {
      QCOMPARE(result["result"]["correct"], true);
    }
    const DevJson second = recommend().data();
    QVERIFY(second["attemptId"] != round["attemptId"]);
    // The unfinished second round is already counted, while the repeated request for the first
    // round was not counted twice.
    QCOMPARE(get(s, QStringLiteral("/study/overview"))["recommendationRounds"], 2);
    finish(second);
    // Both rounds allowed by the limit of 2 are finished, so there is no open round to hand out
    // again and no new one may begin.
    const DevReply refused = recommend();
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.message(), QStringLiteral("今天的推荐练习已经做完啦，明天再来吧。"));

    // 86400 seconds are one day, after which the daily count starts again. The clock is shared by
    // all tests, so a test that expects 2025-03-03 has to run before this one.
    service.advanceClock(86400);  // a new day
    QVERIFY(recommend().ok());
    service.setRules({{"recommendationLimit", 3}});
  }
};

QTEST_GUILESS_MAIN(DevServiceSyncTest)
#include "tst_devservice_sync.moc"
