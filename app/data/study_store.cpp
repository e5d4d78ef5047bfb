#include "data/study_store.h"

#include "async/resume_later.h"
#include "data/study_records.h"

#include "domain/errors.h"
#include "domain/json_text.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMetaObject>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <utility>

namespace kivo {

namespace {

const QString kKeyPrefix = QStringLiteral("study.key.");

bool expires(const QString& name) { return records::expires(name); }

[[noreturn]] void scopeEnded() {
  throw std::logic_error("a study store scope was used after its transaction ended");
}

// Runs putSealed on a pool thread and answers once it has ended, with its
// failure as it was thrown. The database is shared so that it stays open for
// the worker even when the store is closed meanwhile.
QCoro::Task<void> writeLarge(std::shared_ptr<StudyDatabase> database, QByteArray owner,
                             QByteArray name, qint64 stamp, QByteArray key, QByteArray nonce,
                             QByteArray associated, QByteArray plain) {
  QFuture<std::exception_ptr> work = QtConcurrent::run([=]() -> std::exception_ptr {
    try {
      database->putSealed(owner, name, stamp, key, nonce, associated, plain);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  });
  const std::exception_ptr failure = co_await work;
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// The same for a file's content, read slice by slice as it is sealed.
QCoro::Task<void> writeFile(std::shared_ptr<StudyDatabase> database, QByteArray owner,
                            QByteArray name, qint64 stamp, QByteArray key, QByteArray nonce,
                            QByteArray associated, QString path) {
  QFuture<std::exception_ptr> work = QtConcurrent::run([=]() -> std::exception_ptr {
    try {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        throw StorageException("study store: cannot open the file to store");
      }
      const qint64 size = file.size();
      database->putSealedFrom(
          owner, name, stamp, key, nonce, associated, size, [&file](char* out, qsizetype length) {
            if (file.read(out, length) != length) {
              throw StorageException("study store: cannot read the file to store");
            }
          });
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  });
  const std::exception_ptr failure = co_await work;
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// A large entry read whole, with its stamp.
struct LargeRead {
  QByteArray plain;
  qint64 stamp = 0;
};

// The same for reading a large entry whole.
QCoro::Task<LargeRead> readLarge(std::shared_ptr<StudyDatabase> database,
                                 StudyDatabase::Location row, QByteArray key,
                                 QByteArray associated) {
  struct Outcome {
    LargeRead read;
    std::exception_ptr failure;
  };
  QFuture<Outcome> work = QtConcurrent::run([=]() -> Outcome {
    try {
      Outcome outcome;
      outcome.read.plain = database->readOpened(row, key, associated, &outcome.read.stamp);
      return outcome;
    } catch (...) {
      return {{}, std::current_exception()};
    }
  });
  Outcome outcome = co_await work;
  if (outcome.failure) {
    std::rethrow_exception(outcome.failure);
  }
  co_return std::move(outcome.read);
}

// And for handing one to a sink slice by slice, unless its stamp is before
// `cutoff`: false then, with nothing sunk.
QCoro::Task<bool> streamLarge(std::shared_ptr<StudyDatabase> database, StudyDatabase::Location row,
                              QByteArray key, QByteArray associated, std::optional<qint64> cutoff,
                              EntrySink sink) {
  struct Outcome {
    bool served = false;
    std::exception_ptr failure;
  };
  QFuture<Outcome> work = QtConcurrent::run([=, sink = std::move(sink)]() -> Outcome {
    try {
      if (cutoff) {
        const std::optional<qint64> stamp = database->stampOf(row.rowid);
        if (!stamp || *stamp < *cutoff) {
          return {false, nullptr};
        }
      }
      database->readOpenedTo(row, key, associated, sink);
      return {true, nullptr};
    } catch (...) {
      return {false, std::current_exception()};
    }
  });
  const Outcome outcome = co_await work;
  if (outcome.failure) {
    std::rethrow_exception(outcome.failure);
  }
  co_return outcome.served;
}

}  // namespace

// --- StudyEntries ------------------------------------------------------------

QCoro::Task<void> StudyEntries::save(QString owner, QString name, Json object) {
  if (!object.is_object()) {
    throw FormatError("study entry " + toStdString(name) + " must be a JSON object");
  }
  std::string text = jsonTextWithinLimit(object, "study entry " + toStdString(name));
  auto writing = put(std::move(owner), std::move(name), QByteArray::fromStdString(text));
  co_await std::move(writing);
}

QCoro::Task<bool> StudyEntries::stream(QString owner, QString name, EntrySink sink) {
  auto reading = get(std::move(owner), std::move(name));
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!bytes) {
    co_return false;
  }
  sink(*bytes);
  co_return true;
}

QCoro::Task<std::optional<Json>> StudyEntries::json(QString owner, QString name) {
  auto reading = get(owner, name);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!bytes) {
    co_return std::nullopt;
  }
  Json value = parseJsonText(std::string_view(bytes->constData(), std::size_t(bytes->size())),
                             "study entry " + toStdString(name));
  if (!value.is_object()) {
    throw FormatError("study entry " + toStdString(name) + " is not a JSON object");
  }
  // Moved, not copied: a long outbox is thousands of values.
  co_return std::move(value);
}

// --- Keys --------------------------------------------------------------------

namespace {

constexpr std::chrono::milliseconds kKeyLockPoll{25};
constexpr std::chrono::milliseconds kKeyLockLimit{15000};

// The cross-process lock on creating keys, taken without blocking the
// thread. A lock left by a process that died is stale and taken over.
QCoro::Task<std::unique_ptr<QLockFile>> takeKeyLock(QString folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    throw StorageException("study store: cannot create the application-support folder");
  }
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(StudyStore::kKeyLockName));
  lock->setStaleLockTime(0);  // stale only when its process is gone
  for (auto waited = std::chrono::milliseconds::zero(); !lock->tryLock(0); waited += kKeyLockPoll) {
    if (lock->error() != QLockFile::LockFailedError || waited >= kKeyLockLimit) {
      throw SecretStoreException("study store: cannot take the key creation lock");
    }
    auto sleeping = QCoro::sleepFor(kKeyLockPoll);
    co_await std::move(sleeping);
  }
  co_return lock;
}

QByteArray decodedKey(const QString& stored) {
  auto decoded =
      QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    throw DecodingException("the stored study key is not Base64 text");
  }
  if (decoded.decoded.size() != kEntryKeySize) {
    throw CipherException("the stored study key does not have 32 bytes");
  }
  return std::move(decoded.decoded);
}

}  // namespace

