// Study events through the real study repository against the local school
// service over HTTPS: delivery after an outage, two installations of one
// student converging, and a process killed in the middle of a round.
//
// The killed process is this test program started again with
// "--sync-child ROOT BASE_URL SUBJECT_ID" (the token comes in the
// environment): it synchronises the store kept under ROOT, and is killed
// while the service holds its first round.

#include "data/kivo_api.h"
#include "data/school_repository.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "study_device.h"
#include "support/devservice_process.h"
#include "support/fakes.h"
#include "support/run_task.h"
#include "support/study_fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <map>
#include <memory>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Puts the program in child mode when it is the first argument. The arguments after it are read by
// position, so the list passed to child.start() and the reads in runSyncChild() have to change
// together.
constexpr char kChildFlag[] = "--sync-child";
// Set by the kill test for the child alone and read back in runSyncChild(). An unset variable
// reads as an empty token, not as an error.
constexpr char kTokenVariable[] = "KIVO_TEST_SYNC_TOKEN";

// One installation of the application: its own store file and keys under
// `root`, its own device id, real clocks and ids.
struct Installation {
  Installation(const QString& baseUrl, const QString& root)
      : api(&client, baseUrl, QSslCertificate::fromPath(DevService::caFile())),
        secrets(QDir(root).filePath(u"secrets.json"_s)),
        directories(root),
        store(secrets, wallClock, directories, random),
        repository(api, store, uuids, monotonicClock) {}

  // Reads one named entry of the session's subject straight from the store, bypassing the
  // repository, so the tests see what was kept and not what a call reported. An absent entry comes
  // back as an empty optional.
  std::optional<Json> entry(const SchoolSession& session, const QString& name) {
    return runTask(store.json(session.subjectId, name));
  }

  // An outbox that was never written counts as zero, so 0 alone does not prove a delivery; the
  // tests pair it with what the service received or stored.
  int queued(const SchoolSession& session) {
    const std::optional<Json> outbox = entry(session, u"outbox"_s);
    return outbox ? int(outbox->at("events").size()) : 0;
  }

  // Members are built in this order, whatever the constructor's list says, and destroyed in
  // reverse. Each one has to stay below those it is given: `client` before `api`, the secrets,
  // directories, clock and random source before `store`, and all of them before `repository`,
  // which is therefore destroyed first.
  QNetworkAccessManager client;
  KivoApi api;
  FileSecretStore secrets;
  FixedDirectories directories;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  SecureRandomSource random;
  SystemUuidGenerator uuids;
  StudyStore store;
  StudyRepository repository;
};

// Goes through the captcha and one-time code steps with a client and secret store that live only
// for this call. The returned session belongs to no installation, so one session can serve two of
// them or be handed to another process. It needs a reachable service, so call it before
// refuseConnections().
SchoolSession signIn(DevService& service, const QString& phone) {
  QNetworkAccessManager client;
  KivoApi api(&client, service.baseUrl(), QSslCertificate::fromPath(DevService::caFile()));
  MemorySecretStore secrets;
  RemoteSchoolRepository school(api, secrets, nullptr);
  const OtpCaptcha captcha = runTask(school.loadOtpCaptcha());
  const OtpChallenge challenge =
      runTask(school.requestOtp({captcha.id, service.captchaCode(captcha.id)}, phone));
  // value_or() evaluates its argument first, so the service is asked for the code even when the
  // challenge already carries it.
  const QString code = challenge.developmentCode.value_or(service.developmentCode(phone));
  return runTask(school.verifyOtp(challenge.challengeId, code));
}

// Takes the payload by value, so the caller's object keeps its shape: the event is passed without
// a revision while the local record gets one.
Json withRevision(Json payload, const Json& revision) {
  payload["revision"] = revision;
  return payload;
}

// All events write the same entry, `video:` plus the lesson id, so `count` events fill the queue
// but leave a single record holding the last position. With a count of 200 that is position 200,
// still at revision 0 until a synchronisation brings a newer one.
void recordVideoPositions(Installation& device, const SchoolSession& session,
                          const QString& lessonId, int count) {
  for (int position = 1; position <= count; ++position) {
    const Json payload = videoPayload(lessonId, position);
    runTask(device.repository.event(session, u"video"_s, payload, u"video:"_s + lessonId,
                                    withRevision(payload, 0)));
  }
}

