#pragma once

// One way to run an operation a screen starts from a button: the busy flag,
// the still-shown check after the wait, recoverable failures shown to the
// student, programming errors passed on.
//
// Naming: a QML entry `startX()` (a plain Q_INVOKABLE) starts the coroutine
// `x()`, which is the operation itself and what tests await.
//
//   void ProfileFormState::startSubmit() { runDetached(submit()); }
//
//   QCoro::Task<void> ProfileFormState::submit() {
//     ...validate...
//     auto running = runScreenOperation(
//         {this, &ProfileFormState::busy, &ProfileFormState::setBusy,
//          [this](const std::runtime_error& f) { setError(errorText(f)); }},
//         [save = save_, ...]() -> QCoro::Task<void> { ... });
//     co_await std::move(running);
//   }
//
// The work must not touch the screen after its own waits unless it checks
// liveness itself: it gets a QPointer for that.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <stdexcept>

namespace kivo {

struct ScreenOperation {
  // The screen's state object. Checked after the wait: nothing below runs
  // on a screen that is gone.
  QPointer<QObject> screen;
  // The busy flag. When `busy()` is set on entry the operation does not run.
  // Both may be empty for an operation without a flag.
  std::function<bool()> busy;
  std::function<void(bool)> setBusy;
  // Shows a recoverable failure (a std::runtime_error) while the screen is
  // shown. Empty: the failure is dropped.
  std::function<void(const std::runtime_error&)> showFailure;

  template <typename Screen>
  ScreenOperation(Screen* state, bool (Screen::*isBusy)() const, void (Screen::*changeBusy)(bool),
                  std::function<void(const std::runtime_error&)> show)
      : screen(state),
        busy([state, isBusy] { return (state->*isBusy)(); }),
        setBusy([state, changeBusy](bool value) { (state->*changeBusy)(value); }),
        showFailure(std::move(show)) {}

  ScreenOperation(QObject* state, std::function<void(const std::runtime_error&)> show)
      : screen(state), showFailure(std::move(show)) {}
};

// Runs `work` as an operation of `operation.screen`:
// - nothing when the screen is busy (or already gone);
// - sets busy, awaits the work;
// - a std::runtime_error is shown through `showFailure` while the screen is
//   still there; the container's cancellation at the end of the run is
//   dropped;
// - busy is cleared whatever happened, if the screen is still there;
// - anything else (a programming error) is rethrown after that.
// Answers whether the work completed without failure.
QCoro::Task<bool> runScreenOperation(ScreenOperation operation,
                                     std::function<QCoro::Task<void>()> work);

}  // namespace kivo
