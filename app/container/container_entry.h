#pragma once

// The bookkeeping shared by every entry of the service container: who
// watches it (screens and other entries), what it watches, which coroutines
// wait for its result, and when it is discarded. Not used directly outside
// the container.

#include "container/container_state.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kivo {
class ServiceContainer;
}

namespace kivo::detail {

class EntryBase;

// Automatic retries of a failed computation: at most this many, the n-th
// (from 0) after retryDelay(n).
inline constexpr int kMaxRetries = 10;
std::chrono::milliseconds retryDelay(int retry);
// Program faults (std::logic_error, such as FormatError) are never retried.
bool isProgrammingError(const std::exception_ptr& error);

// Keeps an entry watched for as long as it lives.
class Hold {
 public:
  Hold() = default;
  explicit Hold(std::shared_ptr<EntryBase> entry);
  Hold(Hold&& other) noexcept = default;
  Hold& operator=(Hold&& other) noexcept;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold();

 private:
  std::shared_ptr<EntryBase> entry_;
};

class EntryBase : public std::enable_shared_from_this<EntryBase> {
 public:
  EntryBase(ServiceContainer& container, const void* key, Lifetime lifetime);
  virtual ~EntryBase();
  EntryBase(const EntryBase&) = delete;
  EntryBase& operator=(const EntryBase&) = delete;

  const void* key() const { return key_; }
  bool disposed() const { return disposed_; }
  // Each computation is one run; a run that is no longer current is ignored.
  std::uint64_t currentRun() const { return run_; }
  bool isCurrent(std::uint64_t run) const { return !disposed_ && run == run_; }
  // Counts the results that watchers have been told about.
  std::uint64_t version() const { return version_; }
  bool isWatched() const { return !listeners_.empty() || holds_ > 0; }
  // When the entry first had a result; entries end in the reverse order.
  std::uint64_t resultOrder() const { return resultOrder_; }
  // Valid only while the entry is not disposed.
  ServiceContainer& container() const { return *container_; }

  std::uint64_t addListener(std::function<void()> onChange);
  void removeListener(std::uint64_t id);

  void acquire();
  void release();

  // Starts the first computation, or the one owed since an invalidation
  // while nothing watched the entry.
  void use();
  void invalidate();

  // The current run of this entry watches `dependency`. Throws
  // std::logic_error when `dependency` already watches this entry.
  void addDependency(EntryBase& dependency);
  // The current run has seen the dependency's latest result.
  void markSeen(EntryBase& dependency);

  // Whether the entry holds a result that waiting coroutines can take.
  virtual bool settled() const = 0;
  void addWaiter(std::coroutine_handle<> waiter);

  // Ends the entry: it forgets its listeners and dependencies, ignores its
  // running computation, and wakes its waiters (later, on the event loop).
  virtual void dispose();

 protected:
  virtual void start(LoadCause cause) = 0;

  // Begins a new run; the dependencies of earlier runs stay held until the
  // next result, so a recomputation does not discard what it is about to
  // watch again.
  std::uint64_t beginRun();
  // Makes the running computation, if any, count no more, for a result
  // given directly.
  void supersedeRun();
  // Removes the entry from the container after its creation failed.
  void abandon();
  // Publishes a new result: listeners, then entries that saw an older
  // result, then waiting coroutines.
  void settle();
  void notifyListeners();

 private:
  struct Dependency {
    Hold hold;
    std::uint64_t seen = 0;  // the dependency's version this run used; 0 while waiting
  };

  bool reaches(const EntryBase* target) const;
  void retireDependencies();
  void dropDependencies();
  void reloadDependents();
  void maybeDiscard();

  ServiceContainer* container_;
  const void* key_;
  bool discardWhenUnwatched_;
  bool disposed_ = false;
  bool started_ = false;
  bool stale_ = true;
  std::uint64_t run_ = 0;
  std::uint64_t version_ = 0;
  std::uint64_t resultOrder_ = 0;
  int holds_ = 0;
  std::uint64_t nextListener_ = 1;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::map<EntryBase*, Dependency> dependencies_;
  std::vector<Hold> previous_;
  std::set<EntryBase*> dependents_;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace kivo::detail
