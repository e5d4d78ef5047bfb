/*
 * Checks how the service container computes, shares, retries, refreshes and discards values, by
 * watching providers whose computations the tests control. A script numbers its runs, can hold
 * them until released and decides their result; small coroutines turn scripts into providers,
 * alone or on top of another provider. Results encode the run numbers, so a value such as 203
 * tells which runs it was made from. Retry delays pass only when a test advances the manual clock.
 * A fresh clock and container surround every test.
 */
#include "container/service_container.h"

#include "domain/errors.h"
#include "support/manual_clock.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using kivo::AsyncController;
using kivo::AsyncFamily;
using kivo::AsyncProvider;
using kivo::ControllerProvider;
using kivo::InstanceProvider;
using kivo::Lifetime;
using kivo::LoadCause;
using kivo::Ref;
using kivo::ServiceContainer;
using kivo::test::ManualClock;

namespace {

// Drives a test accessor: counts its runs, and decides run by run when it
// finishes (held runs wait for release) and with what.
struct Script {
  int starts = 0;  // computations begun by accessors that use the script for a part
  // Also the number of the newest run, counting from 1.
  int runs = 0;
  // Looked at when a run reaches its wait. Clearing it later does not free runs already held.
  bool holdRuns = false;
  // By default a run answers its own number, so the value shows which run produced it. A function
  // that throws makes the run fail.
  std::function<int(int run)> result = [](int run) { return run; };
  // Suspended runs by number, so a test can finish them in any order.
  std::map<int, std::coroutine_handle<>> held;

