#pragma once

#include "async/async_lock.h"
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

// Receives an entry slice by slice (StudyEntries::stream).
using EntrySink = StudyDatabase::Sink;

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
  // The entry's bytes handed to `sink` in order, so that a video need not be
  // held whole; false when there is no entry or it has expired. The sink may
  // run on another thread, one slice at a time, never after the task has
  // ended; a failure it throws passes on. The slices are authenticated only
  // when the task ends well: when it fails (CipherException when the entry
  // fails authentication), whatever the sink made of them must be dropped.
  // This one sinks get()'s bytes at once.
  virtual QCoro::Task<bool> stream(QString owner, QString name, EntrySink sink);

  // put of the object's UTF-8 JSON text; a value that is not an object is a
  // FormatError, text beyond kJsonSizeLimit a DecodingException.
  QCoro::Task<void> save(QString owner, QString name, Json object);
  // get, then UTF-8 and JSON decoding within the limits of domain/json_text.h
  // (DecodingException on bad text); a stored value that is not an object is
  // a FormatError.
  QCoro::Task<std::optional<Json>> json(QString owner, QString name);
};

namespace detail {

// One owner's key lookup, shared by every operation that needs the key.
struct KeyLookup {
  bool done = false;
  // The key had to be made anew and the entries sealed for the lost one
  // were removed: a row read before this lookup ended is gone.
  bool discarded = false;
  QByteArray key;
  std::exception_ptr failure;
  std::vector<std::coroutine_handle<>> waiters;
};

}  // namespace detail

// The encrypted local database "study.sqlite": entries by owner and name,
// each sealed with AES-256-GCM under the owner's key from the secret store.
// It is used from the thread that created it, where its operations complete;
// entries of kLargeEntry bytes or more are sealed and written, or read and
// opened, on a pool thread while the store's lock keeps every other
// operation waiting (in a transaction, on the store's thread). The
// file opens on the first operation and stays open until close(). Operations
// still running when the store goes fail with StorageException (a large
// write already handed to its worker completes); the secret store and the
// random source must outlive the store's operations.
//
// A key that the secret store no longer holds (a reset keyring) is made
// anew, and every entry sealed with the lost key, which can never be read
// again, is removed first. Creating a key is serialised across processes by
// a lock file in the application-support folder.
class StudyStore final : public StudyEntries {
 public:
  // Entries this large (videos) are sealed and written, and read, on a
  // worker thread.
  static constexpr qsizetype kLargeEntry = kStreamedValue;
  // "bundle:" and "media:" entries older than this are not served.
  static constexpr qint64 kExpiryMs = 2'592'000'000;

  // Name of the lock file, beside the database, that serialises the
  // creation of keys across processes.
  static inline const QString kKeyLockName = QStringLiteral("study-key.lock");

  // The operations of one transaction. The body of `transaction` must use
  // these, and await each before it returns: the store's own operations
  // wait for the transaction to end. A transaction never waits for the
  // secret store: its keys are looked up before it begins, and an entry of
  // an owner whose key is not at hand is a std::logic_error.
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
    Scope(StudyStore& store, std::shared_ptr<bool> alive);  // begins the transaction
    void commit();
    StudyStore& store();

    StudyStore& store_;
    std::shared_ptr<bool> alive_;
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
  // An entry of kLargeEntry bytes or more is read and decrypted slice by
  // slice on a worker thread, which runs the sink, while the store's lock
  // keeps every other operation waiting.
  QCoro::Task<bool> stream(QString owner, QString name, EntrySink sink) override;
  // put of the content of the file at `path` (a lesson video), read and
  // sealed slice by slice on a worker thread while the store's lock keeps
  // every other operation waiting: it is never held whole. A file that
  // cannot be read in full is a StorageException, and nothing is written.
  QCoro::Task<void> putFile(QString owner, QString name, QString path);
  // When the entry was last written (ms since the Unix epoch, device clock),
  // read without its key; none when there is no such entry.
  QCoro::Task<std::optional<qint64>> stamp(QString owner, QString name);

  // Runs `body(scope)` (a coroutine returning QCoro::Task<T>) as one
  // database transaction and answers its result. Every change made through
  // the scope is committed together when the body succeeds and rolled back
  // when it fails; the failure then propagates. Operations from outside wait
  // until the transaction has ended, and transactions run one at a time.
  // The owner's key is looked up first, before the transaction begins; a
  // failure of that lookup fails the transaction with nothing begun.
  // The body may take the scope by reference, the one exception to taking
  // coroutine parameters by value: the scope lives in the frame of the
  // transaction, which awaits the body's task to its end and, if it is
  // itself destroyed while waiting, destroys that task before the scope.
  // The body must await everything it starts on the scope before it ends.
  template <typename Body>
  requires std::invocable<Body&, Scope&>
  auto transaction(QString owner, Body body) -> std::invoke_result_t<Body&, Scope&>;
  // The same for a body that reaches only owners whose keys are at hand.
  template <typename Body>
  requires std::invocable<Body&, Scope&>
  auto transaction(Body body) -> std::invoke_result_t<Body&, Scope&>;

