#include "async/async_lock.h"

#include "async/resume_later.h"

namespace kivo::detail {

bool AsyncLock::Acquire::await_ready() noexcept {
  if (lock_.held_ || !lock_.waiters_.empty()) {
    return false;
  }
  lock_.held_ = true;
  return true;
}

void AsyncLock::release() {
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The lock stays held: it now belongs to the waiter. Resuming it from the
  // event loop keeps the releasing coroutine's stack out of its way.
  const std::coroutine_handle<> next = waiters_.front();
  waiters_.pop_front();
  resumeLater(next, &context_);
}

}  // namespace kivo::detail