  void release(int run) {
    // Throws std::out_of_range when that run is not held, for example because it never started.
    const auto handle = held.at(run);
    // Removed before resuming, since the resumed code may go on to start and hold another run in
    // this same map, and a handle must not be resumed twice at one suspension.
    held.erase(run);
    handle.resume();
  }
};

// The awaitable behind a held run. When runs are not held it never suspends, so the computation
// goes straight on; many tests rely on this to find a value as soon as watch returns. The plain
// pointer is valid because the awaiting coroutine's frame owns a share of the script.
struct HoldRun {
  Script* script;
  int run;
  bool await_ready() const { return !script->holdRuns; }
  void await_suspend(std::coroutine_handle<> handle) { script->held[run] = handle; }
  void await_resume() const {}
};

QCoro::Task<int> runScript(std::shared_ptr<Script> script) {
  // Taken before the wait, so numbers follow the order in which runs start, not the order in which
  // they finish.
  const int run = ++script->runs;
  HoldRun holding{script.get(), run};
  co_await holding;
  // The result function is looked up after the wait, so it may still be replaced while the run is
  // held.
  co_return script->result(run);
}

AsyncProvider<int> scripted(std::shared_ptr<Script> script, Lifetime lifetime) {
  return AsyncProvider<int>(lifetime, [script](Ref) { return runScript(script); });
}

// 100 × the source's value + its own scripted result.
QCoro::Task<int> derivedRun(Ref ref, AsyncProvider<int> source, std::shared_ptr<Script> script) {
  // Counted before the wait for the source, whereas runs goes up only after the source has a
  // value. The two differ while the source is loading or when it fails.
  ++script->starts;
  auto watching = ref.watch(source);
  // A failure of the source is thrown here and becomes this computation's failure, without a run
  // of its own script.
  const int base = co_await watching;
  auto running = runScript(script);
  const int own = co_await std::move(running);
  // With the source at its run 1 and the own script at its run 1 this is 101; after a second run
  // of the source and a third of its own it is 203.
  co_return 100 * base + own;
}

AsyncProvider<int> derived(AsyncProvider<int> source, std::shared_ptr<Script> script,
                           Lifetime lifetime = Lifetime::DiscardedWhenUnwatched) {
  return AsyncProvider<int>(
      lifetime, [source, script](Ref ref) { return derivedRun(std::move(ref), source, script); });
}

// A controller whose build is a scripted run and whose value a test can also set from outside. Its
// script is shared, so builds are counted and held like any other run.
class NumberController : public AsyncController<int> {
 public:
  explicit NumberController(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  void set(int value) { setValue(value); }

 protected:
  QCoro::Task<int> build(Ref) override { return runScript(script_); }

 private:
  std::shared_ptr<Script> script_;
};

// The factory may be called later than this function returns, so it owns a share of the script.
ControllerProvider<NumberController> numberController(std::shared_ptr<Script> script) {
  return ControllerProvider<NumberController>(
      Lifetime::Kept, [script] { return std::make_shared<NumberController>(script); });
}

// Tells whether the stored exception is an E or derived from it. The pointer must not be null,
// because std::rethrow_exception requires an exception to throw.
template <typename E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Builds a result function that fails on each run. The thrower has to throw: if it returned, the
// run would succeed with 0. The return is there because the lambda must answer an int.
std::function<int(int)> alwaysThrow(std::function<void()> thrower) {
  return [thrower](int) -> int {
    thrower();
    return 0;
  };
}

// Doubles from 200 ms up to a cap of 6400 ms, ten delays in all. With the first attempt that makes
// 11 runs. The delays add up to 38.2 seconds, so advancing the clock by one minute uses up all of
// them.
const std::vector<std::chrono::milliseconds> kRetryDelays{200ms,  400ms,  800ms,  1600ms, 3200ms,
                                                          6400ms, 6400ms, 6400ms, 6400ms, 6400ms};

// Computations of the tests below, as named coroutines taking values.

QCoro::Task<int*> ready(int* instance) { co_return instance; }

QCoro::Task<int> tenTimes(int param) { co_return param * 10; }

// Passes on the target's value unchanged; it serves to link two providers into a cycle.
QCoro::Task<int> watched(Ref ref, AsyncProvider<int> target) {
  auto watching = ref.watch(target);
  co_return co_await watching;
}

QCoro::Task<int> sessionAndSide(Ref ref, ControllerProvider<NumberController> session,
                                AsyncProvider<int> side, std::shared_ptr<Script> script) {
  auto watchingSession = ref.watch(session);
  const int sessionValue = co_await watchingSession;
  // Reached only after the session has a value, so on a recomputation there is a stretch in which
  // the new computation has not yet watched the side value.
  auto watchingSide = ref.watch(side);
  const int sideValue = co_await watchingSide;
  auto running = runScript(script);
  const int own = co_await std::move(running);
  // One decimal place for each part: session 5, side 1 and own run 2 give 512.
  co_return 100 * sessionValue + 10 * sideValue + own;
}

// Uses its Ref after waiting, when the entry may be gone.
QCoro::Task<int> watchAfterWaiting(Ref ref, std::shared_ptr<Script> script,
                                   InstanceProvider<int> service) {
  auto running = runScript(script);
  const int run = co_await std::move(running);
  // Fails to matter to a discarded entry only if the Ref copes with being used late. For a live
  // entry, run 2 with a service of 1 gives 3.
  co_return run + *ref.watch(service);
}

}  // namespace

// Qt Test calls init and cleanup around each test function, and around each row of the data-driven
// ones, so no entry, timer or count carries over.
class TestServiceContainer : public QObject {
  Q_OBJECT

 private:
  // Shared with the container, which sets its retry timers on it; the tests read and advance the
  // same clock.
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<ServiceContainer> container_;

 private Q_SLOTS:
  void init() {
    clock_ = std::make_shared<ManualClock>();
    container_ = std::make_unique<ServiceContainer>(clock_);
  }

  void cleanup() {
    // The container goes first, and the events still posted are then delivered here rather than in
    // the middle of the next test.
    container_.reset();
    QCoreApplication::sendPostedEvents();
  }

