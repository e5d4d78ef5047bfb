// One running program per user, across real processes: this test starts
// itself as "--instance FOLDER", which claims the folder and prints
// "primary" (then "activated" for every later start that asked it to come to
// the front) or "secondary" and exits 0; or as "--hold FOLDER", which only
// takes the folder's lock, prints "held" and waits: a first start that has
// not begun to listen yet.

#include "linux/single_instance.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

using kivo::shell::SingleInstance;

namespace {

constexpr char kChildFlag[] = "--instance";
constexpr char kHoldFlag[] = "--hold";

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int runInstance(const QString& folder) {
  const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(folder);
  if (!instance) {
    say("secondary");
    return 0;
  }
  QObject::connect(instance.get(), &SingleInstance::activationRequested, [] { say("activated"); });
  say("primary");
  return QCoreApplication::exec();
}

int hold(const QString& folder) {
  QLockFile lock(SingleInstance::lockFile(folder));
  if (!lock.tryLock(0)) {
    return 1;
  }
  say("held");
  return QCoreApplication::exec();
}

std::unique_ptr<QProcess> start(const QString& folder, const char* flag = kChildFlag) {
  auto process = std::make_unique<QProcess>();
  process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag), folder});
  return process;
}

// Waits until the process has printed `line` `times` times; false after a
// minute without news.
bool said(QProcess& process, QByteArray& output, const QByteArray& line, int times = 1) {
  while (output.split('\n').count(line) < times) {
    if (!process.waitForReadyRead(60000)) {
      return false;
    }
    output += process.readAllStandardOutput();
  }
  return true;
}

}  // namespace

class TestSingleInstance : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void laterStartsBringTheFirstToTheFrontAndLeave() {
    QTemporaryDir folder;
    auto first = start(folder.path());
    QByteArray firstOut;
    QVERIFY(said(*first, firstOut, "primary"));

    for (int i = 0; i < 2; ++i) {
      auto second = start(folder.path());
      QVERIFY(second->waitForFinished(60000));
      QCOMPARE(second->exitStatus(), QProcess::NormalExit);
      QCOMPARE(second->exitCode(), 0);
      QCOMPARE(second->readAllStandardOutput(), QByteArray("secondary\n"));
    }
    QVERIFY(said(*first, firstOut, "activated", 2));
    first->kill();
    first->waitForFinished();
  }

  // Started at the same moment: one runs, every other one leaves with 0
  // after bringing it to the front.
  void startsAtOnceEndWithOneRunning() {
    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 4; ++i) {
      starts.push_back(start(folder.path()));
    }
    QProcess* primary = nullptr;
    QByteArray output;
    for (const auto& process : starts) {
      QByteArray first;
      while (!first.contains('\n')) {
        QVERIFY2(process->waitForReadyRead(60000), "a start said nothing");
        first += process->readAllStandardOutput();
      }
      if (first.startsWith("primary\n")) {
        QVERIFY2(primary == nullptr, "two instances run at once");
        primary = process.get();
        output = first;
      } else {
        QCOMPARE(first, QByteArray("secondary\n"));
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
      }
    }
    QVERIFY(primary != nullptr);
    QVERIFY(said(*primary, output, "activated", 3));
    primary->kill();
    primary->waitForFinished();
  }

  // The running one crashed: the next start takes over its stale lock.
  void aStartAfterACrashRuns() {
    QTemporaryDir folder;
    auto crashed = start(folder.path());
    QByteArray output;
    QVERIFY(said(*crashed, output, "primary"));
    crashed->kill();
    QVERIFY(crashed->waitForFinished());

    auto next = start(folder.path());
    QByteArray nextOut;
    QVERIFY(said(*next, nextOut, "primary"));
    auto third = start(folder.path());
    QVERIFY(third->waitForFinished(60000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(said(*next, nextOut, "activated"));
    next->kill();
    next->waitForFinished();
  }

  // The first start crashes while a later one is still trying to reach it:
  // the later one runs instead of leaving nothing running.
  void aStartWaitingForOneThatCrashesRuns() {
    QTemporaryDir folder;
    auto holder = start(folder.path(), kHoldFlag);
    QByteArray holderOut;
    QVERIFY(said(*holder, holderOut, "held"));
    auto waiting = start(folder.path());
    QVERIFY(waiting->waitForStarted());
    QTest::qWait(500);
    holder->kill();
    QVERIFY(holder->waitForFinished());

    QByteArray waitingOut;
    QVERIFY(said(*waiting, waitingOut, "primary"));
    auto later = start(folder.path());
    QVERIFY(later->waitForFinished(60000));
    QCOMPARE(later->readAllStandardOutput(), QByteArray("secondary\n"));
    QVERIFY(said(*waiting, waitingOut, "activated"));
    waiting->kill();
    waiting->waitForFinished();
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.value(1) == QString::fromLatin1(kChildFlag)) {
    return runInstance(args.value(2));
  }
  if (args.value(1) == QString::fromLatin1(kHoldFlag)) {
    return hold(args.value(2));
  }
  TestSingleInstance test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
