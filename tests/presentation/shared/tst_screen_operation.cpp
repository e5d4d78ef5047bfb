// The helper every screen runs its button operations through: the busy flag,
// what is shown for each kind of failure, and a screen that goes away while
// the operation waits.

#include "container/container_state.h"
#include "domain/errors.h"
#include "presentation/shared/screen_operation.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// A screen with a busy flag and a record of what it showed.
class Screen : public QObject {
 public:
  bool busy() const { return busy_; }
  // Every call is recorded, even one that repeats the current value, so the tests can check the
  // exact sequence and not just the final state.
  void setBusy(bool busy) {
    busy_ = busy;
    changes << busy;
  }
  // The show callback holds a plain this pointer. It must not be called once the Screen is
  // destroyed, which goneScreenIsNotTouched checks.
  ScreenOperation operation() {
    return ScreenOperation(this, &Screen::busy, &Screen::setBusy,
                           [this](const QString& text) { shown << text; });
  }
  // Set directly by busyScreenRunsNothing: going through setBusy() would add an entry to changes.
  bool busy_ = false;
  QList<bool> changes;
  QStringList shown;
};

// Selects how workEnding finishes: done returns normally, each other value throws a different
// exception type.
enum class Outcome { done, schoolFailure, otherRuntimeFailure, cancelled, programmingError };

// Waits at the gate first, so with a closed gate the outcome comes only after the test has looked
// at the waiting screen. The gate is held by pointer and must outlive the task.
QCoro::Task<void> workEnding(Gate* gate, Outcome outcome) {
  auto passing = gate->pass();
  co_await std::move(passing);
  switch (outcome) {
    case Outcome::done:
      co_return;
    case Outcome::schoolFailure:
      throw SchoolException(u"稍后再试"_s, 409, u"E"_s);
    case Outcome::otherRuntimeFailure:
      throw std::runtime_error("disk");
    case Outcome::cancelled:
      throw ComputationCancelled();
    case Outcome::programmingError:
      throw FormatError("reply without key");
  }
}

}  // namespace

// Makes the enum usable as a test data column. The macro specialises a template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)

class TstScreenOperation : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void outcomes_data() {
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("showProgrammingErrors");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("rethrown");
    QTest::newRow("done") << Outcome::done << false << QStringList() << true << false;
    QTest::newRow("school failure")
        << Outcome::schoolFailure << false << QStringList{u"稍后再试"_s} << false << false;
    QTest::newRow("other runtime failure")
        << Outcome::otherRuntimeFailure << false << QStringList{u"暂时无法完成，请稍后重试。"_s}
        << false << false;
    // Cancellation is swallowed quietly: no message and no exception, only a result that says the
    // work was not completed.
    QTest::newRow("container ended")
        << Outcome::cancelled << false << QStringList() << false << false;
    QTest::newRow("programming error")
        << Outcome::programmingError << false << QStringList() << false << true;
    // With showProgrammingErrors set, the general message is shown and the exception still reaches
    // the caller; in the row before, it only reaches the caller.
    QTest::newRow("programming error on a form")
        << Outcome::programmingError << true << QStringList{u"暂时无法完成，请稍后重试。"_s}
        << false << true;
  }
  void outcomes() {
    QFETCH(Outcome, outcome);
    QFETCH(bool, showProgrammingErrors);
    QFETCH(QStringList, shown);
    QFETCH(bool, completed);
    QFETCH(bool, rethrown);
    Screen screen;
    Gate gate;
    // Closed before the start, so the operation is still waiting when busy() is checked.
    gate.closed = true;
    ScreenOperation operation = screen.operation();
    operation.showProgrammingErrors = showProgrammingErrors;
    // The task starts running at the call and goes on until it first has to wait, so the flag is
    // already set before runTask() is reached.
    auto running = runScreenOperation(std::move(operation),
                                      [&gate, outcome] { return workEnding(&gate, outcome); });
    QVERIFY(screen.busy());
    gate.open();
    bool result = false;
    bool threw = false;
    try {
      result = runTask(std::move(running));
    } catch (const FormatError&) {
      threw = true;
    }
    QCOMPARE(threw, rethrown);
    // After an exception there is no return value, and result still holds its initial false.
    if (!rethrown) {
      QCOMPARE(result, completed);
    }
    QCOMPARE(screen.shown, shown);
    // The flag is cleared on every path, once.
    QCOMPARE(screen.changes, (QList<bool>{true, false}));
  }

  void busyScreenRunsNothing() {
    Screen screen;
    screen.busy_ = true;
    Gate gate;
    int runs = 0;
    const bool result = runTask(runScreenOperation(screen.operation(), [&gate, &runs] {
      ++runs;
      return workEnding(&gate, Outcome::done);
    }));
    // A refused start returns false, just as a failed operation does; the untouched run count and
    // flag record tell them apart.
    QVERIFY(!result);
    QCOMPARE(runs, 0);
    QVERIFY(screen.changes.isEmpty());
  }

  void goneScreenIsNotTouched() {
    auto screen = std::make_unique<Screen>();
    Gate gate;
    gate.closed = true;
    auto running = runScreenOperation(
        screen->operation(), [&gate] { return workEnding(&gate, Outcome::schoolFailure); });
    // Destroyed while the work waits at the gate. The work then fails with a message that would
    // normally be shown through the screen's callback.
    screen.reset();
    gate.open();
    // Under the sanitizers a touch of the destroyed screen would be reported.
    QVERIFY(!runTask(std::move(running)));
  }

  void successCanKeepTheFlag() {
    Screen screen;
    Gate gate;
    ScreenOperation operation = screen.operation();
    // Success leaves the flag set here, so the screen stays busy after the task has ended.
    operation.busyUntilClosed = true;
    QVERIFY(runTask(runScreenOperation(std::move(operation),
                                       [&gate] { return workEnding(&gate, Outcome::done); })));
    QVERIFY(screen.busy());
  }
};

QTEST_MAIN(TstScreenOperation)
#include "tst_screen_operation.moc"
