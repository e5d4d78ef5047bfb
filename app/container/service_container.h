#pragma once

// The service container: one object that owns every service and every piece
// of shared data derived from them. Screens never construct services; they
// read, watch or invalidate the container's accessors ("providers").
//
// Three kinds of accessor:
//  - InstanceProvider<T>: a single instance, created on first use from a
//    function of a Ref, then shared until the container ends, when its
//    on-end callback runs (users end before what they use).
//  - AsyncProvider<T>: an asynchronous value computed by a QCoro::Task<T>.
//    Its AsyncState is loading, a value, or a failure; a recomputation keeps
//    the previous value or failure attached. AsyncFamily<P, T> gives one
//    such accessor per parameter.
//  - ControllerProvider<C>: an asynchronous value owned by a controller
//    (C derives from AsyncController<T>) whose build() computes the first
//    value and whose own operations set new values with setValue().
//
// Asynchronous entries are Kept or DiscardedWhenUnwatched: the latter go as
// soon as no screen subscription and no other entry watches them, and the
// next use computes them afresh. A failed computation is retried by itself
// (at most 10 times, after 200 ms doubling up to 6.4 s; meanwhile the state
// is loading with the error attached), except for program faults
// (std::logic_error) and failures passed on from a watched accessor.
//
// Inside a computation, Ref::watch gives a single instance at once, and
// `co_await ref.watch(asyncProvider)` waits until that accessor has a value;
// the computation then runs again whenever the watched value changes (a
// "reload": views show loading). invalidate() recomputes an entry in place
// (a "refresh": views keep the previous result; see AsyncState).
//
// Coroutine safety. A coroutine keeps references, and a coroutine lambda's
// captures live in the lambda object, not in the coroutine: both die before
// the coroutine resumes. Write computations as a plain lambda that calls a
// free coroutine function taking everything by value:
//
//   QCoro::Task<Json> loadOverview(Ref ref) {
//     const auto session = co_await ref.watch(sessionProvider);
//     if (!session) {
//       co_return Json::object();
//     }
//     const auto repository = ref.watch(schoolRepositoryProvider);
//     co_return co_await repository->overview(*session);
//   }
//   inline const AsyncProvider<Json> overviewProvider{
//       Lifetime::DiscardedWhenUnwatched, [](Ref ref) { return loadOverview(std::move(ref)); }};
//
//   QCoro::Task<CatalogBook> loadCatalog(Ref ref, Subject subject);
//   inline const AsyncFamily<Subject, CatalogBook> catalogProvider{
//       Lifetime::DiscardedWhenUnwatched,
//       [](Ref ref, Subject subject) { return loadCatalog(std::move(ref), subject); }};
//
//   class SchoolSessionController : public AsyncController<std::optional<SchoolSession>> {
//    protected:
//     QCoro::Task<std::optional<SchoolSession>> build(Ref ref) override;  // restore
//    public:
//     QCoro::Task<void> authenticate(SchoolSession session);  // remember, then setValue
//   };
//   inline const ControllerProvider<SchoolSessionController> sessionProvider{Lifetime::Kept};
//
// A screen's state object holds its subscriptions; destroying it unwatches:
//
//   overview_ = container->watch(overviewProvider, [this] { Q_EMIT overviewChanged(); });
//   ... overview_.state().value ...
//   container->invalidate(catalogProvider(subject_));
//
// Everything runs on the UI thread. A computation that no longer counts
// (its entry was discarded or recomputed) may go on running; its result is
// ignored and its Ref throws ComputationCancelled on use.

#include "container/clock.h"
#include "container/container_entry.h"
#include "container/container_state.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace kivo {

class Ref;
class ServiceContainer;
struct PlatformComponents;
template <typename T>
class AsyncController;

namespace detail {

template <typename T>
struct InstanceDef {
  std::function<std::shared_ptr<T>(Ref)> create;
  std::function<void(T&)> onEnd;
};

template <typename T>
struct AsyncDef {
  Lifetime lifetime;
  std::function<QCoro::Task<T>(Ref)> compute;
};

template <typename C>
struct ControllerDef {
  Lifetime lifetime;
  std::function<std::shared_ptr<C>()> create;
};

template <typename T>
class InstanceEntry;
template <typename T>
class AsyncEntry;
template <typename T>
class ProviderEntry;
template <typename C>
class ControllerEntry;
template <typename T>
class ValueAwaiter;
template <typename T>
QCoro::Task<T> settledValue(std::shared_ptr<AsyncEntry<T>> entry);

}  // namespace detail

template <typename T>
class InstanceProvider;
template <typename T>
class AsyncProvider;
template <typename C>
class ControllerProvider;

// ---------------------------------------------------------------------------
// What a computation (or an instance's creation) reaches the container
// through. It belongs to one run: once that run no longer counts, every use
// but isCurrent() throws ComputationCancelled. Cheap to copy; pass by value.

