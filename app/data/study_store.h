#pragma once

#include "data/platform.h"
#include "data/study_store_native.h"
#include "domain/json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <concepts>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kivo {

// Named entries of an owner, encrypted with the owner's key. StudyStore
// reaches them on its own; StudyStore::Scope inside one transaction.
class StudyEntries {
 public:
  virtual ~StudyEntries() = default;

  // Encrypts and writes the entry, replacing an entry of the same name.
  virtual QCoro::Task<void> put(QString owner, QString name, QByteArray bytes) = 0;
  // The entry's bytes; none when there is no entry or it has expired.
  // An entry that fails authentication throws CipherException and stays.
  virtual QCoro::Task<std::optional<QByteArray>> get(QString owner, QString name) = 0;
  // Deletes the owner's expired "bundle:" and "media:" entries.
  virtual QCoro::Task<void> purgeExpired(QString owner) = 0;

  // put of the object's UTF-8 JSON text; a value that is not an object is a
  // FormatError.
  QCoro::Task<void> save(QString owner, QString name, Json object);
  // get, then UTF-8 and JSON decoding (DecodingException on bad text); a
  // stored value that is not an object is a FormatError.
  QCoro::Task<std::optional<Json>> json(QString owner, QString name);
};

namespace detail {

// First come, first served lock for coroutines of one thread. A released
// lock passes straight to the next waiter, which resumes from the event loop.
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
    explicit Guard(AsyncLock& lock) : lock_(&lock) {}
    ~Guard() { lock_->release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    AsyncLock* lock_;
  };

  Acquire acquire() { return Acquire(*this); }
  void release();

 private:
  bool held_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
  QObject context_;  // posted hand-overs are dropped with the lock
};

// One owner's key lookup, shared by every operation that needs the key.
struct KeyLookup {
  bool done = false;
  QByteArray key;
  std::exception_ptr failure;
  std::vector<std::coroutine_handle<>> waiters;
};

}  // namespace detail

// The encrypted local database "study.sqlite": entries by owner and name,
// each sealed with AES-256-GCM under the owner's key from the secret store.
// Everything runs on the thread that created it; the file opens on the first
// operation and stays open until close(). The store must outlive its
// operations.
class StudyStore final : public StudyEntries {
 public:
  // "bundle:" and "media:" entries older than this are not served.
  static constexpr qint64 kExpiryMs = 2'592'000'000;

  // The operations of one transaction. The body of `transaction` must use
  // these, and await each before it returns: the store's own operations
  // wait for the transaction to end.
  class Scope final : public StudyEntries {
   public:
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() override;

    QCoro::Task<void> put(QString owner, QString name, QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> get(QString owner, QString name) override;
    QCoro::Task<void> purgeExpired(QString owner) override;

   private:
    friend class StudyStore;
    explicit Scope(StudyStore& store);  // begins the transaction
    void commit();

    StudyStore& store_;
    std::shared_ptr<bool> open_;
  };

  StudyStore(SecretStore& secrets, WallClock& clock, Directories& directories,
             RandomSource& random);
  ~StudyStore() override;
  StudyStore(const StudyStore&) = delete;
  StudyStore& operator=(const StudyStore&) = delete;

  QCoro::Task<void> put(QString owner, QString name, QByteArray bytes) override;
  QCoro::Task<std::optional<QByteArray>> get(QString owner, QString name) override;
  QCoro::Task<void> purgeExpired(QString owner) override;

  // Runs `body(scope)` (a coroutine returning QCoro::Task<T>) as one
  // database transaction and answers its result. Every change made through
  // the scope is committed together when the body succeeds and rolled back
  // when it fails; the failure then propagates. Operations from outside wait
  // until the transaction has ended, and transactions run one at a time.
  template <typename Body>
    requires std::invocable<Body&, Scope&>
  auto transaction(Body body) -> std::invoke_result_t<Body&, Scope&>;

  // Closes the database; later operations fail with StorageException.
  void close();

 private:
  class Address;
  class KeyAwait;

  // `scope` is null for an operation of the store itself, which takes the
  // lock; a scope's operations already run under it.
  QCoro::Task<void> write(QString owner, QString name, QByteArray bytes,
                          std::shared_ptr<bool> scope);
  QCoro::Task<std::optional<QByteArray>> read(QString owner, QString name,
                                              std::shared_ptr<bool> scope);
  QCoro::Task<void> purge(QString owner, std::shared_ptr<bool> scope);

  StudyDatabase& database();
  KeyAwait key(const QString& owner);
  const QByteArray* readyKey(const QString& owner) const;
  static QCoro::Task<void> lookUpKey(SecretStore& secrets, RandomSource& random, QString owner,
                                     std::shared_ptr<detail::KeyLookup> lookup);

  SecretStore& secrets_;
  WallClock& clock_;
  Directories& directories_;
  RandomSource& random_;
  std::unique_ptr<StudyDatabase> database_;
  std::exception_ptr openFailure_;
  bool closed_ = false;
  EntryCipher cipher_;
  QHash<QString, std::shared_ptr<detail::KeyLookup>> keys_;
  detail::AsyncLock lock_;
};

template <typename Body>
  requires std::invocable<Body&, StudyStore::Scope&>
auto StudyStore::transaction(Body body) -> std::invoke_result_t<Body&, Scope&> {
  using Result = typename std::invoke_result_t<Body&, Scope&>::value_type;
  co_await lock_.acquire();
  const detail::AsyncLock::Guard guard(lock_);
  // Leaving this frame without commit (the body or the commit failed) rolls
  // the transaction back before the lock is released.
  Scope scope(*this);
  if constexpr (std::is_void_v<Result>) {
    co_await body(scope);
    scope.commit();
  } else {
    Result result = co_await body(scope);
    scope.commit();
    co_return std::move(result);
  }
}

}  // namespace kivo