  void singleInstanceIsCreatedOnceAndShared() {
    int creations = 0;
    bool failNext = true;
    const InstanceProvider<int> base([&](Ref) {
      ++creations;
      // Only the first creation fails, and it is counted before it throws.
      if (std::exchange(failNext, false)) {
        throw std::runtime_error("store locked");
      }
      return std::make_shared<int>(7);
    });
    // Its value is the shared pointer it got from the base, so the comparison below is of object
    // identity, not of equal numbers.
    const InstanceProvider<std::shared_ptr<int>> user(
        [base](Ref ref) { return std::make_shared<std::shared_ptr<int>>(ref.watch(base)); });
    const AsyncProvider<int*> asyncUser(Lifetime::DiscardedWhenUnwatched,
                                        [base](Ref ref) { return ready(ref.watch(base).get()); });

    // A failed creation is not kept: the next read calls the factory again and succeeds.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, container_->read(base));
    const auto first = container_->read(base);
    QCOMPARE(*first, 7);
    QCOMPARE(container_->read(base), first);
    QCOMPARE(*container_->read(user), first);
    const auto watch = container_->watch(asyncUser);
    QCOMPARE(watch.state().value, std::optional<int*>(first.get()));
    // One failed and one successful creation; the second read, the instance user and the
    // asynchronous user added none.
    QCOMPARE(creations, 2);
  }

  void asyncValueSettles_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("value") << false;
    QTest::newRow("program fault") << true;
  }

  void asyncValueSettles() {
    QFETCH(bool, fails);
    auto script = std::make_shared<Script>();
    // Holding the run makes the loading state visible before the result.
    script->holdRuns = true;
    if (fails) {
      // This error type is not retried, so a single release settles the state in both rows.
      script->result = alwaysThrow([] { throw kivo::FormatError("no key \"nodes\""); });
    }
    int changes = 0;
    const auto watch =
        container_->watch(scripted(script, Lifetime::DiscardedWhenUnwatched), [&] { ++changes; });
    QVERIFY(watch.state().loading);
    QCOMPARE(watch.state().cause, LoadCause::First);
    QVERIFY(watch.state().showsLoading());

    script->release(1);
    const auto& state = watch.state();
    // Only the settling is reported. The loading state was there when watch returned and did not
    // count as a change.
    QCOMPARE(changes, 1);
    QVERIFY(!state.loading);
    QCOMPARE(state.hasValue(), !fails);
    QCOMPARE(state.hasError(), fails);
    if (fails) {
      QVERIFY(holds<kivo::FormatError>(state.error));
      // No retry is waiting on the clock.
      QCOMPARE(clock_->pendingCount(), 0);
    } else {
      QCOMPARE(*state.value, 1);
    }
  }

  void discardedWhenUnwatched_data() {
    QTest::addColumn<Lifetime>("lifetime");
    QTest::addColumn<int>("runsAfterWatchingAgain");
    QTest::newRow("kept") << Lifetime::Kept << 1;
    QTest::newRow("discarded when unwatched") << Lifetime::DiscardedWhenUnwatched << 2;
  }

  void discardedWhenUnwatched() {
    QFETCH(Lifetime, lifetime);
    QFETCH(int, runsAfterWatchingAgain);
    auto script = std::make_shared<Script>();
    const auto provider = scripted(script, lifetime);

    auto watch = container_->watch(provider);
    QCOMPARE(watch.state().value, std::optional<int>(1));
    watch.reset();
    // Reading looks at the entry without starting a computation. Otherwise the discarded row would
    // count three runs below instead of two.
    QCOMPARE(container_->read(provider).hasValue(), lifetime == Lifetime::Kept);

    watch = container_->watch(provider);
    QCOMPARE(script->runs, runsAfterWatchingAgain);
    // The value equals the run count: the kept entry still has run 1, the discarded one was
    // computed again as run 2.
    QCOMPARE(watch.state().value, std::optional<int>(runsAfterWatchingAgain));
  }