// Started once per owner and not awaited itself: its outcome, a key or a
// failure, stays in the lookup. Parameters by value and members reached only
// while the store is alive: the lookup may end after the store.
QCoro::Task<void> StudyStore::lookUpKey(QString owner, std::shared_ptr<detail::KeyLookup> lookup) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  SecretStore* const secrets = &secrets_;
  const QString folder = directories_.applicationSupport();
  const QString entry = kKeyPrefix + owner;
  try {
    auto firstRead = secrets->read(entry);
    std::optional<QString> stored = co_await std::move(firstRead);
    std::unique_ptr<QLockFile> creating;
    if (!stored) {
      // Another process may be creating this very key: take the lock and
      // look again, so that two processes end with one key between them.
      auto locking = takeKeyLock(folder);
      creating = co_await std::move(locking);
      auto secondRead = secrets->read(entry);
      stored = co_await std::move(secondRead);
    }
    if (stored) {
      lookup->key = decodedKey(*stored);
    } else {
      auto acquiring = lock->acquire();
      co_await acquiring;
      QByteArray key;
      qint64 removed = 0;
      {
        const detail::AsyncLock::Guard guard(lock);
        detail::ensureStoreAlive(alive);
        key = store->random_.bytes(kEntryKeySize);
        // Whatever was sealed with a lost key can never be opened again:
        // it goes before the new key exists, so no entry of the old key is
        // ever met under the new one.
        removed = store->database().removeOwner(owner.toUtf8());
      }
      if (removed > 0) {
        qWarning(
            "study store: a student's key was missing; %lld entries that can no longer "
            "be read were removed",
            static_cast<long long>(removed));
      }
      lookup->discarded = true;
      auto writing = secrets->write(entry, QString::fromLatin1(key.toBase64()));
      co_await std::move(writing);
      lookup->key = std::move(key);
    }
  } catch (...) {
    lookup->failure = std::current_exception();
  }
  lookup->done = true;
  resumeLater(std::exchange(lookup->waiters, {}));
}