// The /sync requests the service received: how often each event id came.
std::map<std::string, int> sentEventIds(const DevService& service) {
  std::map<std::string, int> sent;
  for (const Json& request : service.receivedRequests()) {
    // A request without an apiPath yields null here and does not match. The body is tested for
    // before it is indexed, because indexing a missing key of a const Json is not allowed.
    if (request.value("apiPath", Json()) == "/sync" && request.contains("body")) {
      for (const Json& event : request["body"]["events"]) {
        ++sent[event["id"].get<std::string>()];
      }
    }
  }
  return sent;
}

// Counts requests with or without a body, including one that the service has received but not yet
// answered; the kill test depends on the latter.
int syncRequests(const DevService& service) {
  int count = 0;
  for (const Json& request : service.receivedRequests()) {
    count += request.value("apiPath", Json()) == "/sync" ? 1 : 0;
  }
  return count;
}

// Lets the background synchronisations started by recording (refused
// connections) run out, then checks that one more fails too: no run is left.
void settleWhileRefused(Installation& device, const SchoolSession& session) {
  // Call this between refuseConnections() and acceptConnections(). Spinning the event loop lets
  // the background runs reach their failure; one still alive later could send events of its own
  // and upset the request counts. A failed check returns from this helper only, so the calling
  // test goes on, though it is marked as failed.
  spinEventLoop(200);
  QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(device.repository.sync(session)));
}

// Synchronises until the outbox is empty: an event recorded while a run was
// out waits for the next run.
bool deliverAll(Installation& device, const SchoolSession& session) {
  // Synchronises before looking at the queue, so even an empty outbox gets one run. The limit of
  // five turns a queue that never drains into a failed check instead of an endless loop; an
  // exception from a run passes to the caller.
  for (int run = 0; run < 5; ++run) {
    runTask(device.repository.sync(session));
    if (device.queued(session) == 0) {
      return true;
    }
  }
  return false;
}

// Polls `done` on the service for up to a minute.
template <typename Done>
bool waitFor(Done done) {
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (done()) {
      return true;
    }
    // Sleeping blocks this thread without running its event loop, so `done` has to ask for fresh
    // state on each call and cannot wait for a signal or reply handled here.
    QThread::msleep(50);
  }
  return false;
}

// Arguments 0 and 1 are the program and the flag, then come root, address and subject id. The
// session is put together from these values without signing in. Exit code 2 means that the
// synchronisation threw, 0 that it finished; the kill test expects neither.
int runSyncChild(const QStringList& args) {
  const QString root = args.value(2);
  const QString baseUrl = args.value(3);
  const SchoolSession session{qEnvironmentVariable(kTokenVariable), SchoolRole::student,
                              args.value(4), std::nullopt};
  Installation device(baseUrl, root);
  try {
    runTask(device.repository.sync(session), 120000);
  } catch (const std::exception&) {
    return 2;
  }
  return 0;
}

}  // namespace