  void dependencyGoesWithItsLastWatcher() {
    auto sourceScript = std::make_shared<Script>();
    auto ownScript = std::make_shared<Script>();
    const auto source = scripted(sourceScript, Lifetime::DiscardedWhenUnwatched);
    const auto top = derived(source, ownScript);

    auto watch = container_->watch(top);
    QCOMPARE(watch.state().value, std::optional<int>(101));
    watch.reset();
    // Nothing but the derived entry watched the source, so the source was discarded along with it.
    QVERIFY(!container_->read(source).hasValue());

    watch = container_->watch(top);
    QCOMPARE(sourceScript->runs, 2);
    // Both parts ran again: 100 × 2 + 2. A source that had survived would give 102.
    QCOMPARE(watch.state().value, std::optional<int>(202));
  }

  void refreshKeepsResultReloadShowsLoading() {
    auto sourceScript = std::make_shared<Script>();
    auto ownScript = std::make_shared<Script>();
    // Only the derived computation is held. The source finishes at once, so each state seen below
    // belongs to the derived entry.
    ownScript->holdRuns = true;
    const auto source = scripted(sourceScript, Lifetime::Kept);
    const auto top = derived(source, ownScript);
    const auto watch = container_->watch(top);
    ownScript->release(1);
    QCOMPARE(watch.state().value, std::optional<int>(101));

    // Invalidating the entry itself is a refresh: the old result stays on show and the source is
    // not run again, hence 102 afterwards.
    container_->invalidate(top);
    QCOMPARE(ownScript->runs, 2);
    QVERIFY(watch.state().isRefreshing());
    QVERIFY(!watch.state().showsLoading());
    QCOMPARE(watch.state().value, std::optional<int>(101));
    ownScript->release(2);
    QCOMPARE(watch.state().value, std::optional<int>(102));

    // Here the cause is a changed dependency, which counts as a reload: loading is shown, though
    // the old value can still be read. The source's run 2 and the own run 3 give 203.
    container_->invalidate(source);
    QCOMPARE(ownScript->runs, 3);
    QVERIFY(watch.state().isReloading());
    QVERIFY(watch.state().showsLoading());
    QCOMPARE(watch.state().value, std::optional<int>(102));
    ownScript->release(3);
    QCOMPARE(watch.state().value, std::optional<int>(203));
    QVERIFY(!watch.state().loading);
  }

  void newValueOfControllerRecomputesWatchers() {
    auto sessionScript = std::make_shared<Script>();
    auto sideScript = std::make_shared<Script>();
    auto ownScript = std::make_shared<Script>();
    const auto session = numberController(sessionScript);
    const auto side = scripted(sideScript, Lifetime::DiscardedWhenUnwatched);
    // Watches the session and a discarded-when-unwatched side value.
    const AsyncProvider<int> top(Lifetime::DiscardedWhenUnwatched, [=](Ref ref) {
      return sessionAndSide(std::move(ref), session, side, ownScript);
    });

    int changes = 0;
    const auto watch = container_->watch(top, [&] { ++changes; });
    // Session run 1, side run 1 and own run 1: 100 + 10 + 1.
    QCOMPARE(watch.state().value, std::optional<int>(111));

    container_->controller(session)->set(5);
    // The set value 5 replaces the session's 1, the side value is reused and the own script is at
    // run 2: 500 + 10 + 2.
    QCOMPARE(watch.state().value, std::optional<int>(512));
    QCOMPARE(changes, 2);  // loading, then the new value
    // The side value stayed watched across the recomputation.
    QCOMPARE(sideScript->runs, 1);
    // Setting a value does not build the controller again.
    QCOMPARE(sessionScript->runs, 1);
  }

  void twoWatchersShareOneComputation() {
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    auto ownScript = std::make_shared<Script>();
    const auto source = scripted(script, Lifetime::DiscardedWhenUnwatched);
    const auto top = derived(source, ownScript);
    int changesA = 0;
    int changesB = 0;
    const auto a = container_->watch(source, [&] { ++changesA; });
    const auto b = container_->watch(source, [&] { ++changesB; });
    // The third watcher reaches the source through another entry and is already waiting when the
    // result comes.
    const auto c = container_->watch(top);

    script->release(1);
    QCOMPARE(script->runs, 1);
    QCOMPARE(changesA, 1);
    QCOMPARE(changesB, 1);
    QCOMPARE(b.state().value, std::optional<int>(1));
    // The waiting computation was continued, not begun again, when the source got its value.
    QCOMPARE(ownScript->starts, 1);
    QCOMPARE(c.state().value, std::optional<int>(101));
  }