std::shared_ptr<detail::KeyLookup> StudyStore::keyLookup(const QString& owner) {
  std::shared_ptr<detail::KeyLookup>& slot = keys_[owner];
  // A failed lookup answers the operations that shared it; the next
  // operation asks the secret store again.
  if (!slot || (slot->done && slot->failure)) {
    slot = std::make_shared<detail::KeyLookup>();
    lookUpKey(owner, slot);
  }
  return slot;
}

const QByteArray* StudyStore::readyKey(const QString& owner) const {
  const auto found = keys_.constFind(owner);
  if (found == keys_.cend() || !(*found)->done || (*found)->failure) {
    return nullptr;
  }
  return &(*found)->key;
}

const QByteArray& StudyStore::scopeKey(const QString& owner,
                                       const std::shared_ptr<bool>& scope) const {
  if (!*scope) {
    scopeEnded();
  }
  const QByteArray* key = readyKey(owner);
  if (key == nullptr) {
    throw std::logic_error(
        "a study store transaction reached an owner whose key was not looked up before it began");
  }
  return *key;
}

// --- Store -------------------------------------------------------------------

class StudyStore::Address {
 public:
  Address(const QString& owner, const QString& name)
      : owner(owner.toUtf8()), name(name.toUtf8()), associated(this->owner + '/' + this->name) {}

  const QByteArray owner;
  const QByteArray name;
  const QByteArray associated;  // binds the entry to its owner and name
};

StudyStore::StudyStore(SecretStore& secrets, WallClock& clock, Directories& directories,
                       RandomSource& random)
    : secrets_(secrets), clock_(clock), directories_(directories), random_(random) {}

StudyStore::~StudyStore() { *alive_ = false; }

void StudyStore::close() {
  closed_ = true;
  database_.reset();
}

StudyDatabase& StudyStore::database() { return *sharedDatabase(); }

EntryCipher& StudyStore::cipher() {
  if (!cipher_) {
    cipher_ = std::make_unique<EntryCipher>();
  }
  return *cipher_;
}

std::shared_ptr<StudyDatabase> StudyStore::sharedDatabase() {
  if (closed_) {
    throw StorageException("study store: the database is closed");
  }
  if (!database_) {
    if (openFailure_) {
      std::rethrow_exception(openFailure_);
    }
    try {
      database_ = StudyDatabase::open(directories_.applicationSupport());
    } catch (...) {
      openFailure_ = std::current_exception();
      throw;
    }
  }
  return database_;
}

QCoro::Task<void> StudyStore::put(QString owner, QString name, QByteArray bytes) {
  return write(std::move(owner), std::move(name), std::move(bytes), nullptr);
}

QCoro::Task<std::optional<QByteArray>> StudyStore::get(QString owner, QString name) {
  return read(std::move(owner), std::move(name), nullptr);
}

QCoro::Task<void> StudyStore::purgeExpired(QString owner) {
  return purge(std::move(owner), nullptr);
}

QCoro::Task<std::optional<qint64>> StudyStore::stamp(QString owner, QString name) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  auto acquiring = lock->acquire();
  co_await acquiring;
  const detail::AsyncLock::Guard guard(lock);
  detail::ensureStoreAlive(alive);
  const Address address(owner, name);
  const std::optional<StudyDatabase::Location> row =
      store->database().locate(address.owner, address.name);
  if (!row) {
    co_return std::nullopt;
  }
  co_return row->stamp;
}

