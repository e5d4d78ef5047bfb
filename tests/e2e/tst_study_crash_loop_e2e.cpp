// A device that keeps crashing: a child process records study events and
// synchronises them with the local school service while this test kills it
// (SIGKILL) at random moments and starts it again, over one store file. At
// the end one synchronisation runs and the service must hold every event
// the children recorded, each applied once, and nothing else.
//
// The child is this program started with
// "--crash-child ROOT BASE_URL SUBJECT_ID LESSON_ID" (the token comes in the
// environment). It prints "ready", then "issued <id>" for every id it makes,
// "recorded <id>" once an event is committed, "synced" after each run.
//
// Ten kills by default; KIVO_EXTENDED_TESTS=1 (scripts/test --extended)
// makes it a hundred.

#include "study_device.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>
#include <map>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

constexpr char kChildFlag[] = "--crash-child";
constexpr char kTokenVariable[] = "KIVO_TEST_SYNC_TOKEN";

void say(const QString& line) {
  std::fputs(qPrintable(line + u'\n'), stdout);
  std::fflush(stdout);
}

// Random ids, each told to the parent before it is used.
class TellingUuidGenerator final : public UuidGenerator {
 public:
  QString generate() override {
    last = QUuid::createUuid().toString(QUuid::WithoutBraces);
    say(u"issued "_s + last);
    return last;
  }
  QString last;
};

int runChild(const QStringList& args) {
  const QString root = args.value(2);
  const SchoolSession session{qEnvironmentVariable(kTokenVariable), SchoolRole::student,
                              args.value(4), std::nullopt};
  const QString lessonId = args.value(5);
  TellingUuidGenerator ids;
  StudyDevice device(args.value(3), root, ids);
  say(u"ready"_s);
  for (int position = 1;; ++position) {
    const Json payload = videoPayload(lessonId, position);
    Json record = payload;
    record["revision"] = 0;
    try {
      runTask(device.repository.event(session, u"video"_s, payload, u"video:"_s + lessonId, record));
      say(u"recorded "_s + ids.last);
      // Recording also starts a run in the background; every third event
      // waits for one to end.
      if (position % 3 == 0) {
        runTask(device.repository.sync(session));
        say(u"synced"_s);
      }
    } catch (const std::exception& failure) {
      say(u"failed "_s + QString::fromLocal8Bit(failure.what()));
    }
  }
}

// Whether a /sync request is at the service, not yet answered.
bool syncAtService(const DevService& service) {
  for (const DevJson& request : service.receivedRequests()) {
    if (request.value("apiPath", DevJson()) == "/sync" && request.value("status", DevJson()).is_null()) {
      return true;
    }
  }
  return false;
}

int killCount() { return qEnvironmentVariableIntValue("KIVO_EXTENDED_TESTS") != 0 ? 100 : 10; }

}  // namespace

class TestStudyCrashLoop : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void killedAgainAndAgainLosesNothingAndCountsNothingTwice() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = studentSession(service, u"13800000401"_s);
    const QString lessonId = firstLessonId(service, session);
    QTemporaryDir root;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("random seed %u", seed);

    QSet<QString> issued;
    QSet<QString> recorded;
    // Where the kills fell: a sync request at the service, else the child's
  // last line ("issued": inside event(), "recorded"/"synced": before or
  // after a round's request or its commit).
  std::map<QString, int> killedAfter;
    const int kills = killCount();
    for (int kill = 0; kill < kills; ++kill) {
      // Rounds that stay at the service for a while put some kills there.
      service.setLatency(static_cast<int>(random.bounded(200)), u"/sync"_s);
      service.clearReceivedRequests();
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QString::fromLatin1(kTokenVariable), session.token);
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::SeparateChannels);
      child.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kChildFlag), root.path(), service.baseUrl(), session.subjectId,
                   lessonId});
      QVERIFY(child.waitForStarted());
      QByteArray output;
      while (!output.contains("ready\n")) {
        QVERIFY2(child.waitForReadyRead(60000), "the child never became ready");
        output += child.readAllStandardOutput();
      }
      QTest::qWait(static_cast<int>(random.bounded(30, 700)));
      const bool atService = syncAtService(service);
      child.kill();
      QVERIFY(child.waitForFinished());
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
      output += child.readAllStandardOutput();

      QString last = u"ready"_s;
      for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u"issued "_s)) {
          issued.insert(line.mid(7));
        } else if (line.startsWith(u"recorded "_s)) {
          recorded.insert(line.mid(9));
        } else if (line.startsWith(u"failed "_s)) {
          QFAIL(qPrintable(u"the child failed: "_s + line));
        }
        if (line.size() == 36 + 7 || line.size() == 36 + 9 || line == u"synced"_s || line == u"ready"_s) {
          last = line.section(u' ', 0, 0);
        }
      }
      ++killedAfter[atService ? u"a /sync at the service"_s : last];
    }

    service.setLatency(0, u"/sync"_s);
    SystemUuidGenerator ids;
    StudyDevice device(service.baseUrl(), root.path(), ids);
    runTask(device.repository.sync(session));
    QVERIFY(device.queued(session).isEmpty());

    const QStringList storedList = service.storedEventIds(session.subjectId);
    const QSet<QString> stored(storedList.begin(), storedList.end());
    QCOMPARE(stored.size(), storedList.size());
    for (const QString& id : recorded) {
      QVERIFY2(stored.contains(id), qPrintable(u"recorded but lost: "_s + id));
    }
    for (const QString& id : stored) {
      QVERIFY2(issued.contains(id), qPrintable(u"stored but never made: "_s + id));
    }
    // Every stored video position was applied once: one change each.
    const Json student = service.student(session.subjectId);
    QCOMPARE(student["events"].get<qsizetype>(), stored.size());
    QCOMPARE(student["changes"].get<qsizetype>(), stored.size());
    QVERIFY(recorded.size() > kills);

    QString phases;
    for (const auto& [line, times] : killedAfter) {
      phases += u" %1 with %2,"_s.arg(times).arg(line);
    }
    qInfo("%d kills survived; %lld events recorded, %lld more committed unseen when killed, "
          "%lld stored by the service, each once; 0 lost; kills:%s",
          kills, static_cast<long long>(recorded.size()),
          static_cast<long long>(stored.size() - recorded.size()), static_cast<long long>(stored.size()),
          qPrintable(phases));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.value(1) == QString::fromLatin1(kChildFlag)) {
    return runChild(args);
  }
  TestStudyCrashLoop test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_study_crash_loop_e2e.moc"