class TestStudySyncEndToEnd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void eventsRecordedOfflineAreDeliveredOnce() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = signIn(service, u"13800000201"_s);
    const QString lessonId = firstLessonId(service, session);
    QTemporaryDir root;
    Installation device(service.baseUrl(), root.path());

    service.refuseConnections();
    // Recording also starts synchronisations, so the connections are refused first. All 200 events
    // are then still queued when delivery begins, which makes the number of requests predictable:
    // at 40 events a round, 200 / 40 = 5 rounds plus the closing one.
    recordVideoPositions(device, session, lessonId, 200);
    settleWhileRefused(device, session);
    QCOMPARE(device.queued(session), 200);
    // Emptied while connections are still refused, so the log covers the coming delivery from its
    // first request.
    service.clearReceivedRequests();
    service.acceptConnections();

    runTask(device.repository.sync(session));

    QCOMPARE(device.queued(session), 0);
    const std::map<std::string, int> sent = sentEventIds(service);
    // 200 distinct ids show that nothing was left out, and the loop below that nothing was sent
    // again.
    QCOMPARE(sent.size(), std::size_t{200});
    for (const auto& [id, times] : sent) {
      QVERIFY2(times == 1, id.c_str());
    }
    // Five full rounds, then one that finds the queue empty.
    QCOMPARE(syncRequests(service), 6);
    const Json student = service.student(session.subjectId);
    QCOMPARE(student["events"].get<int>(), 200);
    QCOMPARE(student["changes"].get<int>(), 200);
    // The device's own changes came back and set the service's revision.
    const std::optional<Json> video = device.entry(session, u"video:"_s + lessonId);
    QVERIFY(video);
    QCOMPARE(video->at("position").get<int>(), 200);
    QCOMPARE(video->at("revision").get<int>(), 200);
  }

  void twoInstallationsConverge() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = signIn(service, u"13800000202"_s);
    const QString lessonId = firstLessonId(service, session);
    QTemporaryDir rootA;
    QTemporaryDir rootB;
    Installation a(service.baseUrl(), rootA.path());
    Installation b(service.baseUrl(), rootB.path());
    const LessonBundle lesson = runTask(a.repository.bundle(session, lessonId));
    // The test moves the reading position from the first card to the last. With a single card both
    // ids would be the same and the move could not be seen.
    QVERIFY(lesson.knowledge.size() >= 2);
    QVERIFY(!lesson.warmup.empty());
    const QString firstCard = lesson.knowledge.front().id;
    const QString lastCard = lesson.knowledge.back().id;
    const QString question = lesson.warmup.front().id;
    // The start event, the answer event and the answer's entry name all carry this one id, which
    // ties the answer to its round.
    const QString attempt = a.uuids.generate();
    const std::string lessonText = toStdString(lessonId);

    const Json reading = {{"lessonId", lessonText},
                          {"position", 1},
                          {"knowledgeId", toStdString(firstCard)},
                          {"baseRevision", 0}};
    runTask(a.repository.event(session, u"reading"_s, reading, u"reading:"_s + lessonId,
                               withRevision(reading, 0)));
    runTask(a.repository.event(session, u"self"_s,
                               {{"lessonId", lessonText}, {"knowledgeId", toStdString(firstCard)}},
                               u"self:"_s + firstCard, {{"done", true}}));
    const Json start = {{"attemptId", toStdString(attempt)},
                        {"mode", "warmup"},
                        {"lessonId", lessonText},
                        {"questionIds", {toStdString(question)}}};
    runTask(a.repository.event(session, u"start"_s, start, u"round:warmup:"_s + lessonId, start));
    const QString answerName = u"answer:"_s + attempt + u':' + question;
    runTask(a.repository.event(session, u"answer"_s,
                               {{"attemptId", toStdString(attempt)},
                                {"questionId", toStdString(question)},
                                {"answer", "?"}},
                               answerName,
                               {{"text", "?"},
                                {"correct", false},
                                {"explanation", ""},
                                {"kivoValue", nullptr},
                                {"weakPoints", Json::array()}}));

    QVERIFY(deliverAll(a, session));
    // B has recorded nothing itself, so whatever it holds after this run came from the service.
    // A's queue has to be empty first, or B could miss an entry.
    runTask(b.repository.sync(session));

    const QStringList names{u"reading:"_s + lessonId, u"self:"_s + firstCard,
                            u"round:warmup:"_s + lessonId, answerName};
    for (const QString& name : names) {
      const std::optional<Json> onA = a.entry(session, name);
      const std::optional<Json> onB = b.entry(session, name);
      // Both entries must exist before they are compared, as two missing ones would otherwise
      // prove nothing. The whole JSON is compared, revision included.
      QVERIFY2(onA && onB && *onA == *onB,
               qPrintable(name + u": "_s + toQString(onA ? onA->dump() : "none") + u" / "_s +
                          toQString(onB ? onB->dump() : "none")));
    }
    QVERIFY(b.entry(session, answerName)->at("text") == "?");
    // Equality alone would also hold if both sides were wrong in the same way, so the expected
    // values are pinned too: one reading event on base 0 gives revision 1.
    QCOMPARE(b.entry(session, u"reading:"_s + lessonId)->at("revision").get<int>(), 1);

    // B moves on from the revision it holds; A follows.
    const Json moved = {{"lessonId", lessonText},
                        {"position", 2},
                        {"knowledgeId", toStdString(lastCard)},
                        {"baseRevision", 1}};
    // The event names revision 1 as its base and the local record keeps 1 until the service
    // answers; the checks below expect 2 on both installations.
    runTask(b.repository.event(session, u"reading"_s, moved, u"reading:"_s + lessonId,
                               withRevision(moved, 1)));
    QVERIFY(deliverAll(b, session));
    runTask(a.repository.sync(session));

    const std::optional<Json> readingA = a.entry(session, u"reading:"_s + lessonId);
    // Two empty optionals compare equal, hence the test of `readingA` first.
    QVERIFY(readingA && readingA == b.entry(session, u"reading:"_s + lessonId));
    QVERIFY(readingA->at("knowledgeId") == toStdString(lastCard));
    QCOMPARE(readingA->at("revision").get<int>(), 2);
    QVERIFY(a.entry(session, u"cursor"_s)->at("deviceId") !=
            b.entry(session, u"cursor"_s)->at("deviceId"));
    QCOMPARE(a.queued(session) + b.queued(session), 0);
  }

  void processKilledDuringARoundLosesNothing() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = signIn(service, u"13800000203"_s);
    const QString lessonId = firstLessonId(service, session);
    QTemporaryDir root;
    // More than one round of 40, so that some events are still unsent when the process dies: 100
    // splits into 40, 40 and 20.
    constexpr int kEvents = 100;
    {
      // The inner scope destroys this installation before the child opens the same root, so the
      // two never work on the store at once.
      Installation device(service.baseUrl(), root.path());
      service.refuseConnections();
      recordVideoPositions(device, session, lessonId, kEvents);
      settleWhileRefused(device, session);
    }
    service.clearReceivedRequests();
    service.acceptConnections();
    // The first round stays at the service long enough to kill the process.
    service.setLatency(3000, u"/sync"_s);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kTokenVariable), session.token);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(kChildFlag), root.path(), service.baseUrl(), session.subjectId});
    QVERIFY(child.waitForStarted());
    // The log was cleared, so a count of 1 is the child's first round. Its answer is held back for
    // 3000 ms and the poll repeats every 50 ms, which leaves time to kill the child before it
    // hears back.
    QVERIFY(waitFor([&] { return syncRequests(service) == 1; }));
    child.kill();
    QVERIFY(child.waitForFinished());
    // Confirms that the kill ended the child, and not an exit of its own with 0 or 2, which would
    // mean that it had not been interrupted.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The service still took the round's events; the process never learnt it.
    QVERIFY(waitFor([&] { return service.student(session.subjectId)["events"] == 40; }));
    // Lifted only after the held round has been stored, so that round cannot overlap with the
    // restarted installation's run.
    service.setLatency(0, u"/sync"_s);

    Installation restarted(service.baseUrl(), root.path());
    // Opening the same root finds the child's queue. All 100 are still there, including the 40 the
    // service already has, because events may leave the outbox only once an answer has arrived.
    QCOMPARE(restarted.queued(session), kEvents);
    runTask(restarted.repository.sync(session));

    QCOMPARE(restarted.queued(session), 0);
    const Json student = service.student(session.subjectId);
    // The restart sends all 100 again, so the service has received 40 + 100 = 140 events. A total
    // of 100 shows that the repeated ids were not stored a second time.
    QCOMPARE(student["events"].get<int>(), kEvents);
    QCOMPARE(student["changes"].get<int>(), kEvents);
    // The 40 events of the killed round were sent twice, all others once.
    const std::map<std::string, int> sent = sentEventIds(service);
    QCOMPARE(sent.size(), std::size_t{kEvents});
    int twice = 0;
    for (const auto& [id, times] : sent) {
      QVERIFY2(times <= 2, id.c_str());
      // The log spans both processes, as it was not cleared after the kill: 40 ids appear twice
      // and the other 60 once.
      twice += times == 2 ? 1 : 0;
    }
    QCOMPARE(twice, 40);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // The child is told apart before any test object exists, so it never runs the tests or starts a
  // service. The application object comes first because both branches need its event loop. With no
  // arguments, value(1) is an empty string and the tests run.
  if (args.value(1) == QString::fromLatin1(kChildFlag)) {
    return runSyncChild(args);
  }
  TestStudySyncEndToEnd test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_study_sync_e2e.moc"