  void retryDelaysDoubleUpToTheCapThenFailureStands() {
    auto script = std::make_shared<Script>();
    script->result = alwaysThrow(
        [] { throw kivo::SchoolException(QStringLiteral("服务暂时不可用，请稍后重试。"), 500); });
    const auto watch = container_->watch(scripted(script, Lifetime::Kept));

    for (std::size_t retry = 0; retry < kRetryDelays.size(); ++retry) {
      const int runsBefore = script->runs;
      QVERIFY(watch.state().isRetrying());
      QVERIFY(watch.state().hasError());
      // One pass per retry: the expected delay is pending, nothing runs one millisecond before it
      // ends, and exactly one run comes when it does. The failure stays visible throughout.
      QCOMPARE(clock_->nextIn(), std::optional(kRetryDelays[retry]));
      clock_->advance(kRetryDelays[retry] - 1ms);
      QCOMPARE(script->runs, runsBefore);
      clock_->advance(1ms);
      QCOMPARE(script->runs, runsBefore + 1);
    }
    // The first attempt and ten retries.
    QCOMPARE(script->runs, 11);
    QVERIFY(!watch.state().loading);
    QVERIFY(holds<kivo::SchoolException>(watch.state().error));
    // After the last retry the error stands and no further timer is set.
    QCOMPARE(clock_->pendingCount(), 0);
  }

  void whichFailuresAreRetried_data() {
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<bool>("retried");
    QTest::newRow("runtime_error")
        << std::function<void()>([] { throw std::runtime_error("disk"); }) << true;
    QTest::newRow("SchoolException")
        << std::function<void()>([] { throw kivo::SchoolException(QStringLiteral("连接超时")); })
        << true;
    // Logic errors and malformed data count as program faults, which a repeat would not cure, so
    // they settle at once.
    QTest::newRow("logic_error") << std::function<void()>([] { throw std::logic_error("bug"); })
                                 << false;
    QTest::newRow("FormatError") << std::function<void()>([] { throw kivo::FormatError("shape"); })
                                 << false;
  }

  void whichFailuresAreRetried() {
    QFETCH(std::function<void()>, thrower);
    QFETCH(bool, retried);
    auto script = std::make_shared<Script>();
    script->result = alwaysThrow(thrower);
    const auto watch = container_->watch(scripted(script, Lifetime::DiscardedWhenUnwatched));

    QCOMPARE(watch.state().isRetrying(), retried);
    QCOMPARE(clock_->pendingCount(), retried ? 1 : 0);
    QVERIFY(watch.state().hasError());
    // Longer than all ten delays together. The timers set during the advance fire within it too,
    // so the retried rows reach 11 runs in this one step.
    clock_->advance(1min);
    QCOMPARE(script->runs, retried ? 11 : 1);
  }

  void failurePassedOnIsNotRetried() {
    auto sourceScript = std::make_shared<Script>();
    sourceScript->result =
        alwaysThrow([] { throw kivo::SchoolException(QStringLiteral("无法连接")); });
    auto ownScript = std::make_shared<Script>();
    const auto source = scripted(sourceScript, Lifetime::Kept);
    const auto top = derived(source, ownScript);
    const auto watch = container_->watch(top);

    // The watcher waits while its source retries.
    clock_->advance(6399ms);
    QVERIFY(watch.state().loading);
    QCOMPARE(watch.state().cause, LoadCause::First);
    clock_->advance(1min);
    QCOMPARE(sourceScript->runs, 11);
    QVERIFY(!watch.state().loading);
    QVERIFY(holds<kivo::SchoolException>(watch.state().error));
    // The watcher sets no timer for a failure its source has already retried in full.
    QCOMPARE(clock_->pendingCount(), 0);

    // A later value of the source recomputes the watcher.
    sourceScript->result = [](int run) { return run; };
    container_->invalidate(source);
    // The source is at run 12, while the own script runs for the first time, because every earlier
    // attempt ended at the failed source: 100 × 12 + 1.
    QCOMPARE(watch.state().value, std::optional<int>(1201));
  }

