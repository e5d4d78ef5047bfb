/*
 * Checks that runTask sees a coroutine suspended on a timer through to its result or its
 * exception, and throws when its limit passes first.
 */
#include "support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <stdexcept>

using kivo::test::runTask;

namespace {

QCoro::Task<int> delayedValue(int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(5);
  // QCoro tasks start eagerly, so without this suspension the task would already be finished when
  // runTask received it.
  co_await timer;
  co_return value;
}

QCoro::Task<void> delayedFailure() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(5);
  co_await timer;
  throw std::runtime_error("boom");
}

QCoro::Task<void> never() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(60000);
  co_await timer;
}

}  // namespace

class TestRunTask : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void returnsValueAfterSuspension() { QCOMPARE(runTask(delayedValue(7)), 7); }

  void rethrowsFailure() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(delayedFailure()));
  }

  // The task's timer needs 60 seconds, so the exception comes from runTask giving up, not from the
  // task.
  void givesUpOnAHungTask() { QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(never(), 20)); }
};

QTEST_GUILESS_MAIN(TestRunTask)
#include "tst_run_task.moc"
