/*
 * Computes and caches what providers describe, one entry per definition, found by the definition's
 * address. Calls on the container or on a Ref get their entry through obtain() or find() and read
 * it, listen to it or await it. An asynchronous computation goes from start() through drive() to
 * finish(), which stores the value, schedules a retry or stores the final error. The run number
 * from beginRun() ties these steps together: a result whose run is no longer current is dropped,
 * so setting a value need not stop the coroutine already running. Awaiters suspend until settled()
 * and then read the entry's state.
 */
#pragma once

// The implementation of service_container.h: the entries behind each kind of
// accessor, the awaiters of their values, and the member templates of Ref,
// AsyncController, Subscription and ServiceContainer. Include
// service_container.h, not this file.

#include "container/service_container.h"

namespace kivo {

namespace detail {

template <typename T>
class InstanceEntry final : public EntryBase {
 public:
  InstanceEntry(ServiceContainer& container, std::shared_ptr<const InstanceDef<T>> def)
      : EntryBase(container, def.get(), Lifetime::Kept), def_(std::move(def)) {}

  static std::shared_ptr<InstanceEntry> make(ServiceContainer& container,
                                             std::shared_ptr<const InstanceDef<T>> def) {
    return std::make_shared<InstanceEntry>(container, std::move(def));
  }

  std::shared_ptr<T> instance() {
    use();
    // Still empty after use() means start() is further up the stack, inside create(): the creating
    // code asked for the very instance it is making.
    if (!instance_) {
      throw std::logic_error("a single instance needs itself to be created");
    }
    return instance_;
  }

  // Creation is synchronous, so there is never a result to wait for.
  bool settled() const override { return true; }

  void dispose() override {
    // Taken before the base call, which changes the answer. It makes onEnd run at most once
    // however often dispose() is called. An instance that was never created has nothing to end.
    const bool wasDisposed = disposed();
    EntryBase::dispose();
    if (wasDisposed || !instance_ || !def_->onEnd) {
      return;
    }
    // Ending runs from the container's destructor, where a failure to close
    // has nobody left to report to.
    try {
      def_->onEnd(*instance_);
    } catch (...) {
    }
  }

 protected:
  // Creates the instance once; later starts return early and keep it, whatever their cause. On
  // failure the run is abandoned before the exception goes on to the caller, and instance_ stays
  // empty, so a later start can try again.
  void start(LoadCause) override {
    if (instance_) {
      return;
    }
    const auto run = beginRun();
    std::shared_ptr<T> created;
    try {
      created = def_->create(Ref(shared_from_this(), run));
    } catch (...) {
      abandon();
      throw;
    }
    if (!created) {
      abandon();
      throw std::logic_error("a single instance was created empty");
    }
    instance_ = std::move(created);
    settle();
  }

 private:
  std::shared_ptr<const InstanceDef<T>> def_;
  std::shared_ptr<T> instance_;
};

template <typename T>
class AsyncEntry : public EntryBase {
 public:
  using EntryBase::EntryBase;

  const AsyncState<T>& state() const { return state_; }
  // A disposed entry counts as settled even in the middle of loading, so nothing waits for a
  // result that will not come. That is why the awaiting code checks disposed() before it reads the
  // state.
  bool settled() const override { return disposed() || !state_.loading; }

  void setValue(T value) {
    if (disposed()) {
      return;
    }
    // A pending retry would overwrite the value set here, and so would a computation still
    // running. The first is dropped with its timer, the second by superseding its run, after which
    // finish() ignores its result.
    retry_.reset();
    retries_ = 0;
    supersedeRun();
    state_ = AsyncState<T>{std::move(value), nullptr, false, LoadCause::None};
    settle();
  }

  void dispose() override {
    retry_.reset();
    EntryBase::dispose();
  }

 protected:
  virtual QCoro::Task<T> compute(Ref ref) = 0;
  // What the running computation needs alive (the closure or the controller).
  virtual std::shared_ptr<const void> computationOwner() const = 0;

