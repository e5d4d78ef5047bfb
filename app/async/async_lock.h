#pragma once

#include <QObject>

#include <coroutine>
#include <deque>
#include <memory>

namespace kivo::detail {

// First come, first served lock for coroutines of one thread. A released
// lock passes straight to the next waiter, which resumes from the event loop.
// Held by shared pointer, so that a waiter or a guard that outlives the store
// still finds it.
class AsyncLock {
 public:
  class Acquire {
   public:
    explicit Acquire(AsyncLock& lock) : lock_(lock) {}
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiter) { lock_.waiters_.push_back(waiter); }
    void await_resume() const noexcept {}

   private:
    AsyncLock& lock_;
  };

  // Releases the lock it was given, once, when it goes.
  class Guard {
   public:
    explicit Guard(std::shared_ptr<AsyncLock> lock) : lock_(std::move(lock)) {}
    ~Guard() { lock_->release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::shared_ptr<AsyncLock> lock_;
  };

  Acquire acquire() { return Acquire(*this); }
  void release();

 private:
  bool held_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
  QObject context_;  // posted hand-overs are dropped with the lock
};

}  // namespace kivo::detail