  // Closes the database; later operations fail with StorageException.
  void close();

 private:
  class Address;

  class KeyAwait {
   public:
    explicit KeyAwait(std::shared_ptr<detail::KeyLookup> lookup) : lookup_(std::move(lookup)) {}
    bool await_ready() const noexcept { return lookup_->done; }
    void await_suspend(std::coroutine_handle<> waiter) { lookup_->waiters.push_back(waiter); }
    QByteArray await_resume() const {
      if (lookup_->failure) {
        std::rethrow_exception(lookup_->failure);
      }
      return lookup_->key;
    }

   private:
    std::shared_ptr<detail::KeyLookup> lookup_;
  };

  // `scope` is null for an operation of the store itself, which takes the
  // lock; a scope's operations already run under it.
  QCoro::Task<void> write(QString owner, QString name, QByteArray bytes,
                          std::shared_ptr<bool> scope);
  QCoro::Task<std::optional<QByteArray>> read(QString owner, QString name,
                                              std::shared_ptr<bool> scope);
  QCoro::Task<void> purge(QString owner, std::shared_ptr<bool> scope);

  template <typename Body>
  auto run(std::optional<QString> owner, Body body) -> std::invoke_result_t<Body&, Scope&>;

  StudyDatabase& database();
  std::shared_ptr<StudyDatabase> sharedDatabase();
  // Made on first use: setting it up starts OpenSSL (its configuration
  // and providers), which a start on the sign-in screen never needs.
  EntryCipher& cipher();
  // The owner's key lookup, started when there is none or the last failed.
  std::shared_ptr<detail::KeyLookup> keyLookup(const QString& owner);
  const QByteArray* readyKey(const QString& owner) const;
  // The key for an operation of a transaction, which never waits for it.
  const QByteArray& scopeKey(const QString& owner, const std::shared_ptr<bool>& scope) const;
  QCoro::Task<void> lookUpKey(QString owner, std::shared_ptr<detail::KeyLookup> lookup);

  SecretStore& secrets_;
  WallClock& clock_;
  Directories& directories_;
  RandomSource& random_;
  // Shared with a worker that may still be writing when the store closes.
  std::shared_ptr<StudyDatabase> database_;
  std::exception_ptr openFailure_;
  bool closed_ = false;
  // Made on first use (see cipher()).
  std::unique_ptr<EntryCipher> cipher_;
  QHash<QString, std::shared_ptr<detail::KeyLookup>> keys_;
  std::shared_ptr<detail::AsyncLock> lock_ = std::make_shared<detail::AsyncLock>();
  // Cleared when the store goes; operations check it after every wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace detail {
// Throws StorageException once the store that started an operation has gone.
void ensureStoreAlive(const std::shared_ptr<bool>& alive);
}  // namespace detail

template <typename Body>
requires std::invocable<Body&, StudyStore::Scope&>
auto StudyStore::transaction(QString owner, Body body) -> std::invoke_result_t<Body&, Scope&> {
  return run(std::optional<QString>(std::move(owner)), std::move(body));
}

template <typename Body>
requires std::invocable<Body&, StudyStore::Scope&>
auto StudyStore::transaction(Body body) -> std::invoke_result_t<Body&, Scope&> {
  return run(std::optional<QString>(), std::move(body));
}

template <typename Body>
auto StudyStore::run(std::optional<QString> owner, Body body)
    -> std::invoke_result_t<Body&, Scope&> {
  using Result = typename std::invoke_result_t<Body&, Scope&>::value_type;
  // Taken before the first wait: the store may be gone after any of them.
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  if (owner) {
    // A keychain prompt or a slow secret service must not hold a write
    // transaction open, which would keep every other writer of the file out.
    KeyAwait pending(keyLookup(*owner));
    co_await pending;
  }
  auto acquiring = lock->acquire();
  co_await acquiring;
  const detail::AsyncLock::Guard guard(lock);
  detail::ensureStoreAlive(alive);
  // Leaving this frame without commit (the body or the commit failed) rolls
  // the transaction back before the lock is released.
  Scope scope(*store, alive);
  auto task = body(scope);
  if constexpr (std::is_void_v<Result>) {
    co_await std::move(task);
    scope.commit();
  } else {
    Result result = co_await std::move(task);
    scope.commit();
    co_return std::move(result);
  }
}

}  // namespace kivo