  void successEndsRetrying() {
    auto script = std::make_shared<Script>();
    script->result = [](int run) {
      if (run < 3) {
        throw std::runtime_error("offline");
      }
      return run;
    };
    const auto provider = scripted(script, Lifetime::Kept);
    const auto watch = container_->watch(provider);
    // Runs 1 and 2 fail and the retries after 200 ms and 400 ms are runs 2 and 3, so this brings
    // the first success.
    clock_->advance(200ms + 400ms);
    QCOMPARE(watch.state().value, std::optional<int>(3));
    QVERIFY(!watch.state().hasError());
    QCOMPARE(clock_->pendingCount(), 0);

    // A later failure starts counting afresh.
    script->result = alwaysThrow([] { throw std::runtime_error("offline"); });
    container_->invalidate(provider);
    // Without a fresh count the next delay would be 800 ms.
    QCOMPARE(clock_->nextIn(), std::optional(200ms));
  }

  void invalidateDuringPendingRetry() {
    auto script = std::make_shared<Script>();
    script->result = [](int run) {
      if (run < 5) {
        throw std::runtime_error("offline");
      }
      return run;
    };
    const auto provider = scripted(script, Lifetime::Kept);
    const auto watch = container_->watch(provider);
    clock_->advance(200ms + 400ms);
    // Three runs have failed, so the third delay is pending.
    QCOMPARE(clock_->nextIn(), std::optional(800ms));

    container_->invalidate(provider);
    // Invalidating runs the computation at once instead of waiting out the delay. Run 4 fails as
    // well.
    QCOMPARE(script->runs, 4);
    // The 800 ms timer was replaced, not joined, by the new one, and the delays start again from
    // 200 ms.
    QCOMPARE(clock_->pendingCount(), 1);
    QCOMPARE(clock_->nextIn(), std::optional(200ms));
    clock_->advance(200ms);
    QCOMPARE(watch.state().value, std::optional<int>(5));
    clock_->advance(1min);
    // Had the old timer survived, the long advance would have caused a sixth run.
    QCOMPARE(script->runs, 5);
  }

  void refreshOfFailureKeepsItShown() {
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    script->result = [](int run) {
      if (run == 1) {
        // Not a retried error, so the only further run is the one the test asks for.
        throw kivo::FormatError("shape");
      }
      return run;
    };
    const auto provider = scripted(script, Lifetime::Kept);
    const auto watch = container_->watch(provider);
    script->release(1);
    QVERIFY(watch.state().hasError());

    container_->invalidate(provider);
    QVERIFY(watch.state().isRefreshing());
    // The old failure stays readable until run 2 settles and replaces it.
    QVERIFY(watch.state().hasError());
    script->release(2);
    QCOMPARE(watch.state().value, std::optional<int>(2));
    QVERIFY(!watch.state().hasError());
  }

  void lateResultOfDiscardedEntryIsIgnored() {
    int creations = 0;
    const InstanceProvider<int> service([&](Ref) {
      ++creations;
      return std::make_shared<int>(1);
    });
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    // Uses its Ref after waiting, when the entry may be gone.
    const AsyncProvider<int> late(Lifetime::DiscardedWhenUnwatched, [=](Ref ref) {
      return watchAfterWaiting(std::move(ref), script, service);
    });

    int changes = 0;
    auto watch = container_->watch(late, [&] { ++changes; });
    // Discards the entry while its run 1 is still held.
    watch.reset();
    script->release(1);
    // The resumed coroutine goes on to use its Ref, but for a discarded entry that creates no
    // service and reports no change.
    QCOMPARE(creations, 0);
    QCOMPARE(changes, 0);

    watch = container_->watch(late);
    script->release(2);
    // Run 2 plus the service's 1, which is created only now.
    QCOMPARE(watch.state().value, std::optional<int>(3));
  }