  void start(LoadCause cause) override {
    retry_.reset();
    // Any cause other than a retry begins a fresh series, with the full number of retries ahead of
    // it.
    if (cause != LoadCause::Retry) {
      retries_ = 0;
    }
    const auto run = beginRun();
    // Compared before the fields are overwritten. When a retry timer fires, finish() has already
    // set loading with cause Retry and told the listeners, so starting the retry does not notify
    // them a second time.
    const bool changed = !state_.loading || state_.cause != cause;
    state_.loading = true;
    state_.cause = cause;
    if (changed) {
      notifyListeners();
    }
    // A listener may have set a value or disposed of the entry during the notification; the run is
    // then out of date and must not compute. Nobody awaits the task from drive(): its outcome
    // comes back through finish(), possibly before start() returns if the computation never
    // suspends.
    if (isCurrent(run)) {
      drive(std::static_pointer_cast<AsyncEntry>(shared_from_this()), run);
    }
  }

 private:
  // Runs one computation. It holds the entry only weakly: a discarded
  // entry is freed at once and the result, arriving later, is dropped.
  static QCoro::Task<void> drive(std::weak_ptr<AsyncEntry> weak, std::uint64_t run) {
    std::optional<T> value;
    std::exception_ptr error;
    bool passedOn = false;
    try {
      // Declared before the task, so destroyed after it: the coroutine's frame may still refer to
      // the closure or controller while it is torn down. Both are gone before finish() runs below.
      std::shared_ptr<const void> owner;
      QCoro::Task<T> task;
      {
        // The block drops the strong reference before the co_await. Without it the waiting
        // coroutine would keep the entry alive until the result came.
        const auto entry = weak.lock();
        if (!entry || !entry->isCurrent(run)) {
          co_return;
        }
        owner = entry->computationOwner();
        task = entry->compute(Ref(entry, run));
      }
      T computed = co_await std::move(task);
      value.emplace(std::move(computed));
    } catch (const DependencyFailure& failure) {
      // Unwrapped here, so failures do not nest along a chain. If A fails with E, B watches A and
      // C watches B, then B stores E itself and C again receives E in a single wrapper. passedOn
      // keeps B and C from retrying what only A can repair.
      error = failure.original();
      passedOn = true;
    } catch (...) {
      error = std::current_exception();
    }
    if (const auto entry = weak.lock()) {
      entry->finish(run, std::move(value), std::move(error), passedOn);
    }
  }

  void finish(std::uint64_t run, std::optional<T> value, std::exception_ptr error, bool passedOn) {
    if (!isCurrent(run)) {
      return;
    }
    if (value) {
      retries_ = 0;
      state_ = AsyncState<T>{std::move(value), nullptr, false, LoadCause::None};
      settle();
      return;
    }
    // The awaiting code recognises a failure by a non-null error, so a null one must not be
    // stored.
    if (!error) {
      error = std::make_exception_ptr(std::logic_error("a computation ended without a result"));
    }
    // Schedules another attempt for the entry's own failures. Loading stays true, so awaiting code
    // sleeps through the retries, while listeners see the error next to the last value, which is
    // left in place. The delay is asked for with the count before it is raised: the first failure
    // calls retryDelay(0) and leaves retries_ at 1, the second calls retryDelay(1).
    if (!passedOn && retries_ < kMaxRetries && !isProgrammingError(error)) {
      const auto delay = retryDelay(retries_++);
      state_.error = std::move(error);
      state_.loading = true;
      state_.cause = LoadCause::Retry;
      const std::weak_ptr<AsyncEntry> weak =
          std::static_pointer_cast<AsyncEntry>(shared_from_this());
      retry_ = container().clock().after(delay, [weak] {
        if (const auto entry = weak.lock(); entry && !entry->disposed()) {
          entry->start(LoadCause::Retry);
        }
      });
      notifyListeners();
      return;
    }
    // The final failure also drops the last value, unlike the retry above; the awaiting code looks
    // at the value first and would otherwise miss the error.
    state_ = AsyncState<T>{std::nullopt, std::move(error), false, LoadCause::None};
    settle();
  }

  AsyncState<T> state_;
  int retries_ = 0;
  std::unique_ptr<Clock::Timer> retry_;
};

template <typename T>
class ProviderEntry final : public AsyncEntry<T> {
 public:
  // Bases are initialised before members, so def is still filled when the base reads its address
  // and lifetime, and is moved from only afterwards.
  ProviderEntry(ServiceContainer& container, std::shared_ptr<const AsyncDef<T>> def)
      : AsyncEntry<T>(container, def.get(), def->lifetime), def_(std::move(def)) {}

