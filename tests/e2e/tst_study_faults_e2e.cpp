// A failing disk under the study store: a shim below SQLite fails the N-th
// write, sync or truncate of an event()+sync() cycle against the local
// school service, for every N the cycle reaches. After each fault the file
// must pass integrity_check, every event recorded must be either still
// queued or stored by the service (which stores an id once), the failure
// must be named for what it was, and the next cycle must deliver it all.

#include "data/study_file.h"
#include "domain/errors.h"
#include "study_device.h"
#include "support/fault_vfs.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>

#include <sqlite3.h>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Random version-4 ids that remembers the last one handed out.
class NotingUuidGenerator final : public UuidGenerator {
 public:
  QString generate() override {
    last = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return last;
  }
  QString last;
};

}  // namespace

class TestStudyFaults : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { FaultVfs::install(); }

  void cleanup() { FaultVfs::clear(); }

  void everyFaultOfACycleLeavesEachEventQueuedOrStoredOnce_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full from the N-th call on")
        << SQLITE_FULL << true << StudyRepository::kCacheFull;
    QTest::newRow("I/O error at the N-th call")
        << SQLITE_IOERR << false << StudyRepository::kRecordNotSaved;
  }

  void everyFaultOfACycleLeavesEachEventQueuedOrStoredOnce() {
    QFETCH(int, code);
    QFETCH(bool, lasting);
    QFETCH(QString, message);
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = studentSession(service, u"13800000301"_s);
    const QString lessonId = firstLessonId(service, session);
    QTemporaryDir root;
    NotingUuidGenerator ids;
    StudyDevice device(service.baseUrl(), root.path(), ids);
    const QString file = QDir(root.path()).filePath(u"study.sqlite"_s);

    QStringList recorded;
    QStringList failed;
    int position = 0;
    // One cycle: record an event, then synchronise (and join the run that
    // recording started). Failures are noted; synchronisation's are expected.
    auto cycle = [&] {
      const Json payload = videoPayload(lessonId, ++position);
      Json record = payload;
      record["revision"] = 0;
      try {
        runTask(
            device.repository.event(session, u"video"_s, payload, u"video:"_s + lessonId, record));
        recorded << ids.last;
      } catch (const SchoolException& failure) {
        failed << ids.last;
        QCOMPARE(failure.message(), message);
      }
      try {
        runTask(device.repository.sync(session));
      } catch (const std::exception&) {
      }
    };

    cycle();  // opens the file, makes the key and the cursor
    FaultVfs::count();
    cycle();
    const int callsPerCycle = FaultVfs::calls();
    QVERIFY(callsPerCycle > 3);

    for (int nth = 1; nth <= callsPerCycle; ++nth) {
      FaultVfs::failAt(nth, code, FaultVfs::kAll, lasting);
      cycle();
      QVERIFY2(FaultVfs::failures() > 0, qPrintable(u"no fault at call %1"_s.arg(nth)));
      FaultVfs::clear();

      QCOMPARE(std::get<QString>(StudyFile(file).query("PRAGMA integrity_check").value()), u"ok"_s);
      const QStringList queued = device.queued(session);
      const QStringList stored = service.storedEventIds(session.subjectId);
      QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
      QCOMPARE(QSet<QString>(queued.begin(), queued.end()).size(), queued.size());
      for (const QString& id : recorded) {
        QVERIFY2(queued.contains(id) || stored.contains(id),
                 qPrintable(u"call %1: event %2 was lost"_s.arg(nth).arg(id)));
      }

      // With the disk healthy again, the next cycle delivers everything.
      cycle();
      QVERIFY2(device.queued(session).isEmpty(), qPrintable(u"call %1"_s.arg(nth)));
    }

    const QStringList stored = service.storedEventIds(session.subjectId);
    for (const QString& id : recorded) {
      QVERIFY2(stored.contains(id), qPrintable(id));
    }
    // A commit whose last sync failed may still have reached the disk: such
    // an event was reported as not recorded, yet it is delivered, once.
    const int revived = static_cast<int>(std::count_if(
        failed.begin(), failed.end(), [&](const QString& id) { return stored.contains(id); }));
    QCOMPARE(service.student(session.subjectId)["events"].get<qsizetype>(), stored.size());
    QCOMPARE(stored.size(), recorded.size() + revived);
    qInfo(
        "%d faults injected (N = 1..%d); %lld events recorded, %lld refused by the store, "
        "%lld stored by the service, %d of the refused ones committed after all, 0 lost, "
        "0 stored twice",
        callsPerCycle, callsPerCycle, static_cast<long long>(recorded.size()),
        static_cast<long long>(failed.size()), static_cast<long long>(stored.size()), revived);
    QVERIFY(!failed.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestStudyFaults)
#include "tst_study_faults_e2e.moc"
