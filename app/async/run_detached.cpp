/*
 * Awaits a task inside a second coroutine that logs whatever it throws.
 */
#include "async/run_detached.h"

#include <QtGlobal>

#include <exception>
#include <utility>

namespace kivo {

namespace {

QCoro::Task<void> reportFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCritical("Unhandled error: %s", e.what());
  } catch (...) {
    qCritical("Unhandled error of unknown type");
  }
}

}  // namespace

// Dropping a QCoro task does not cancel its coroutine, which runs on.
void runDetached(QCoro::Task<void> task) { reportFailure(std::move(task)); }

}  // namespace kivo
