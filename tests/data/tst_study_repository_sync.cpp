// The study event outbox and its synchronisation: batches, acknowledgement by
// id, the cursor entry, merging the service's changes, shared runs.

#include "data/study_repository.h"
#include "data/study_store_native.h"
#include "domain/errors.h"
#include "support/run_task.h"
#include "support/study_fakes.h"

#include <QTest>

#include <optional>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Checks how queued study events reach the service and how its answers change the store. Two
// entries carry the state: "outbox" holds the events waiting, and "cursor" holds the device id and
// the position reached. A round sends the cursor entry with at most 40 events; its reply removes
// acknowledged events, merges changes and moves the cursor, all in one transaction. Further rounds
// follow while there is more to do and progress is made. Tests fill the entries, script one reply
// per round in order, run sync() or event(), then compare the request bodies and the entries left
// behind.
const QString kSync = u"/sync"_s;

QString eventName(int n) { return u"e"_s + QString::number(n); }

// Only the id differs from one event to the next, so the tests follow events by id alone.
Json queuedEvent(const QString& id) {
  return {{"id", toStdString(id)},
          {"kind", "video"},
          {"payload", {{"lessonId", "L1"}, {"position", 5}, {"baseRevision", 0}}}};
}

// An outbox of e1 … eN.
Json outboxOf(int count) {
  // Started as an explicit array so that a count of zero gives an empty list and not null.
  Json events = Json::array();
  for (int n = 1; n <= count; ++n) {
    events.push_back(queuedEvent(eventName(n)));
  }
  return {{"events", events}};
}

// Builds the reply to one round. Events are acknowledged by id, so leaving an id out of
// `acknowledged` is how a test has the service pass over an event. The cursor may be any JSON
// value; the tests use numbers, text and null.
Json syncData(const QStringList& acknowledged, const Json& cursor,
              const Json& changes = Json::array(), bool hasMore = false) {
  Json results = Json::array();
  for (const QString& id : acknowledged) {
    results.push_back({{"id", toStdString(id)}, {"status", "accepted"}});
  }
  return {{"results", results}, {"cursor", cursor}, {"changes", changes}, {"hasMore", hasMore}};
}

// Names `count` events starting at `first`: range(41, 2) gives e41 and e42, and a count of zero
// gives an empty list.
QStringList range(int first, int count) {
  QStringList ids;
  for (int n = first; n < first + count; ++n) {
    ids << eventName(n);
  }
  return ids;
}

Json bodyOf(const ReceivedRequest& request) { return Json::parse(request.body.toStdString()); }

QStringList idsOf(const Json& events) {
  QStringList ids;
  for (const Json& event : events) {
    ids << toQString(event.at("id").get<std::string>());
  }
  return ids;
}

// A missing outbox and one without events both give an empty list; a test that has to tell them
// apart must read the entry itself.
QStringList queuedIds(StudyRig& rig) {
  const std::optional<Json> outbox = rig.entry(u"outbox"_s);
  return outbox ? idsOf(outbox->at("events")) : QStringList();
}

Json parsed(const QByteArray& text) { return Json::parse(text.toStdString()); }

}  // namespace