  static std::shared_ptr<ProviderEntry> make(ServiceContainer& container,
                                             std::shared_ptr<const AsyncDef<T>> def) {
    return std::make_shared<ProviderEntry>(container, std::move(def));
  }

 protected:
  QCoro::Task<T> compute(Ref ref) override { return def_->compute(std::move(ref)); }
  // A lambda coroutine reaches its captures through the closure object, not through its own frame,
  // so the definition holding the closure must outlive the computation.
  std::shared_ptr<const void> computationOwner() const override { return def_; }

 private:
  std::shared_ptr<const AsyncDef<T>> def_;
};

template <typename C>
class ControllerEntry final : public AsyncEntry<typename C::Value> {
 public:
  using Value = typename C::Value;

  ControllerEntry(ServiceContainer& container, const std::shared_ptr<const ControllerDef<C>>& def)
      : AsyncEntry<Value>(container, def.get(), def->lifetime), controller_(def->create()) {
    if (!controller_) {
      throw std::logic_error("a controller was created empty");
    }
  }

  // The controller is created in the entry's constructor, when no shared pointer to the entry
  // exists yet, so the link back is set here. Inside its own constructor a controller therefore
  // sees an empty state() and a null container(). The link is weak, as the entry owns the
  // controller.
  static std::shared_ptr<ControllerEntry> make(ServiceContainer& container,
                                               const std::shared_ptr<const ControllerDef<C>>& def) {
    auto entry = std::make_shared<ControllerEntry>(container, def);
    static_cast<AsyncController<Value>&>(*entry->controller_).entry_ = entry;
    return entry;
  }

  const std::shared_ptr<C>& controller() const { return controller_; }

 protected:
  QCoro::Task<Value> compute(Ref ref) override {
    return static_cast<AsyncController<Value>&>(*controller_).build(std::move(ref));
  }
  std::shared_ptr<const void> computationOwner() const override { return controller_; }

 private:
  std::shared_ptr<C> controller_;
};

// Waits until an entry has a result (see settled()).
template <typename T>
class SettledAwaiter {
 public:
  explicit SettledAwaiter(std::shared_ptr<AsyncEntry<T>> entry) : entry_(std::move(entry)) {}
  bool await_ready() const { return entry_->settled(); }
  void await_suspend(std::coroutine_handle<> waiter) { entry_->addWaiter(waiter); }
  void await_resume() const {}

 protected:
  std::shared_ptr<AsyncEntry<T>> entry_;
};

template <typename T>
class ValueAwaiter : public SettledAwaiter<T> {
 public:
  ValueAwaiter(Ref watcher, std::shared_ptr<AsyncEntry<T>> dependency)
      : SettledAwaiter<T>(std::move(dependency)), watcher_(std::move(watcher)) {}

  // Runs when the watcher resumes. The dependency is marked as seen before its state is examined,
  // so a failure counts as seen just like a value. Errors are wrapped in DependencyFailure to let
  // the watcher's drive() tell them from its own; a disposed dependency cancels instead of
  // failing.
  T await_resume() const {
    const auto watcher = watcher_.current();
    const auto& dependency = this->entry_;
    if (dependency->disposed()) {
      throw ComputationCancelled();
    }
    watcher->markSeen(*dependency);
    const auto& state = dependency->state();
    if (state.value) {
      return *state.value;
    }
    if (state.error) {
      throw DependencyFailure(state.error);
    }
    throw ComputationCancelled();
  }