class Ref {
 public:
  // The instance, created if needed; this entry now depends on it.
  template <typename T>
  std::shared_ptr<T> watch(const InstanceProvider<T>& provider) const;
  // `co_await` it: the accessor's value once it has one; this entry is
  // computed again whenever that value changes. A failure of the accessor
  // comes as DependencyFailure (let it pass: the container records it as
  // this entry's failure, with the original exception, and does not retry).
  template <typename T>
  detail::ValueAwaiter<T> watch(const AsyncProvider<T>& provider) const;
  template <typename C>
  detail::ValueAwaiter<typename C::Value> watch(const ControllerProvider<C>& provider) const;

  template <typename T>
  std::shared_ptr<T> read(const InstanceProvider<T>& provider) const;
  template <typename T>
  AsyncState<T> read(const AsyncProvider<T>& provider) const;
  template <typename C>
  std::shared_ptr<C> controller(const ControllerProvider<C>& provider) const;

  // Whether this run still counts.
  bool isCurrent() const;

  // The platform components of the container this entry belongs to.
  PlatformComponents& platform() const;

 private:
  template <typename>
  friend class detail::InstanceEntry;
  template <typename>
  friend class detail::AsyncEntry;
  template <typename>
  friend class detail::ValueAwaiter;

  Ref(const std::shared_ptr<detail::EntryBase>& entry, std::uint64_t run)
      : entry_(entry), run_(run) {}
  std::shared_ptr<detail::EntryBase> current() const;
  template <typename T>
  detail::ValueAwaiter<T> watchValue(std::shared_ptr<detail::AsyncEntry<T>> dependency) const;

  std::weak_ptr<detail::EntryBase> entry_;
  std::uint64_t run_ = 0;
};

// ---------------------------------------------------------------------------
// Accessor definitions. Copies share their identity: all copies name one
// entry of a container.

template <typename T>
class InstanceProvider {
 public:
  using Create = std::function<std::shared_ptr<T>(Ref)>;
  using OnEnd = std::function<void(T&)>;

  explicit InstanceProvider(Create create, OnEnd onEnd = {})
      : def_(std::make_shared<const detail::InstanceDef<T>>(
            detail::InstanceDef<T>{std::move(create), std::move(onEnd)})) {}

 private:
  friend class ServiceContainer;
  friend class Ref;
  std::shared_ptr<const detail::InstanceDef<T>> def_;
};

template <typename T>
class AsyncProvider {
 public:
  using Value = T;
  using Compute = std::function<QCoro::Task<T>(Ref)>;

  AsyncProvider(Lifetime lifetime, Compute compute)
      : def_(std::make_shared<const detail::AsyncDef<T>>(
            detail::AsyncDef<T>{lifetime, std::move(compute)})) {}

 private:
  friend class ServiceContainer;
  friend class Ref;
  std::shared_ptr<const detail::AsyncDef<T>> def_;
};

// One asynchronous accessor per parameter value (Param needs operator<).
template <typename Param, typename T>
class AsyncFamily {
 public:
  using Compute = std::function<QCoro::Task<T>(Ref, Param)>;

  AsyncFamily(Lifetime lifetime, Compute compute)
      : members_(std::make_shared<Members>(Members{lifetime, std::move(compute), {}})) {}

  AsyncProvider<T> operator()(const Param& param) const {
    auto& byParam = members_->byParam;
    auto it = byParam.find(param);
    if (it == byParam.end()) {
      it = byParam
               .emplace(param, AsyncProvider<T>(members_->lifetime,
                                                [compute = members_->compute, param](Ref ref) {
                                                  return compute(std::move(ref), param);
                                                }))
               .first;
    }
    return it->second;
  }

 private:
  struct Members {
    Lifetime lifetime;
    Compute compute;
    std::map<Param, AsyncProvider<T>> byParam;
  };
  std::shared_ptr<Members> members_;
};

template <typename C>
class ControllerProvider {
 public:
  using Controller = C;
  using Value = typename C::Value;
  using Create = std::function<std::shared_ptr<C>()>;

  explicit ControllerProvider(
      Lifetime lifetime, Create create = [] { return std::make_shared<C>(); })
      : def_(std::make_shared<const detail::ControllerDef<C>>(
            detail::ControllerDef<C>{lifetime, std::move(create)})) {}

 private:
  friend class ServiceContainer;
  friend class Ref;
  std::shared_ptr<const detail::ControllerDef<C>> def_;
};

// ---------------------------------------------------------------------------
// Base of the controllers behind ControllerProvider. The container creates
// the controller with its entry and keeps it for the entry's life; build()
// runs for the first value and again after each invalidation. An operation
// that waits should keep the controller alive itself (for example through
// the shared_ptr that ServiceContainer::controller returned).

template <typename T>
class AsyncController {
 public:
  using Value = T;

  virtual ~AsyncController() = default;
  AsyncController(const AsyncController&) = delete;
  AsyncController& operator=(const AsyncController&) = delete;

