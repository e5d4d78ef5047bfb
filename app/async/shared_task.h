#pragma once

// Sharing one coroutine's outcome with many waiters, and dropping the
// failure of work started on purpose without a waiter.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::detail {

// One running operation that any number of callers await, each seeing the
// same outcome (a QCoro::Task can be awaited only once).
class SharedTask : public std::enable_shared_from_this<SharedTask> {
 public:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<SharedTask> task) : task_(std::move(task)) {}
    bool await_ready() const noexcept { return task_->done_; }
    void await_suspend(std::coroutine_handle<> waiter) { task_->waiters_.push_back(waiter); }
    void await_resume() const {
      if (task_->failure_) {
        std::rethrow_exception(task_->failure_);
      }
    }

   private:
    std::shared_ptr<SharedTask> task_;
  };

  // Follows `task` to its end; `ended` runs then, before any waiter resumes.
  // A task that ends at once leaves the result done() before this returns.
  static std::shared_ptr<SharedTask> start(QCoro::Task<void> task,
                                           std::function<void(const SharedTask&)> ended);

  bool done() const { return done_; }
  Awaiter wait() { return Awaiter(shared_from_this()); }

 private:
  SharedTask() = default;
  static QCoro::Task<void> follow(QCoro::Task<void> task, std::shared_ptr<SharedTask> self,
                                  std::function<void(const SharedTask&)> ended);

  bool done_ = false;
  std::exception_ptr failure_;
  std::vector<std::coroutine_handle<>> waiters_;
};

// Awaits `task` and drops its failure, for work started without waiting.
template <typename T>
QCoro::Task<void> ignoreFailure(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace kivo::detail
