// A process killed in the middle of a store transaction must leave the file
// as it was at the last commit. The test runs its own binary as the child.

#include "data/study_file.h"
#include "data/study_store.h"
#include "support/fakes.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

using kivo::StudyStore;
using kivo::test::runTask;

namespace {

// main takes the child's path only when this is the first of exactly three arguments; other
// command lines go to Qt Test.
const char kChildFlag[] = "--killed-in-transaction";
const QString kOwner = QStringLiteral("s-1001");
// The key for kOwner sits under this name in the secret store. The parent reads it from there and
// the child puts it back into its own, empty store, so both open the file with the same key.
const QString kKeyEntry = QStringLiteral("study.key.s-1001");
// Large enough to overflow SQLite's page cache, so the unfinished
// transaction really reaches the file before the kill.
constexpr qsizetype kLargeEntry = 12 * 1024 * 1024;

class FixedDirectories final : public kivo::Directories {
 public:
  explicit FixedDirectories(QString support) : support_(std::move(support)) {}
  QString applicationSupport() const override { return support_; }
  QString temporary() const override { return QDir::tempPath(); }

 private:
  QString support_;
};

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> rewriteAndWait(StudyStore::Scope& scope,
                                 std::shared_ptr<kivo::test::ManualGate> never) {
  auto queueing = scope.put(kOwner, QStringLiteral("outbox"), "queue v2");
  co_await std::move(queueing);
  auto carding = scope.put(kOwner, QStringLiteral("reading:L1"), "card 2");
  co_await std::move(carding);
  // This entry is new, while the two before it overwrite committed ones, so the parent can look
  // for both kinds of leftover: a changed value and an added entry.
  auto caching = scope.put(kOwner, QStringLiteral("media:L1"), QByteArray(kLargeEntry, 'm'));
  co_await std::move(caching);
  std::fputs("in transaction\n", stdout);
  // stdout is a pipe here and so fully buffered: without the flush the line would stay in this
  // process while it waits, and the parent would time out.
  std::fflush(stdout);
  kivo::test::ManualGate& closed = *never;
  // Nothing opens this gate, so the transaction neither commits nor rolls back before the kill.
  co_await closed;
}

// The child: rewrites the entries inside a transaction, tells the parent,
// and waits there until it is killed.
int runChild(const QString& support, const QString& key) {
  kivo::test::MemorySecretStore secrets;
  secrets.values().insert(kKeyEntry, key);
  kivo::SystemWallClock clock;
  FixedDirectories directories(support);
  kivo::SecureRandomSource random;
  StudyStore store(secrets, clock, directories, random);
  const auto never = std::make_shared<kivo::test::ManualGate>();
  try {
    runTask(store.transaction(
        kOwner, [never](StudyStore::Scope& scope) { return rewriteAndWait(scope, never); }));
  } catch (const std::exception&) {
  }
  // Getting here, by return or by exception, means a normal exit, which the parent's CrashExit
  // check rejects.
  return 3;  // not killed in time
}

}  // namespace

class TestStudyStoreCrash : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void killedTransactionLeavesTheLastCommit() {
    kivo::test::MemorySecretStore secrets;
    kivo::test::FakeClock clock;
    kivo::test::TempDirectories directories;
    kivo::SecureRandomSource random;
    const QString path =
        QDir(directories.applicationSupport()).filePath(QStringLiteral("study.sqlite"));
    {
      StudyStore store(secrets, clock, directories, random);
      runTask(store.put(kOwner, QStringLiteral("outbox"), "queue v1"));
      runTask(store.put(kOwner, QStringLiteral("reading:L1"), "card 1"));
      // Closed before the child starts, so the two values above are the last commit and this
      // process no longer has the store open.
      store.close();
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildFlag), directories.applicationSupport(),
                 secrets.values().value(kKeyEntry)});
    QVERIFY(child.waitForStarted());
    // Output can arrive in pieces, so this waits for a whole line. A child that exits early also
    // ends the wait with false.
    while (!child.canReadLine()) {
      QVERIFY2(child.waitForReadyRead(60000), "the child never reached its transaction");
    }
    QCOMPARE(child.readLine(), QByteArray("in transaction\n"));
    // Without this check the test could pass with the changes still held only in the child's
    // memory.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);  // it did write
    // kill() gives the child no chance to run destructors or roll back.
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(std::get<QString>(kivo::test::StudyFile(path).query("PRAGMA integrity_check").value()),
             QStringLiteral("ok"));
    StudyStore store(secrets, clock, directories, random);
    QCOMPARE(runTask(store.get(kOwner, QStringLiteral("outbox"))).value_or("<none>"),
             QByteArray("queue v1"));
    QCOMPARE(runTask(store.get(kOwner, QStringLiteral("reading:L1"))).value_or("<none>"),
             QByteArray("card 1"));
    QVERIFY(!runTask(store.get(kOwner, QStringLiteral("media:L1"))));
    // And it takes new writes.
    runTask(store.put(kOwner, QStringLiteral("outbox"), "queue v3"));
    QCOMPARE(runTask(store.get(kOwner, QStringLiteral("outbox"))).value_or("<none>"),
             QByteArray("queue v3"));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Checked before qExec, which would reject the unknown flag.
  if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]));
  }
  TestStudyStoreCrash test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_study_store_crash.moc"