class TestStudyRepositorySync : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // --- Recording ---

  void eventIsQueuedWithItsRecord() {
    StudyRig rig;
    // The outbox is written anew when an event is added. Elements that are not events, here 1 and
    // "stray", and keys other than "events" do not survive it, while the waiting event "old" keeps
    // its place at the front.
    rig.saveEntry(u"outbox"_s,
                  {{"events", {1, "stray", queuedEvent(u"old"_s)}}, {"note", "dropped"}});
    const Json payload = {
        {"lessonId", "L1"}, {"position", 2}, {"knowledgeId", "K2"}, {"baseRevision", 0}};
    Json record = payload;
    // The payload and the record are separate values: the record saved for the lesson carries a
    // revision, while the event that is queued does not.
    record["revision"] = 0;

    runTask(rig.repository->event(rig.session(), u"reading"_s, payload, u"reading:L1"_s, record));

    const Json expected = {{"events",
                            {queuedEvent(u"old"_s),
                             {{"id", toStdString(SequenceUuidGenerator::nth(1))},
                              {"kind", "reading"},
                              {"payload", payload}}}}};
    const std::optional<Json> outbox = rig.entry(u"outbox"_s);
    QVERIFY2(outbox == expected, outbox ? outbox->dump().c_str() : "none");
    QVERIFY(rig.entry(u"reading:L1"_s) == record);
    // A synchronisation follows in the background; its failure (no script) is dropped.
    QTRY_COMPARE(rig.server->requests("POST", kSync).size(), 1);
    QCOMPARE(idsOf(bodyOf(rig.server->requests("POST", kSync).first()).at("events")),
             QStringList({u"old"_s, SequenceUuidGenerator::nth(1)}));
  }

  // The event and its record are stored together or not at all. A record that is not an object,
  // here an array, raises FormatError after the outbox has been written, and the transaction takes
  // the new event out again. Otherwise the service would be told of progress that the device does
  // not show.
  void eventThatCannotBeStoredKeepsNothing() {
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(1));

    // The record is saved after the outbox in the same transaction.
    QVERIFY_THROWS_EXCEPTION(
        FormatError, runTask(rig.repository->event(rig.session(), u"self"_s,
                                                   {{"lessonId", "L1"}, {"knowledgeId", "K1"}},
                                                   u"self:K1"_s, Json::array())));

    QCOMPARE(queuedIds(rig), QStringList({u"e1"_s}));
    QVERIFY(!rig.entry(u"self:K1"_s));

    // A storage failure reaches the screen named for what it is.
    rig.store.close();
    // Caught by hand because the message and the missing status have to be checked, not just the
    // type.
    try {
      runTask(rig.repository->event(rig.session(), u"self"_s,
                                    {{"lessonId", "L1"}, {"knowledgeId", "K1"}}, u"self:K1"_s,
                                    {{"done", true}}));
      QFAIL("recording into a closed store succeeded");
    } catch (const SchoolException& failure) {
      QCOMPARE(failure.message(), StudyRepository::kRecordNotSaved);
      QVERIFY(!failure.status());
    }
  }

  // --- Rounds ---

  void roundsOfAtMostFortyEvents_data() {
    // A full batch of 40 may have more behind it, so another round follows; a shorter batch ends
    // the run. 95 events go as 40, 40 and 15, and exactly 40 need an empty second round. With
    // nothing queued one round is still sent, since it also fetches the service's changes.
    QTest::addColumn<int>("queued");
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("95 events") << 95 << QList<int>{40, 40, 15};
    QTest::newRow("exactly 40: an empty round follows") << 40 << QList<int>{40, 0};
    QTest::newRow("41 events") << 41 << QList<int>{40, 1};
    QTest::newRow("none queued") << 0 << QList<int>{0};
  }

  void roundsOfAtMostFortyEvents() {
    QFETCH(int, queued);
    QFETCH(QList<int>, batches);
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(queued));
    int first = 1;
    for (qsizetype round = 0; round < batches.size(); ++round) {
      // The reply acknowledges the whole batch and moves the cursor to 1, 2, 3 and so on. `first`
      // advances with it: for 95 events the batches start at e1, e41 and e81.
      rig.server->enqueue("POST", kSync,
                          ScriptedReply::ok(syncData(range(first, batches[round]), round + 1)));
      first += batches[round];
    }

    runTask(rig.repository->sync(rig.session()));

    const QList<ReceivedRequest> requests = rig.server->requests("POST", kSync);
    QCOMPARE(requests.size(), batches.size());
    first = 1;
    for (qsizetype round = 0; round < batches.size(); ++round) {
      const Json body = bodyOf(requests[round]);
      QCOMPARE(idsOf(body.at("events")), range(first, batches[round]));
      // A round sends the cursor given by the reply before it, starting from 0, so the value
      // equals the index of the round.
      QVERIFY2(body.at("cursor") == Json(round), body.dump().c_str());
      first += batches[round];
    }
    QCOMPARE(queuedIds(rig), QStringList());
    // The cursor of the last reply is the one that stays, 3 after the three rounds for 95 events.
    QVERIFY(rig.entry(u"cursor"_s)->at("cursor") == Json(batches.size()));
  }

  void unacknowledgedEventKeepsItsPlace() {
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(5));
    rig.server->enqueue("POST", kSync,
                        ScriptedReply::ok(syncData({u"e1"_s, u"e2"_s, u"e4"_s, u"e5"_s}, 1)));
    runTask(rig.repository->sync(rig.session()));
    QCOMPARE(queuedIds(rig), QStringList({u"e3"_s}));

    // The device id took the first uuid, the new event the second.
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(syncData({}, 2)));
    runTask(rig.repository->event(rig.session(), u"self"_s,
                                  {{"lessonId", "L1"}, {"knowledgeId", "K1"}}, u"self:K1"_s,
                                  {{"done", true}}));
    const QStringList expected{u"e3"_s, SequenceUuidGenerator::nth(2)};
    QCOMPARE(queuedIds(rig), expected);
    QTRY_COMPARE(rig.server->requests("POST", kSync).size(), 2);
    QCOMPARE(idsOf(bodyOf(rig.server->requests("POST", kSync).last()).at("events")), expected);
  }

  void eventRecordedDuringARequestSurvivesTheTrim() {
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(1));
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(syncData({u"e1"_s}, 1)));
    std::optional<QCoro::Task<void>> recording;
    // Records an event while the reply to the running round is still outstanding. The outbox then
    // holds e1 and the new event, of which the service has seen only e1. Trimming has to work on
    // the outbox as it is now; writing back the list read before the request would lose the new
    // event.
    connect(rig.server.get(), &ScriptedServer::requestReceived, this, [&] {
      // The signal comes with every request, including one from a synchronisation that the
      // recording itself may start, but the event is to be recorded once.
      if (!recording) {
        recording.emplace(rig.repository->event(rig.session(), u"video"_s,
                                                {{"lessonId", "L1"}, {"position", 30}},
                                                u"video:L1"_s, {{"position", 30}}));
      }
    });

    runTask(rig.repository->sync(rig.session()));

    QVERIFY(recording);
    // The recording has to be finished before the outbox is read, and running it here also brings
    // any failure to light. Its id is the second uuid because the device id took the first.
    runTask(std::move(*recording));
    QCOMPARE(queuedIds(rig), QStringList({SequenceUuidGenerator::nth(2)}));
    QVERIFY(rig.entry(u"video:L1"_s).has_value());
  }

  // A round that neither acknowledges an event nor moves the cursor ends the
  // run, whatever "hasMore" says; what was not taken stays queued.
  void runEndsWhenARoundMakesNoProgress_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<QList<int>>("acknowledgedPerRound");
    QTest::addColumn<QList<int>>("cursorPerRound");
    QTest::addColumn<QList<bool>>("hasMorePerRound");
    QTest::addColumn<int>("leftQueued");
    // The batch is full and the cursor moves from 0 to 1, yet the run ends: with "hasMore" false,
    // a full batch leads to another round only if some event was acknowledged. Otherwise the same
    // 40 events would be sent again and again.
    QTest::newRow("none of a full batch")
        << 45 << QList<int>{0} << QList<int>{1} << QList<bool>{false} << 45;
    // The first round takes 5 of 85, so a second one follows; it takes none, and 80 stay queued.
    QTest::newRow("some, then none")
        << 85 << QList<int>{5, 0} << QList<int>{1, 2} << QList<bool>{false, false} << 80;
    // Here "hasMore" and the moving cursor carry the run into a second round although no event is
    // taken.
    QTest::newRow("none, but the service has more and moves on")
        << 45 << QList<int>{0, 0} << QList<int>{1, 2} << QList<bool>{true, false} << 45;
    QTest::newRow("has more, cursor stuck, nothing taken")
        << 3 << QList<int>{0} << QList<int>{0} << QList<bool>{true} << 3;
    QTest::newRow("has more, nothing queued, cursor stuck")
        << 0 << QList<int>{0} << QList<int>{0} << QList<bool>{true} << 0;
    // The cursor goes from 0 to 4, which is progress, and then from 4 to 4, which is not, so the
    // run stops although "hasMore" is still true.
    QTest::newRow("cursor moves once, then sticks")
        << 0 << QList<int>{0, 0} << QList<int>{4, 4} << QList<bool>{true, true} << 0;
    // Taking events counts as progress even while the cursor stays at 0: 40 events go in the first
    // round and 5 in the second.
    QTest::newRow("cursor stuck, but events taken")
        << 45 << QList<int>{40, 5} << QList<int>{0, 0} << QList<bool>{true, false} << 0;
  }

  void runEndsWhenARoundMakesNoProgress() {
    QFETCH(int, queued);
    QFETCH(QList<int>, acknowledgedPerRound);
    QFETCH(QList<int>, cursorPerRound);
    QFETCH(QList<bool>, hasMorePerRound);
    QFETCH(int, leftQueued);
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(queued));
    int first = 1;
    for (qsizetype round = 0; round < acknowledgedPerRound.size(); ++round) {
      rig.server->enqueue("POST", kSync,
                          ScriptedReply::ok(syncData(range(first, acknowledgedPerRound[round]),
                                                     cursorPerRound[round], Json::array(),
                                                     hasMorePerRound[round])));
      first += acknowledgedPerRound[round];
    }
    // Anything past the expected rounds would fail the run.
    rig.server->setDefault("POST", kSync, ScriptedReply::failure(500, u"extra"_s, u"x"_s));

    // Stopping for want of progress is a normal end. The caller sees no exception, and the events
    // left over wait for a later run.
    QVERIFY_THROWS_NO_EXCEPTION(runTask(rig.repository->sync(rig.session())));

    QCOMPARE(rig.server->requests("POST", kSync).size(), acknowledgedPerRound.size());
    QCOMPARE(queuedIds(rig).size(), leftQueued);
    // The cursor of the last round is saved even when that round took no event.
    QVERIFY(rig.entry(u"cursor"_s)->at("cursor") == Json(cursorPerRound.last()));
  }

  // --- Cursor ---

  void firstSyncCreatesTheCursorEntry_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("storedCursor");
    QTest::newRow("service answers") << true << QByteArray(R"("c-7")");
    QTest::newRow("service fails") << false << QByteArray("0");
  }

  // The cursor entry is stored before the first request goes out. If the service fails, the device
  // id is therefore kept along with cursor 0, and the next run presents itself as the same device.
  void firstSyncCreatesTheCursorEntry() {
    QFETCH(bool, answered);
    QFETCH(QByteArray, storedCursor);
    StudyRig rig;
    rig.server->enqueue("POST", kSync,
                        answered ? ScriptedReply::ok(syncData({}, "c-7"))
                                 : ScriptedReply::failure(500, u"internal"_s, u"x"_s));

    if (answered) {
      runTask(rig.repository->sync(rig.session()));
    } else {
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(rig.repository->sync(rig.session())));
    }

    // The device id takes the first uuid, since no event has been recorded before this run.
    const std::string deviceId = toStdString(SequenceUuidGenerator::nth(1));
    const Json sent = bodyOf(rig.server->requests("POST", kSync).first());
    QVERIFY2(sent == Json({{"deviceId", deviceId}, {"cursor", 0}, {"events", Json::array()}}),
             sent.dump().c_str());
    const Json expected = {{"deviceId", deviceId}, {"cursor", parsed(storedCursor)}};
    QVERIFY2(rig.entry(u"cursor"_s) == expected, rig.entry(u"cursor"_s)->dump().c_str());
  }

  void cursorEntryIsSentWhole() {
    StudyRig rig;
    // The cursor is an object here and "shard" is a key the other tests do not use. Both have to
    // go out as stored, because the cursor's form is the service's business.
    const Json entry = {{"deviceId", "dev-1"}, {"cursor", {{"page", 3}}}, {"shard", "b"}};
    rig.saveEntry(u"cursor"_s, entry);
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(syncData({}, 8)));

    runTask(rig.repository->sync(rig.session()));

    Json expected = entry;
    expected["events"] = Json::array();
    QVERIFY(bodyOf(rig.server->requests().first()) == expected);
    // The entry already names a device, so no uuid may be drawn; a new id would make the service
    // see another device.
    QCOMPARE(rig.uuids.issued(), 0);
    // Of the stored entry only "cursor" is replaced by the reply; the other keys stay.
    expected = entry;
    expected["cursor"] = 8;
    QVERIFY(rig.entry(u"cursor"_s) == expected);
  }

  void replyWithoutCursorSendsNullNext() {
    StudyRig rig;
    Json data = syncData({}, nullptr);
    // Removes the key itself, which is a different case from a cursor that is present and null.
    // The missing value is stored as null, and the next request sends that null; it neither leaves
    // the key out nor goes back to 0.
    data.erase("cursor");
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(data));
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(syncData({}, 1)));

    runTask(rig.repository->sync(rig.session()));
    QVERIFY(rig.entry(u"cursor"_s)->at("cursor").is_null());
    runTask(rig.repository->sync(rig.session()));

    const Json second = bodyOf(rig.server->requests("POST", kSync).last());
    QVERIFY(second.contains("cursor"));
    QVERIFY(second.at("cursor").is_null());
  }

  // --- Changes ---

  void changesReplaceLocalRecords_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("record");  // empty: nothing written
    // The service's record wins whatever the revisions say: the local one has revision 9 and
    // position 9, the change has 7 and 2. It replaces the record as a whole, so the local key
    // "mine" disappears too.
    QTest::newRow("reading, revision 7, over a newer local record")
        << QByteArray(R"({"kind":"reading","revision":7,"payload":{"lessonId":"L1","position":2,)"
                      R"("knowledgeId":"K2","baseRevision":4}})")
        << u"reading:L1"_s
        << QByteArray(R"({"lessonId":"L1","position":2,"knowledgeId":"K2","baseRevision":4,)"
                      R"("revision":7})");
    // A change without a revision still writes the key, as null.
    QTest::newRow("reading without revision")
        << QByteArray(R"({"kind":"reading","payload":{"lessonId":"L1","position":1}})")
        << u"reading:L1"_s << QByteArray(R"({"lessonId":"L1","position":1,"revision":null})");
    QTest::newRow("video")
        << QByteArray(R"({"kind":"video","revision":3,"payload":{"lessonId":"L2","position":95,)"
                      R"("baseRevision":2}})")
        << u"video:L2"_s
        << QByteArray(R"({"lessonId":"L2","position":95,"baseRevision":2,"revision":3})");
    // The entry is named by the knowledge id and not by the lesson, and it holds only the mark
    // that it is done.
    QTest::newRow("self")
        << QByteArray(R"({"kind":"self","payload":{"lessonId":"L1","knowledgeId":"K1"}})")
        << u"self:K1"_s << QByteArray(R"({"done":true})");
    // Mode and lesson form the name, and the payload is stored as it comes, with the questions in
    // the order given.
    QTest::newRow("start")
        << QByteArray(R"({"kind":"start","payload":{"attemptId":"A1","mode":"practice",)"
                      R"("lessonId":"L1","questionIds":["Q2","Q1"]}})")
        << u"round:practice:L1"_s
        << QByteArray(R"({"attemptId":"A1","mode":"practice","lessonId":"L1",)"
                      R"("questionIds":["Q2","Q1"]})");
    // The record is the result with its "text" replaced by the answer from the payload, so "old"
    // becomes "7". The attempt and question ids appear only in the entry's name.
    QTest::newRow("answer")
        << QByteArray(R"({"kind":"answer","payload":{"attemptId":"A1","questionId":"Q1",)"
                      R"("answer":"7"},"result":{"text":"old","correct":true,)"
                      R"("explanation":"3+4=7","kivoValue":12,"weakPoints":[]}})")
        << u"answer:A1:Q1"_s
        << QByteArray(R"({"text":"7","correct":true,"explanation":"3+4=7","kivoValue":12,)"
                      R"("weakPoints":[]})");
    QTest::newRow("unknown kind is skipped")
        << QByteArray(R"({"kind":"badge","payload":{"lessonId":"L1"}})") << u"badge:L1"_s
        << QByteArray();
  }

  void changesReplaceLocalRecords() {
    QFETCH(QByteArray, change);
    QFETCH(QString, name);
    QFETCH(QByteArray, record);
    StudyRig rig;
    rig.saveEntry(u"reading:L1"_s, {{"lessonId", "L1"},
                                    {"position", 9},
                                    {"knowledgeId", "K9"},
                                    {"revision", 9},
                                    {"mine", true}});
    // Placed last so that the test can tell whether merging went on after the change under test,
    // and after the plain text in front of it, which is skipped.
    const Json last = {{"kind", "self"}, {"payload", {{"lessonId", "L1"}, {"knowledgeId", "Kz"}}}};
    rig.server->enqueue("POST", kSync,
                        ScriptedReply::ok(syncData({}, 4, {"not a change", parsed(change), last})));

    runTask(rig.repository->sync(rig.session()));

    const std::optional<Json> written = rig.entry(name);
    if (record.isEmpty()) {
      QVERIFY(!written);
    } else {
      QVERIFY2(written == parsed(record), written ? written->dump().c_str() : "none");
    }
    // The changes after it were merged too.
    QVERIFY(rig.entry(u"self:Kz"_s) == Json({{"done", true}}));
  }

  void malformedChangeUndoesTheWholeRound_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::newRow("no payload") << QByteArray(R"({"kind":"self"})");
    QTest::newRow("payload not an object") << QByteArray(R"({"kind":"video","payload":[1]})");
    QTest::newRow("answer without result")
        << QByteArray(R"({"kind":"answer","payload":{"attemptId":"A","questionId":"Q"}})");
    QTest::newRow("lesson id not text")
        << QByteArray(R"({"kind":"reading","revision":1,"payload":{"lessonId":3}})");
  }

  // A malformed change of a known kind stops the round, unlike an unknown kind, which is skipped.
  // Acknowledgements, changes and cursor share one transaction, so the store keeps its earlier
  // state and the next run sends the same events from cursor 5 again.
  void malformedChangeUndoesTheWholeRound() {
    QFETCH(QByteArray, change);
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(2));
    const Json cursor = {{"deviceId", "dev-1"}, {"cursor", 5}};
    rig.saveEntry(u"cursor"_s, cursor);
    rig.saveEntry(u"reading:L1"_s, {{"mine", true}});
    // This valid change comes before the malformed one, so its record has to be undone as well;
    // "mine" still being there at the end shows that it was.
    const Json good = {{"kind", "reading"}, {"revision", 3}, {"payload", {{"lessonId", "L1"}}}};
    rig.server->enqueue("POST", kSync,
                        ScriptedReply::ok(syncData({u"e1"_s, u"e2"_s}, 9, {good, parsed(change)})));

    QVERIFY_THROWS_EXCEPTION(FormatError, runTask(rig.repository->sync(rig.session())));

    QCOMPARE(queuedIds(rig), QStringList({u"e1"_s, u"e2"_s}));
    QVERIFY(rig.entry(u"reading:L1"_s) == Json({{"mine", true}}));
    QVERIFY(rig.entry(u"cursor"_s) == cursor);
  }

  // --- Shared runs ---

  void syncCallsMeanwhileShareOneRun_data() {
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
  }

  void syncCallsMeanwhileShareOneRun() {
    QFETCH(bool, succeeds);
    StudyRig rig;
    rig.server->enqueue("POST", kSync,
                        succeeds ? ScriptedReply::ok(syncData({}, 1))
                                 : ScriptedReply::failure(503, u"busy"_s, u"x"_s));
    // A second request would be answered successfully, so only the count of requests shows whether
    // the two calls shared one.
    rig.server->setDefault("POST", kSync, ScriptedReply::ok(syncData({}, 2)));

    // Both calls are made before the event loop runs. The first starts the run and waits for its
    // reply; the second finds that run in progress and waits for the same outcome.
    QCoro::Task<void> first = rig.repository->sync(rig.session());
    QCoro::Task<void> second = rig.repository->sync(rig.session());

    if (succeeds) {
      runTask(std::move(first));
      runTask(std::move(second));
    } else {
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(std::move(first)));
      // The failure goes to both callers: the one that joined the run must not take it for a
      // success.
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(std::move(second)));
    }
    QCOMPARE(rig.server->requests("POST", kSync).size(), 1);

    // The run has ended: the next call starts a new one.
    runTask(rig.repository->sync(rig.session()));
    QCOMPARE(rig.server->requests("POST", kSync).size(), 2);
  }

  void runOutlivingItsRepositoryKeepsItsEvents() {
    StudyRig rig;
    rig.saveEntry(u"outbox"_s, outboxOf(1));
    rig.server->enqueue("POST", kSync, ScriptedReply::ok(syncData({u"e1"_s}, 1)));
    // Destroys the repository while its own run is waiting for the reply, as can happen when a
    // session is closed during a synchronisation.
    connect(rig.server.get(), &ScriptedServer::requestReceived, this,
            [&rig] { rig.repository.reset(); });
    QCoro::Task<void> running = rig.repository->sync(rig.session());

    // The reply arrives after the repository has gone: the run stops there.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(std::move(running)));
    // The reply acknowledged e1, but nobody was left to apply it. The event stays queued and can
    // be sent again by a later run.
    QCOMPARE(queuedIds(rig), QStringList({u"e1"_s}));
  }
};

QTEST_GUILESS_MAIN(TestStudyRepositorySync)
#include "tst_study_repository_sync.moc"
