/*
 * A coroutine awaits the one task, records its outcome in the shared object, then hands the
 * waiters to the event loop.
 */
#include "async/shared_task.h"

#include "async/resume_later.h"

#include <utility>

namespace kivo::detail {

std::shared_ptr<SharedTask> SharedTask::start(QCoro::Task<void> task,
                                              std::function<void(const SharedTask&)> ended) {
  std::shared_ptr<SharedTask> shared(new SharedTask());
  follow(std::move(task), shared, std::move(ended));
  return shared;
}

// Its own shared pointer keeps the object alive while the task runs.
QCoro::Task<void> SharedTask::follow(QCoro::Task<void> task, std::shared_ptr<SharedTask> self,
                                     std::function<void(const SharedTask&)> ended) {
  try {
    co_await std::move(task);
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  // Set before the callback, which receives the finished state.
  self->done_ = true;
  ended(*self);
  resumeLater(std::exchange(self->waiters_, {}));
}

}  // namespace kivo::detail