QCoro::Task<void> StudyStore::write(QString owner, QString name, QByteArray bytes,
                                    std::shared_ptr<bool> scope) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  const Address address(owner, name);
  std::optional<detail::AsyncLock::Guard> guard;
  QByteArray key;
  if (scope) {
    key = scopeKey(owner, scope);
  } else {
    // The key first, so that no other operation waits for the secret store.
    KeyAwait pending(keyLookup(owner));
    key = co_await pending;
    auto acquiring = lock->acquire();
    co_await acquiring;
    guard.emplace(lock);
    detail::ensureStoreAlive(alive);
  }
  if (!scope && bytes.size() >= kLargeEntry) {
    // Sealing and writing a video takes long enough to be seen: it runs on a
    // worker thread while this operation holds the lock, so nothing else
    // touches the connection meanwhile. Nonce and stamp are taken here.
    auto writing =
        writeLarge(store->sharedDatabase(), address.owner, address.name, store->clock_.nowMs(), key,
                   store->random_.bytes(kEntryNonceSize), address.associated, bytes);
    co_await std::move(writing);
    co_return;
  }
  const QByteArray sealed =
      store->cipher().seal(key, store->random_.bytes(kEntryNonceSize), address.associated, bytes);
  store->database().put(address.owner, address.name, sealed, store->clock_.nowMs());
}

QCoro::Task<void> StudyStore::putFile(QString owner, QString name, QString path) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  const Address address(owner, name);
  // The key first, so that no other operation waits for the secret store.
  KeyAwait pending(keyLookup(owner));
  const QByteArray key = co_await pending;
  auto acquiring = lock->acquire();
  co_await acquiring;
  const detail::AsyncLock::Guard guard(lock);
  detail::ensureStoreAlive(alive);
  auto writing =
      writeFile(store->sharedDatabase(), address.owner, address.name, store->clock_.nowMs(), key,
                store->random_.bytes(kEntryNonceSize), address.associated, path);
  co_await std::move(writing);
}

QCoro::Task<std::optional<QByteArray>> StudyStore::read(QString owner, QString name,
                                                        std::shared_ptr<bool> scope) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  const Address address(owner, name);
  std::optional<detail::AsyncLock::Guard> guard;
  if (!scope) {
    auto acquiring = lock->acquire();
    co_await acquiring;
    guard.emplace(lock);
    detail::ensureStoreAlive(alive);
  } else if (!*scope) {
    scopeEnded();
  }
  StudyDatabase& db = store->database();
  std::optional<StudyDatabase::Found> found = db.find(address.owner, address.name);
  if (!found) {
    co_return std::nullopt;
  }
  // Expiry looks at the stamp only, before any key or decryption. A large
  // entry's stamp comes with its value, read while it is decrypted (an
  // expired one is dropped unseen).
  const auto expired = [&](qint64 stamp) {
    return expires(name) && store->clock_.nowMs() - stamp > kExpiryMs;
  };
  if (found->sealed && expired(found->row.stamp)) {
    db.remove(address.owner, address.name);
    co_return std::nullopt;
  }
  if (const QByteArray* ready = store->readyKey(owner)) {
    if (found->sealed) {
      co_return store->cipher().open(*ready, address.associated, *found->sealed);
    }
    LargeRead large;
    if (scope) {
      large.plain = db.readOpened(found->row, *ready, address.associated, &large.stamp);
    } else {
      // A video's worth of reading and decrypting runs on a worker thread
      // while this operation holds the lock, as a large write does.
      auto reading = readLarge(store->sharedDatabase(), found->row, *ready, address.associated);
      large = co_await std::move(reading);
    }
    if (expired(large.stamp)) {
      store->database().remove(address.owner, address.name);
      co_return std::nullopt;
    }
    co_return std::move(large.plain);
  }
  if (scope) {
    scopeKey(owner, scope);  // a transaction does not wait for a key
  }
  if (!found->sealed) {
    // A large entry is not held sealed while the key is looked up: it is
    // found again, with the key, once the lookup has ended.
    guard.reset();
    const std::shared_ptr<detail::KeyLookup> lookup = store->keyLookup(owner);
    KeyAwait pending(lookup);
    co_await pending;
    detail::ensureStoreAlive(alive);
    if (lookup->discarded) {
      co_return std::nullopt;  // sealed with a lost key, and removed with it
    }
    auto again = store->read(std::move(owner), std::move(name), nullptr);
    co_return co_await std::move(again);
  }
  const QByteArray sealed = std::move(*found->sealed);
  // The row has been read: other operations need not wait for the key.
  guard.reset();
  const std::shared_ptr<detail::KeyLookup> lookup = store->keyLookup(owner);
  KeyAwait pending(lookup);
  const QByteArray key = co_await pending;
  detail::ensureStoreAlive(alive);
  if (lookup->discarded) {
    co_return std::nullopt;  // sealed with a lost key, and removed with it
  }
  co_return store->cipher().open(key, address.associated, sealed);
}

