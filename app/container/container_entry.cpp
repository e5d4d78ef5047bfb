#include "container/container_entry.h"

#include "async/resume_later.h"

#include "container/service_container.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <utility>

namespace kivo::detail {

std::chrono::milliseconds retryDelay(int retry) {
  constexpr std::chrono::milliseconds first{200};
  constexpr std::chrono::milliseconds cap{6400};
  return retry >= 5 ? cap : first * (1 << retry);
}

bool isProgrammingError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::logic_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

Hold::Hold(std::shared_ptr<EntryBase> entry) : entry_(std::move(entry)) {
  if (entry_) {
    entry_->acquire();
  }
}

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Hold old(std::move(*this));
    entry_ = std::move(other.entry_);
  }
  return *this;
}

Hold::~Hold() {
  if (auto entry = std::move(entry_)) {
    entry->release();
  }
}

EntryBase::EntryBase(ServiceContainer& container, const void* key, Lifetime lifetime)
    : container_(&container),
      key_(key),
      discardWhenUnwatched_(lifetime == Lifetime::DiscardedWhenUnwatched) {}

EntryBase::~EntryBase() = default;

std::uint64_t EntryBase::addListener(std::function<void()> onChange) {
  const auto id = nextListener_++;
  listeners_.emplace(id, std::move(onChange));
  return id;
}

void EntryBase::removeListener(std::uint64_t id) {
  if (listeners_.erase(id) > 0) {
    maybeDiscard();
  }
}

void EntryBase::acquire() { ++holds_; }

void EntryBase::release() {
  --holds_;
  maybeDiscard();
}

void EntryBase::maybeDiscard() {
  if (!disposed_ && discardWhenUnwatched_ && !isWatched()) {
    container_->discard(*this);
  }
}

void EntryBase::use() {
  if (stale_ && !disposed_) {
    start(started_ ? LoadCause::Refresh : LoadCause::First);
  }
}

void EntryBase::invalidate() {
  if (disposed_ || !started_) {
    return;
  }
  if (isWatched()) {
    start(LoadCause::Refresh);
  } else {
    stale_ = true;
  }
}

bool EntryBase::reaches(const EntryBase* target) const {
  if (this == target) {
    return true;
  }
  for (const auto& [dependency, unused] : dependencies_) {
    if (dependency->reaches(target)) {
      return true;
    }
  }
  return false;
}

void EntryBase::addDependency(EntryBase& dependency) {
  if (dependencies_.contains(&dependency)) {
    return;
  }
  if (dependency.reaches(this)) {
    throw std::logic_error("service accessors must not watch each other in a cycle");
  }
  dependencies_.emplace(&dependency, Dependency{Hold(dependency.shared_from_this()), 0});
  dependency.dependents_.insert(this);
}

void EntryBase::markSeen(EntryBase& dependency) {
  if (auto it = dependencies_.find(&dependency); it != dependencies_.end()) {
    it->second.seen = dependency.version_;
  }
}

void EntryBase::addWaiter(std::coroutine_handle<> waiter) { waiters_.push_back(waiter); }

std::uint64_t EntryBase::beginRun() {
  started_ = true;
  stale_ = false;
  retireDependencies();
  return ++run_;
}

void EntryBase::supersedeRun() {
  started_ = true;
  stale_ = false;
  ++run_;
}

void EntryBase::abandon() { container_->discard(*this); }

void EntryBase::retireDependencies() {
  auto current = std::exchange(dependencies_, {});
  for (auto& [dependency, link] : current) {
    dependency->dependents_.erase(this);
    previous_.push_back(std::move(link.hold));
  }
}

void EntryBase::dropDependencies() {
  auto current = std::exchange(dependencies_, {});
  for (const auto& [dependency, link] : current) {
    dependency->dependents_.erase(this);
  }
  auto previous = std::exchange(previous_, {});
  // Releasing may discard dependencies, and through them more entries.
  current.clear();
  previous.clear();
}

void EntryBase::notifyListeners() {
  std::vector<std::uint64_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& [id, unused] : listeners_) {
    ids.push_back(id);
  }
  // A listener may unwatch (itself or others) or watch anew while we call.
  for (const auto id : ids) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) {
      continue;
    }
    auto onChange = it->second;
    onChange();
  }
}

void EntryBase::settle() {
  const auto self = shared_from_this();
  ++version_;
  if (resultOrder_ == 0) {
    resultOrder_ = container_->nextResultOrder();
  }
  auto previous = std::exchange(previous_, {});
  previous.clear();
  notifyListeners();
  if (disposed_) {
    return;
  }
  reloadDependents();
  if (disposed_) {
    return;
  }
  // The one awaiter that resumes in place: a computation waiting for this
  // value computes with exactly this result, last thing in settle(). From
  // the event loop a reload could come in between and cancel it instead.
  auto waiters = std::exchange(waiters_, {});
  for (auto waiter : waiters) {
    waiter.resume();
  }
}

void EntryBase::reloadDependents() {
  std::vector<std::weak_ptr<EntryBase>> stale;
  for (EntryBase* dependent : dependents_) {
    stale.push_back(dependent->weak_from_this());
  }
  for (const auto& weak : stale) {
    const auto dependent = weak.lock();
    if (!dependent || dependent->disposed_) {
      continue;
    }
    // Entries still waiting for this result take it when they wake; only the
    // ones that computed with an older result start again.
    const auto it = dependent->dependencies_.find(this);
    if (it != dependent->dependencies_.end() && it->second.seen != 0 &&
        it->second.seen != version_) {
      dependent->start(LoadCause::Reload);
    }
  }
}

void EntryBase::dispose() {
  if (disposed_) {
    return;
  }
  const auto self = shared_from_this();
  disposed_ = true;
  ++run_;
  listeners_.clear();
  dropDependencies();
  // The waiters are computations that no longer count; they wake to a
  // ComputationCancelled and unwind (from the event loop, not in the middle
  // of a screen's destructor).
  resumeLater(std::exchange(waiters_, {}));
}

}  // namespace kivo::detail
