#include "data/study_store.h"

#include "domain/errors.h"

#include <QMetaObject>

#include <utility>

namespace kivo {

namespace {

const QString kKeyPrefix = QStringLiteral("study.key.");

bool expires(const QString& name) {
  return name.startsWith(u"bundle:") || name.startsWith(u"media:");
}

[[noreturn]] void scopeEnded() {
  throw std::logic_error("a study store scope was used after its transaction ended");
}

}  // namespace

// --- StudyEntries ------------------------------------------------------------

QCoro::Task<void> StudyEntries::save(QString owner, QString name, Json object) {
  if (!object.is_object()) {
    throw FormatError("study entry " + toStdString(name) + " must be a JSON object");
  }
  std::string text;
  try {
    text = object.dump();
  } catch (const Json::exception& error) {
    throw DecodingException(std::string("study entry is not valid JSON text: ") + error.what());
  }
  co_await put(std::move(owner), std::move(name), QByteArray::fromStdString(text));
}

QCoro::Task<std::optional<Json>> StudyEntries::json(QString owner, QString name) {
  const std::optional<QByteArray> bytes = co_await get(owner, name);
  if (!bytes) {
    co_return std::nullopt;
  }
  Json value;
  try {
    // The parser rejects malformed UTF-8 as well as malformed JSON.
    value = Json::parse(bytes->cbegin(), bytes->cend());
  } catch (const Json::exception& error) {
    throw DecodingException("study entry " + toStdString(name) +
                            " is not UTF-8 JSON text: " + error.what());
  }
  if (!value.is_object()) {
    throw FormatError("study entry " + toStdString(name) + " is not a JSON object");
  }
  co_return value;
}

// --- AsyncLock ---------------------------------------------------------------

namespace detail {

bool AsyncLock::Acquire::await_ready() noexcept {
  if (lock_.held_ || !lock_.waiters_.empty()) {
    return false;
  }
  lock_.held_ = true;
  return true;
}

void AsyncLock::release() {
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The lock stays held: it now belongs to the waiter. Resuming it from the
  // event loop keeps the releasing coroutine's stack out of its way.
  const std::coroutine_handle<> next = waiters_.front();
  waiters_.pop_front();
  QMetaObject::invokeMethod(&context_, [next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace detail

// --- Keys --------------------------------------------------------------------

class StudyStore::KeyAwait {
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

// Started once per owner and not awaited itself: its outcome, a key or a
// failure, stays in the lookup for the store's whole life.
QCoro::Task<void> StudyStore::lookUpKey(SecretStore& secrets, RandomSource& random, QString owner,
                                        std::shared_ptr<detail::KeyLookup> lookup) {
  try {
    const QString entry = kKeyPrefix + owner;
    const std::optional<QString> stored = co_await secrets.read(entry);
    QByteArray key;
    if (stored) {
      auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) {
        throw DecodingException("the stored study key is not Base64 text");
      }
      key = std::move(*decoded);
      if (key.size() != kEntryKeySize) {
        throw CipherException("the stored study key does not have 32 bytes");
      }
    } else {
      key = random.bytes(kEntryKeySize);
      co_await secrets.write(entry, QString::fromLatin1(key.toBase64()));
    }
    lookup->key = std::move(key);
  } catch (...) {
    lookup->failure = std::current_exception();
  }
  lookup->done = true;
  for (const std::coroutine_handle<> waiter : std::exchange(lookup->waiters, {})) {
    waiter.resume();
  }
}

StudyStore::KeyAwait StudyStore::key(const QString& owner) {
  std::shared_ptr<detail::KeyLookup>& slot = keys_[owner];
  if (!slot) {
    slot = std::make_shared<detail::KeyLookup>();
    lookUpKey(secrets_, random_, owner, slot);
  }
  return KeyAwait(slot);
}

const QByteArray* StudyStore::readyKey(const QString& owner) const {
  const auto found = keys_.constFind(owner);
  if (found == keys_.cend() || !(*found)->done || (*found)->failure) {
    return nullptr;
  }
  return &(*found)->key;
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

StudyStore::~StudyStore() = default;

void StudyStore::close() {
  closed_ = true;
  database_.reset();
}

StudyDatabase& StudyStore::database() {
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
  return *database_;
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

QCoro::Task<void> StudyStore::write(QString owner, QString name, QByteArray bytes,
                                    std::shared_ptr<bool> scope) {
  const Address address(owner, name);
  const QByteArray key = co_await this->key(owner);
  const QByteArray sealed =
      cipher_.seal(key, random_.bytes(kEntryNonceSize), address.associated, bytes);
  std::optional<detail::AsyncLock::Guard> guard;
  if (!scope) {
    co_await lock_.acquire();
    guard.emplace(lock_);
  } else if (!*scope) {
    scopeEnded();
  }
  database().put(address.owner, address.name, sealed, clock_.nowMs());
}

QCoro::Task<std::optional<QByteArray>> StudyStore::read(QString owner, QString name,
                                                        std::shared_ptr<bool> scope) {
  const Address address(owner, name);
  std::optional<detail::AsyncLock::Guard> guard;
  if (!scope) {
    co_await lock_.acquire();
    guard.emplace(lock_);
  } else if (!*scope) {
    scopeEnded();
  }
  StudyDatabase& db = database();
  QByteArray sealed;
  bool expired = false;
  {
    const StudyDatabase::Row row = db.select(address.owner, address.name);
    if (!row.found()) {
      co_return std::nullopt;
    }
    // Expiry looks at the stamp only, before any key or decryption.
    expired = expires(name) && clock_.nowMs() - row.stamp() > kExpiryMs;
    if (!expired) {
      if (row.data().size() < kEntryOverhead) {
        throw CipherException("malformed study entry: shorter than nonce and tag");
      }
      // With the key at hand, decrypt straight from SQLite's buffer.
      if (const QByteArray* ready = readyKey(owner)) {
        co_return cipher_.open(*ready, address.associated, row.data());
      }
      sealed = row.data().toByteArray();
    }
  }
  if (expired) {
    db.remove(address.owner, address.name);
    co_return std::nullopt;
  }
  // The row has been read: other operations need not wait for the key.
  guard.reset();
  const QByteArray key = co_await this->key(owner);
  co_return cipher_.open(key, address.associated, sealed);
}

QCoro::Task<void> StudyStore::purge(QString owner, std::shared_ptr<bool> scope) {
  std::optional<detail::AsyncLock::Guard> guard;
  if (!scope) {
    co_await lock_.acquire();
    guard.emplace(lock_);
  } else if (!*scope) {
    scopeEnded();
  }
  database().purge(owner.toUtf8(), clock_.nowMs() - kExpiryMs);
}

// --- Scope -------------------------------------------------------------------

StudyStore::Scope::Scope(StudyStore& store) : store_(store), open_(std::make_shared<bool>(false)) {
  store_.database().begin();
  *open_ = true;
}

StudyStore::Scope::~Scope() {
  if (*open_) {
    *open_ = false;
    if (store_.database_) {
      store_.database_->rollback();
    }
  }
}

void StudyStore::Scope::commit() {
  store_.database().commit();
  *open_ = false;
}

QCoro::Task<void> StudyStore::Scope::put(QString owner, QString name, QByteArray bytes) {
  return store_.write(std::move(owner), std::move(name), std::move(bytes), open_);
}

QCoro::Task<std::optional<QByteArray>> StudyStore::Scope::get(QString owner, QString name) {
  return store_.read(std::move(owner), std::move(name), open_);
}

QCoro::Task<void> StudyStore::Scope::purgeExpired(QString owner) {
  return store_.purge(std::move(owner), open_);
}

}  // namespace kivo