QCoro::Task<bool> StudyStore::stream(QString owner, QString name, EntrySink sink) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  const Address address(owner, name);
  // At most twice round: once more after waiting for the key.
  for (;;) {
    auto acquiring = lock->acquire();
    co_await acquiring;
    std::optional<detail::AsyncLock::Guard> guard;
    guard.emplace(lock);
    detail::ensureStoreAlive(alive);
    StudyDatabase& db = store->database();
    const std::optional<StudyDatabase::Found> found = db.find(address.owner, address.name);
    if (!found) {
      co_return false;
    }
    if (found->sealed && expires(name) && store->clock_.nowMs() - found->row.stamp > kExpiryMs) {
      db.remove(address.owner, address.name);
      co_return false;
    }
    if (const QByteArray* ready = store->readyKey(owner)) {
      if (found->sealed) {
        const QByteArray plain = store->cipher().open(*ready, address.associated, *found->sealed);
        sink(plain);
        co_return true;
      }
      // The stamp first, on the worker too (it walks the whole value): an
      // expired video never reaches the sink.
      const std::optional<qint64> cutoff =
          expires(name) ? std::optional<qint64>(store->clock_.nowMs() - kExpiryMs) : std::nullopt;
      auto streaming = streamLarge(store->sharedDatabase(), found->row, *ready, address.associated,
                                   cutoff, std::move(sink));
      const bool served = co_await std::move(streaming);
      if (!served) {
        store->database().remove(address.owner, address.name);
      }
      co_return served;
    }
    // Nothing is read before the key is at hand; other operations go on
    // while it is looked up.
    guard.reset();
    const std::shared_ptr<detail::KeyLookup> lookup = store->keyLookup(owner);
    KeyAwait pending(lookup);
    co_await pending;
    detail::ensureStoreAlive(alive);
    if (lookup->discarded) {
      co_return false;  // sealed with a lost key, and removed with it
    }
  }
}

QCoro::Task<void> StudyStore::purge(QString owner, std::shared_ptr<bool> scope) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<detail::AsyncLock> lock = lock_;
  StudyStore* const store = this;
  std::optional<detail::AsyncLock::Guard> guard;
  if (!scope) {
    auto acquiring = lock->acquire();
    co_await acquiring;
    guard.emplace(lock);
    detail::ensureStoreAlive(alive);
  } else if (!*scope) {
    scopeEnded();
  }
  store->database().purge(owner.toUtf8(), store->clock_.nowMs() - kExpiryMs);
}

// --- Scope -------------------------------------------------------------------

StudyStore::Scope::Scope(StudyStore& store, std::shared_ptr<bool> alive)
    : store_(store), alive_(std::move(alive)), open_(std::make_shared<bool>(false)) {
  store_.database().begin();
  *open_ = true;
}

StudyStore::Scope::~Scope() {
  if (*open_) {
    *open_ = false;
    if (*alive_ && store_.database_) {
      store_.database_->rollback();
    }
  }
}

void StudyStore::Scope::commit() {
  store().database().commit();
  *open_ = false;
}

StudyStore& StudyStore::Scope::store() {
  detail::ensureStoreAlive(alive_);
  return store_;
}

QCoro::Task<void> StudyStore::Scope::put(QString owner, QString name, QByteArray bytes) {
  return store().write(std::move(owner), std::move(name), std::move(bytes), open_);
}

QCoro::Task<std::optional<QByteArray>> StudyStore::Scope::get(QString owner, QString name) {
  return store().read(std::move(owner), std::move(name), open_);
}

QCoro::Task<void> StudyStore::Scope::purgeExpired(QString owner) {
  return store().purge(std::move(owner), open_);
}

namespace detail {

void ensureStoreAlive(const std::shared_ptr<bool>& alive) {
  if (!*alive) {
    throw StorageException("study store: the store has gone");
  }
}

}  // namespace detail

}  // namespace kivo