  void discardedWatcherWaitingOnItsSourceIsIgnored() {
    auto sourceScript = std::make_shared<Script>();
    sourceScript->holdRuns = true;
    auto ownScript = std::make_shared<Script>();
    // Kept, so the source goes on loading after its only watcher has gone.
    const auto source = scripted(sourceScript, Lifetime::Kept);
    const auto top = derived(source, ownScript);

    auto watch = container_->watch(top);
    watch.reset();
    sourceScript->release(1);
    // Delivers anything that was queued to resume the waiting computation, so that the check below
    // would catch a late run.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ownScript->runs, 0);

    watch = container_->watch(top);
    // The source still has the value of its run 1, and the own script runs for the first time.
    QCOMPARE(watch.state().value, std::optional<int>(101));
  }

  void lateResultOfSupersededRunIsIgnored() {
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    const auto provider = scripted(script, Lifetime::Kept);
    int changes = 0;
    const auto watch = container_->watch(provider, [&] { ++changes; });
    // Starts run 2 while run 1 is still held, so the two can be finished in reverse order.
    container_->invalidate(provider);
    script->release(2);
    const int changesAfterNewest = changes;

    script->release(1);
    // The older run finishes last, yet it neither replaces the value nor notifies the watcher.
    QCOMPARE(watch.state().value, std::optional<int>(2));
    QCOMPARE(changes, changesAfterNewest);
  }

  void controllerOwnsItsValue() {
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    const auto session = numberController(script);
    const auto controller = container_->controller(session);
    const auto watch = container_->watch(session);

    // A value set while the first build runs wins over that build.
    controller->set(42);
    QCOMPARE(watch.state().value, std::optional<int>(42));
    QVERIFY(!watch.state().loading);
    // The build that was overtaken finishes with 1, which must not overwrite 42.
    script->release(1);
    QCOMPARE(watch.state().value, std::optional<int>(42));
    QCOMPARE(controller->state().value, std::optional<int>(42));

    // An explicit invalidation does build again, and this time the build's result replaces the
    // value that was set.
    container_->invalidate(session);
    QCOMPARE(script->runs, 2);
    QVERIFY(watch.state().isRefreshing());
    script->release(2);
    QCOMPARE(watch.state().value, std::optional<int>(2));
    // The rebuild used the same controller object, so a pointer obtained earlier stays current.
    QCOMPARE(container_->controller(session), controller);
  }

  void familyHasOneEntryPerParameter() {
    int runs = 0;
    const AsyncFamily<int, int> family(Lifetime::DiscardedWhenUnwatched, [&runs](Ref, int param) {
      ++runs;
      return tenTimes(param);
    });
    const auto one = container_->watch(family(1));
    const auto two = container_->watch(family(2));
    // A separate call with an equal parameter leads to the same entry, so there are two runs for
    // three watches.
    const auto oneAgain = container_->watch(family(1));
    QCOMPARE(runs, 2);
    QCOMPARE(one.state().value, std::optional<int>(10));
    QCOMPARE(two.state().value, std::optional<int>(20));
    QCOMPARE(oneAgain.state().value, std::optional<int>(10));

    container_->invalidate(family(2));
    // Only the entry for 2 is computed again; the one for 1 is left alone.
    QCOMPARE(runs, 3);
  }

