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
//     ScreenOperation operation(this, &ProfileFormState::saving, &ProfileFormState::setSaving,
//                               [this](const QString& text) { setError(text); });
//     auto running = runScreenOperation(std::move(operation), [save = save_]() -> ... {...});
//     co_await std::move(running);
//   }
//
// The work is a coroutine of its own: it takes what it needs by value and
// touches the screen after a wait only through a QPointer it checks, so it
// may outlive the screen (recording and synchronisation go on; only what is
// shown stops).

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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
  // Shows the student's text for a failure (errorText) while the screen is
  // shown. Empty: the failure is dropped.
  std::function<void(const QString& text)> showFailure;
  // A programming error also shows the generic text before it passes on, so
  // that a form does not go silent on a reply of the wrong shape.
  bool showProgrammingErrors = false;
  // Success leaves the flag set: the screen closes on success and stays
  // disabled while it goes.
  bool busyUntilClosed = false;

  ScreenOperation() = default;
  // An operation without a busy flag.
  ScreenOperation(QObject* state, std::function<void(const QString&)> show)
      : screen(state), showFailure(std::move(show)) {}
  template <typename Screen>
  ScreenOperation(Screen* state, bool (Screen::*isBusy)() const, void (Screen::*changeBusy)(bool),
                  std::function<void(const QString&)> show)
      : screen(state),
        busy([state, isBusy] { return (state->*isBusy)(); }),
        setBusy([state, changeBusy](bool value) { (state->*changeBusy)(value); }),
        showFailure(std::move(show)) {}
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
