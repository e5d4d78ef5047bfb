/*
 * Wraps one piece of a screen's work: it refuses to start while busy, sets the flag, awaits the
 * work, sorts its exceptions and clears the flag.
 */
#include "presentation/shared/screen_operation.h"

#include "container/container_state.h"
#include "presentation/shared/kivo_ui.h"

#include <exception>
#include <utility>

namespace kivo {

QCoro::Task<bool> runScreenOperation(ScreenOperation operation,
                                     std::function<QCoro::Task<void>()> work) {
  if (!operation.screen || (operation.busy && operation.busy())) {
    co_return false;
  }
  if (operation.setBusy) {
    operation.setBusy(true);
  }
  bool completed = false;
  std::exception_ptr programmingError;
  try {
    auto running = work();
    co_await std::move(running);
    completed = true;
  } catch (const ComputationCancelled&) {
    // The container has ended with the application.
  } catch (const std::runtime_error& failure) {
    if (operation.screen && operation.showFailure) {
      operation.showFailure(errorText(failure));
    }
  } catch (...) {
    // Kept rather than rethrown here, so that the busy flag is cleared before the error leaves.
    programmingError = std::current_exception();
    if (operation.screen && operation.showFailure && operation.showProgrammingErrors) {
      operation.showFailure(genericErrorText());
    }
  }
  // With busyUntilClosed the flag stays set only after success; a failure still clears it, so the
  // student can try again.
  if (operation.screen && operation.setBusy && !(completed && operation.busyUntilClosed)) {
    operation.setBusy(false);
  }
  if (programmingError) {
    std::rethrow_exception(programmingError);
  }
  co_return completed;
}

}  // namespace kivo