  void futureWaitsForTheResultAndLetsGo_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("value") << false;
    QTest::newRow("failure") << true;
  }

  void futureWaitsForTheResultAndLetsGo() {
    QFETCH(bool, fails);
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    if (fails) {
      script->result = alwaysThrow([] { throw kivo::FormatError("shape"); });
    }
    const auto provider = scripted(script, Lifetime::DiscardedWhenUnwatched);
    // Fires once the event loop runs, that is, while runTask waits. The future must have started
    // run 1 by then, since only a held run can be released.
    QTimer::singleShot(0, this, [script] { script->release(1); });
    if (fails) {
      // The awaited failure comes out as the original exception type.
      QVERIFY_THROWS_EXCEPTION(kivo::FormatError,
                               kivo::test::runTask(container_->future(provider)));
    } else {
      QCOMPARE(kivo::test::runTask(container_->future(provider)), 1);
    }
    // Nothing watches the entry any more.
    QVERIFY(!container_->read(provider).hasValue());
    // A finished future no longer holds the entry, so with this lifetime neither a value nor an
    // error is left.
    QVERIFY(!container_->read(provider).hasError());
  }

  void containerEndEndsInstancesUsersFirst() {
    std::vector<std::string> ended;
    const InstanceProvider<int> api([](Ref) { return std::make_shared<int>(1); },
                                    [&](int&) { ended.push_back("api"); });
    const InstanceProvider<int> store([](Ref) { return std::make_shared<int>(2); },
                                      [&](int&) { ended.push_back("store"); });
    const InstanceProvider<int> repository(
        [=](Ref ref) { return std::make_shared<int>(*ref.watch(api) + *ref.watch(store)); },
        [&](int&) { ended.push_back("repository"); });
    auto script = std::make_shared<Script>();
    script->holdRuns = true;
    auto ownScript = std::make_shared<Script>();
    const auto source = scripted(script, Lifetime::Kept);

    // Creates all three instances in one read, since the repository watches the other two: 1 + 2.
    QCOMPARE(*container_->read(repository), 3);
    auto watch = container_->watch(source);
    // Waits for the source when the container ends.
    const auto waiting = container_->watch(derived(source, ownScript, Lifetime::Kept));
    // Done inside the test, because the end callbacks write to a local vector that is gone by the
    // time cleanup runs.
    container_.reset();
    // The repository must end while the two instances it uses still exist.
    QCOMPARE(ended, (std::vector<std::string>{"repository", "store", "api"}));

    // What outlives the container stays harmless.
    QCoreApplication::sendPostedEvents();
    // The held coroutine outlives the container and is resumed after it. Its result goes nowhere,
    // and the derived computation that waited for it does not continue.
    script->release(1);
    QCOMPARE(ownScript->runs, 0);
    // The watch object can still be asked after the container has gone; it reports itself inactive
    // and has no value.
    QVERIFY(!watch.isActive());
    QVERIFY(!watch.state().hasValue());
  }

  void watchingInACycleIsAProgramFault() {
    // A holder filled in later, because the first provider has to refer to a second one that does
    // not exist yet.
    auto other = std::make_shared<std::optional<AsyncProvider<int>>>();
    const auto watchOther = [other](Ref ref) { return watched(std::move(ref), **other); };
    const AsyncProvider<int> first(Lifetime::DiscardedWhenUnwatched, watchOther);
    const AsyncProvider<int> second(Lifetime::DiscardedWhenUnwatched,
                                    [first](Ref ref) { return watched(std::move(ref), first); });
    *other = second;

    const auto watch = container_->watch(first);
    // The cycle ends in an error right away; otherwise the two computations would wait for each
    // other forever.
    QVERIFY(!watch.state().loading);
    QVERIFY(holds<std::logic_error>(watch.state().error));
    QCOMPARE(clock_->pendingCount(), 0);
    // The first provider's function owns the holder, the holder owns the second provider, and that
    // one owns a copy of the first. Emptying the holder breaks this ring, which would otherwise
    // never be freed.
    other->reset();
  }
};

// Runs the tests under a QCoreApplication, which the timer and the posted events need, without a
// window system.
QTEST_GUILESS_MAIN(TestServiceContainer)
#include "tst_service_container.moc"