  // The entry's state; the initial loading state once the entry has ended.
  AsyncState<T> state() const;

 protected:
  AsyncController() = default;

  virtual QCoro::Task<T> build(Ref ref) = 0;
  // Makes `value` the current value, as a computation's result would be:
  // a running build() no longer counts and watchers are computed again.
  void setValue(T value);
  // The owning container, or null once it has ended. Ask again after every
  // co_await.
  ServiceContainer* container() const;

 private:
  template <typename>
  friend class detail::ControllerEntry;
  std::weak_ptr<detail::AsyncEntry<T>> entry_;
};

// ---------------------------------------------------------------------------
// A screen's subscription to an asynchronous value. Destroying or resetting
// it unwatches, which may discard the entry.

template <typename T>
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept
      : entry_(std::move(other.entry_)), listener_(std::exchange(other.listener_, 0)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      entry_ = std::move(other.entry_);
      listener_ = std::exchange(other.listener_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Valid until the container next changes anything; copy what you keep.
  const AsyncState<T>& state() const;
  bool isActive() const;
  void reset();

 private:
  friend class ServiceContainer;
  Subscription(std::weak_ptr<detail::AsyncEntry<T>> entry, std::uint64_t listener)
      : entry_(std::move(entry)), listener_(listener) {}

  std::weak_ptr<detail::AsyncEntry<T>> entry_;
  std::uint64_t listener_ = 0;
};

// ---------------------------------------------------------------------------

class ServiceContainer : public QObject {
 public:
  // Without a clock, retries wait on QTimers.
  explicit ServiceContainer(std::shared_ptr<Clock> clock = {}, QObject* parent = nullptr);
  // Ends every entry, latest result first: on-end callbacks run, running
  // computations no longer count, and subscriptions go inert.
  ~ServiceContainer() override;
  ServiceContainer(const ServiceContainer&) = delete;
  ServiceContainer& operator=(const ServiceContainer&) = delete;

  // The instance, created on first use. A failed creation throws and is
  // tried again on the next use.
  template <typename T>
  std::shared_ptr<T> read(const InstanceProvider<T>& provider);

  // The current state, without subscribing. It starts a kept entry (or its
  // owed recomputation); an entry discarded when unwatched is not created
  // by a read, since nothing would keep it.
  template <typename T>
  AsyncState<T> read(const AsyncProvider<T>& provider);
  template <typename C>
  AsyncState<typename C::Value> read(const ControllerProvider<C>& provider);

  template <typename C>
  std::shared_ptr<C> controller(const ControllerProvider<C>& provider);

  // Subscribes a screen. `onChange` runs after every change of the state,
  // not for the state at the time of watching.
  template <typename T>
  [[nodiscard]] Subscription<T> watch(const AsyncProvider<T>& provider,
                                      std::function<void()> onChange = {});
  template <typename C>
  [[nodiscard]] Subscription<typename C::Value> watch(const ControllerProvider<C>& provider,
                                                      std::function<void()> onChange = {});

  // Marks the entry stale: it is computed again at once when watched, else on
  // its next use. Views keep the previous result meanwhile (a refresh).
  template <typename T>
  void invalidate(const AsyncProvider<T>& provider);
  template <typename C>
  void invalidate(const ControllerProvider<C>& provider);

  // Waits until the entry is no longer loading (retries included) and gives
  // its value or rethrows its failure. Keeps the entry watched meanwhile.
  // Throws ComputationCancelled if the container ends first.
  template <typename T>
  QCoro::Task<T> future(const AsyncProvider<T>& provider);
  template <typename C>
  QCoro::Task<typename C::Value> future(const ControllerProvider<C>& provider);

  Clock& clock() const { return *clock_; }

  // The platform components services are built from: the program registers
  // the real ones when it starts, tests put doubles here before first use.
  PlatformComponents& platform() const { return *platform_; }

 private:
  friend class detail::EntryBase;
  friend class Ref;

  template <typename Entry, typename Def>
  std::shared_ptr<Entry> find(const std::shared_ptr<const Def>& def) const;
  template <typename Entry, typename Def>
  std::shared_ptr<Entry> obtain(const std::shared_ptr<const Def>& def);
  template <typename T>
  AsyncState<T> readState(std::shared_ptr<detail::AsyncEntry<T>> entry, Lifetime lifetime);
  template <typename T>
  Subscription<T> subscribe(std::shared_ptr<detail::AsyncEntry<T>> entry,
                            std::function<void()> onChange);

  void discard(detail::EntryBase& entry);
  std::uint64_t nextResultOrder() { return ++results_; }

  std::shared_ptr<Clock> clock_;
  std::unique_ptr<PlatformComponents> platform_;
  std::unordered_map<const void*, std::shared_ptr<detail::EntryBase>> entries_;
  std::uint64_t results_ = 0;
  bool ending_ = false;
};

}  // namespace kivo

// The entries behind the accessors and the member templates.
#include "container/service_container_impl.h"