 private:
  Ref watcher_;
};

// Serves callers outside any computation, so the stored exception is rethrown as it is, without
// the DependencyFailure wrapper. The entry is taken by value because the coroutine's frame has to
// own it across the suspension.
template <typename T>
QCoro::Task<T> settledValue(std::shared_ptr<AsyncEntry<T>> entry) {
  const Hold hold(entry);
  entry->use();
  SettledAwaiter<T> settling(entry);
  co_await settling;
  if (entry->disposed()) {
    throw ComputationCancelled();
  }
  const auto& state = entry->state();
  if (state.value) {
    co_return *state.value;
  }
  if (state.error) {
    std::rethrow_exception(state.error);
  }
  throw ComputationCancelled();
}

}  // namespace detail

// --- Ref

template <typename T>
std::shared_ptr<T> Ref::watch(const InstanceProvider<T>& provider) const {
  const auto self = current();
  const auto dependency = self->container().obtain<detail::InstanceEntry<T>>(provider.def_);
  // Obtained before the link is made, so a creation that throws leaves no dependency behind.
  auto instance = dependency->instance();
  self->addDependency(*dependency);
  self->markSeen(*dependency);
  return instance;
}

template <typename T>
detail::ValueAwaiter<T> Ref::watch(const AsyncProvider<T>& provider) const {
  return watchValue<T>(current()->container().obtain<detail::ProviderEntry<T>>(provider.def_));
}

template <typename C>
detail::ValueAwaiter<typename C::Value> Ref::watch(const ControllerProvider<C>& provider) const {
  return watchValue<typename C::Value>(
      current()->container().obtain<detail::ControllerEntry<C>>(provider.def_));
}

// Linking and starting happen in the call, not at the co_await. A computation can thus call
// watch() on two providers first and await them afterwards, and both load side by side.
template <typename T>
detail::ValueAwaiter<T> Ref::watchValue(std::shared_ptr<detail::AsyncEntry<T>> dependency) const {
  // The link comes before the dependency's first computation, so that a
  // dependency watching this entry back is caught as a cycle.
  current()->addDependency(*dependency);
  dependency->use();
  return detail::ValueAwaiter<T>(*this, std::move(dependency));
}

// The read() and controller() calls add no dependency, unlike watch().
template <typename T>
std::shared_ptr<T> Ref::read(const InstanceProvider<T>& provider) const {
  return current()->container().read(provider);
}

template <typename T>
AsyncState<T> Ref::read(const AsyncProvider<T>& provider) const {
  return current()->container().read(provider);
}

template <typename C>
std::shared_ptr<C> Ref::controller(const ControllerProvider<C>& provider) const {
  return current()->container().controller(provider);
}

// --- AsyncController

template <typename T>
AsyncState<T> AsyncController<T>::state() const {
  if (const auto entry = entry_.lock()) {
    return entry->state();
  }
  return {};
}

template <typename T>
void AsyncController<T>::setValue(T value) {
  if (const auto entry = entry_.lock()) {
    entry->setValue(std::move(value));
  }
}

template <typename T>
ServiceContainer* AsyncController<T>::container() const {
  const auto entry = entry_.lock();
  return entry && !entry->disposed() ? &entry->container() : nullptr;
}

// --- Subscription

template <typename T>
const AsyncState<T>& Subscription<T>::state() const {
  if (const auto entry = entry_.lock(); entry && !entry->disposed()) {
    return entry->state();
  }
  static const AsyncState<T> none;
  return none;
}

template <typename T>
bool Subscription<T>::isActive() const {
  const auto entry = entry_.lock();
  return entry && !entry->disposed();
}

template <typename T>
void Subscription<T>::reset() {
  // The local pointer keeps the entry alive through the removal. entry_ is cleared first, so the
  // subscription is already inactive if removing the listener leads back to it, and a second
  // reset() does nothing.
  const auto entry = entry_.lock();
  entry_.reset();
  if (entry) {
    entry->removeListener(std::exchange(listener_, 0));
  }
  listener_ = 0;
}

// --- ServiceContainer

template <typename Entry, typename Def>
std::shared_ptr<Entry> ServiceContainer::find(const std::shared_ptr<const Def>& def) const {
  // The cast is unchecked. It relies on a definition being always looked up with the same entry
  // type.
  const auto it = entries_.find(def.get());
  return it == entries_.end() ? nullptr : std::static_pointer_cast<Entry>(it->second);
}

template <typename Entry, typename Def>
std::shared_ptr<Entry> ServiceContainer::obtain(const std::shared_ptr<const Def>& def) {
  // No entry may be added while the container is ending, so even existing ones are refused here.
  if (ending_) {
    throw ComputationCancelled();
  }
  if (auto entry = find<Entry>(def)) {
    return entry;
  }
  auto entry = Entry::make(*this, def);
  // Stored only once make() has succeeded: a controller that fails to be created leaves no entry,
  // and the next call tries again.
  entries_.emplace(def.get(), entry);
  return entry;
}

template <typename T>
std::shared_ptr<T> ServiceContainer::read(const InstanceProvider<T>& provider) {
  return obtain<detail::InstanceEntry<T>>(provider.def_)->instance();
}

template <typename T>
AsyncState<T> ServiceContainer::readState(std::shared_ptr<detail::AsyncEntry<T>> entry,
                                          Lifetime lifetime) {
  if (!entry) {
    return {};
  }
  // Reading starts a kept entry only. For other lifetimes read() uses find(), so looking at a
  // value neither creates an entry nor starts a computation, and a missing entry reads as an empty
  // state.
  if (lifetime == Lifetime::Kept) {
    entry->use();
  }
  return entry->state();
}

template <typename T>
AsyncState<T> ServiceContainer::read(const AsyncProvider<T>& provider) {
  const auto& def = provider.def_;
  return readState<T>(def->lifetime == Lifetime::Kept ? obtain<detail::ProviderEntry<T>>(def)
                                                      : find<detail::ProviderEntry<T>>(def),
                      def->lifetime);
}

template <typename C>
AsyncState<typename C::Value> ServiceContainer::read(const ControllerProvider<C>& provider) {
  const auto& def = provider.def_;
  return readState<typename C::Value>(def->lifetime == Lifetime::Kept
                                          ? obtain<detail::ControllerEntry<C>>(def)
                                          : find<detail::ControllerEntry<C>>(def),
                                      def->lifetime);
}

template <typename C>
std::shared_ptr<C> ServiceContainer::controller(const ControllerProvider<C>& provider) {
  return obtain<detail::ControllerEntry<C>>(provider.def_)->controller();
}

template <typename T>
Subscription<T> ServiceContainer::subscribe(std::shared_ptr<detail::AsyncEntry<T>> entry,
                                            std::function<void()> onChange) {
  // Starting before listening keeps the start's own change from reaching a
  // caller that has not stored its subscription yet.
  entry->use();
  // An empty std::function throws when called, so a caller without a callback gets one that does
  // nothing.
  const auto listener = entry->addListener(onChange ? std::move(onChange) : [] {});
  return Subscription<T>(entry, listener);
}

template <typename T>
Subscription<T> ServiceContainer::watch(const AsyncProvider<T>& provider,
                                        std::function<void()> onChange) {
  return subscribe<T>(obtain<detail::ProviderEntry<T>>(provider.def_), std::move(onChange));
}

template <typename C>
Subscription<typename C::Value> ServiceContainer::watch(const ControllerProvider<C>& provider,
                                                        std::function<void()> onChange) {
  return subscribe<typename C::Value>(obtain<detail::ControllerEntry<C>>(provider.def_),
                                      std::move(onChange));
}

template <typename T>
void ServiceContainer::invalidate(const AsyncProvider<T>& provider) {
  // Uses find(), as a provider without an entry has no result to invalidate.
  if (const auto entry = find<detail::ProviderEntry<T>>(provider.def_)) {
    entry->invalidate();
  }
}

template <typename C>
void ServiceContainer::invalidate(const ControllerProvider<C>& provider) {
  if (const auto entry = find<detail::ControllerEntry<C>>(provider.def_)) {
    entry->invalidate();
  }
}

template <typename T>
QCoro::Task<T> ServiceContainer::future(const AsyncProvider<T>& provider) {
  // This is not a coroutine itself, so the ComputationCancelled of an ending container is thrown
  // by the call, while later failures arrive through the task.
  return detail::settledValue<T>(obtain<detail::ProviderEntry<T>>(provider.def_));
}

template <typename C>
QCoro::Task<typename C::Value> ServiceContainer::future(const ControllerProvider<C>& provider) {
  return detail::settledValue<typename C::Value>(obtain<detail::ControllerEntry<C>>(provider.def_));
}

}  // namespace kivo
