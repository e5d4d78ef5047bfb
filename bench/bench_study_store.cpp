// StudyStore against its floor: the same SQLite statements on the same file,
// with the same connection settings, plus one AES-256-GCM seal or open and
// nothing else. Compare Store* with Floor* of the same size:
//   put/get of 1 KB entries — goal within 1.5× of the floor;
//   get of a 50 MB "media:" entry against a bare 50 MB decrypt — goal 1.3×
//   (FloorGetMedia50M shows how much of that SQLite's own read takes).

#include "data/study_store.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using kivo::StudyStore;

// Half of each row's key, and the first part of the associated data in the floor. The floor
// benchmarks convert it to UTF-8 once before their loops, so that conversion is not timed there.
const QString kOwner = QStringLiteral("s-1001");
constexpr qsizetype kSmall = 1024;
// 52,428,800 bytes. The floor casts sizes to int for SQLite and EVP, so a larger value must stay
// below 2 GiB, including the 28 bytes that sealing adds.
constexpr qsizetype kMedia = 50 * 1024 * 1024;

// Runs a task to its end. Uncontended store operations with a known key end
// without suspending, so the loop is rarely entered.
// The result is shared with the settling coroutine, which takes it by value.
template <typename T>
struct Settled {
  std::optional<T> value;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out) {
  T value = co_await std::move(task);
  // The value goes in before the flag is set, because drive dereferences the optional as soon as
  // it sees done.
  out->value.emplace(std::move(value));
  out->done = true;
}

QCoro::Task<void> settle(QCoro::Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

template <typename T>
T drive(QCoro::Task<T> task) {
  const auto out = std::make_shared<Settled<T>>();
  // A QCoro task starts at once, so a task that never suspends has already set done when settle
  // returns, and the loop below is skipped.
  auto waiter = settle(std::move(task), out);
  while (!out->done) {
    // Without WaitForMoreEvents this returns at once when nothing is pending. The loop spins
    // instead of sleeping, which keeps wake-up delay out of the timings.
    QCoreApplication::processEvents();
  }
  return std::move(*out->value);
}

// Chosen over the template for tasks without a result, since std::optional cannot hold void; a
// shared flag is enough.
void drive(QCoro::Task<void> task) {
  const auto done = std::make_shared<bool>(false);
  auto waiter = settle(std::move(task), done);
  while (!*done) {
    QCoreApplication::processEvents();
  }
}

// A store over a temporary folder, its key already looked up.
struct StoreSetup {
  kivo::test::MemorySecretStore secrets;
  kivo::SystemWallClock clock;
  kivo::test::TempDirectories directories;
  kivo::SecureRandomSource random;
  // Declared last because it is built from the four members above: they exist before it and are
  // destroyed after it.
  StudyStore store{secrets, clock, directories, random};

  // Floor prepares statements on the cache table but never creates it, so it relies on the store
  // having set up the file by the end of this put.
  StoreSetup() { drive(store.put(kOwner, QStringLiteral("warm-up"), "x")); }
  QString path() const {
    return QDir(directories.applicationSupport()).filePath(QStringLiteral("study.sqlite"));
  }
};

// Unlike assert, this keeps its argument in release builds, so the calls wrapped in it still run.
// Nothing here catches the exception: a failed step ends the run instead of yielding a timing.
void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

// The floor: raw SQLite and EVP calls on the store's file.
class Floor {
 public:
  explicit Floor(const QString& path) {
    check(sqlite3_open(QFile::encodeName(path).constData(), &db_) == SQLITE_OK, "open");
    // WAL mode is recorded in the database file, but synchronous belongs to the connection and has
    // to be set on this one. With FULL, each commit waits for the log to be synced, and put's time
    // includes that.
    check(sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr,
                       nullptr, nullptr) == SQLITE_OK,
          "pragma");
    // No columns are named, so the table must have exactly four, in the order owner, name, data,
    // stamp.
    check(sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO cache VALUES (?, ?, ?, ?)", -1, &insert_,
                             nullptr) == SQLITE_OK,
          "prepare");
    check(sqlite3_prepare_v2(db_, "SELECT data,stamp FROM cache WHERE owner=? AND name=?", -1,
                             &select_, nullptr) == SQLITE_OK,
          "prepare");
    // The key is new for each Floor, so get can open only entries that the same object has put,
    // not those the store wrote.
    check(RAND_bytes(key_, sizeof key_) == 1, "key");
    encrypt_ = EVP_CIPHER_CTX_new();
    decrypt_ = EVP_CIPHER_CTX_new();
    // Only the cipher is fixed here. Later init calls pass a null cipher to keep it and supply
    // just the key and nonce, so the contexts are reused without a new allocation per message.
    check(EVP_EncryptInit_ex(encrypt_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_DecryptInit_ex(decrypt_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1,
          "cipher");
  }
  ~Floor() {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while any remain.
    sqlite3_finalize(insert_);
    sqlite3_finalize(select_);
    sqlite3_close(db_);
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
  }

  // Lays out nonce (12 bytes), ciphertext, tag (16). GCM does not pad, so 1024 plain bytes become
  // 1052, with the ciphertext at 12 and the tag at 1036.
  QByteArray seal(const QByteArray& plain, const QByteArray& associated) {
    QByteArray out(28 + plain.size(), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Each message needs a fresh nonce, as repeating one under the same key breaks GCM.
    check(RAND_bytes(o, 12) == 1, "nonce");
    int n = 0;
    // The update with a null output feeds the associated data and must precede the plaintext. The
    // tag can be read only after the final call, which itself writes no bytes in GCM.
    check(EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, key_, o) == 1 &&
              EVP_EncryptUpdate(encrypt_, nullptr, &n,
                                reinterpret_cast<const unsigned char*>(associated.data()),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_EncryptUpdate(encrypt_, o + 12, &n,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(encrypt_, o + 12 + plain.size(), &n) == 1 &&
              EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_GCM_GET_TAG, 16, o + 12 + plain.size()) == 1,
          "seal");
    return out;
  }

  // Reverses seal and expects at least its 28 bytes of overhead: 1052 bytes in give 1024 out.
  QByteArray open(const char* sealed, qsizetype size, const QByteArray& associated) {
    const auto* s = reinterpret_cast<const unsigned char*>(sealed);
    QByteArray out(size - 28, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    unsigned char tag[16];
    // Copied because the ctrl call takes a non-const pointer.
    std::copy_n(s + size - 16, 16, tag);
    int n = 0;
    // The tag has to be set before the final call, which compares it. A different key, altered
    // bytes or other associated data fail there, and check throws before out is returned.
    check(EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, key_, s) == 1 &&
              EVP_DecryptUpdate(decrypt_, nullptr, &n,
                                reinterpret_cast<const unsigned char*>(associated.data()),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_DecryptUpdate(decrypt_, o, &n, s + 12, static_cast<int>(size - 28)) == 1 &&
              EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1 &&
              EVP_DecryptFinal_ex(decrypt_, o + out.size(), &n) == 1,
          "open");
    return out;
  }

  void put(const QByteArray& owner, const QByteArray& name, const QByteArray& plain, qint64 stamp) {
    // Binding the ciphertext to "s-1001/reading:L1" means it does not open under another owner or
    // name.
    const QByteArray sealed = seal(plain, owner + '/' + name);
    // SQLITE_STATIC makes SQLite use these buffers without copying, so they must live until the
    // step is done. Every put binds all four parameters again before stepping.
    sqlite3_bind_text(insert_, 1, owner.constData(), static_cast<int>(owner.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, name.constData(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 3, sealed.constData(), static_cast<int>(sealed.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(insert_, 4, stamp);
    check(sqlite3_step(insert_) == SQLITE_DONE, "insert");
    sqlite3_reset(insert_);
  }

  QByteArray get(const QByteArray& owner, const QByteArray& name) {
    sqlite3_bind_text(select_, 1, owner.constData(), static_cast<int>(owner.size()), SQLITE_STATIC);
    sqlite3_bind_text(select_, 2, name.constData(), static_cast<int>(name.size()), SQLITE_STATIC);
    // A missing entry gives SQLITE_DONE and therefore throws; there is no empty result for it.
    check(sqlite3_step(select_) == SQLITE_ROW, "select");
    // Decrypts straight from SQLite's own memory, which stays valid only until the statement is
    // reset, so the reset comes afterwards.
    const QByteArray plain = open(static_cast<const char*>(sqlite3_column_blob(select_, 0)),
                                  sqlite3_column_bytes(select_, 0), owner + '/' + name);
    // Also required before the next get, since a statement still on a row rejects new bindings.
    sqlite3_reset(select_);
    return plain;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  EVP_CIPHER_CTX* encrypt_ = nullptr;
  EVP_CIPHER_CTX* decrypt_ = nullptr;
  unsigned char key_[32];
};

void StorePut1K(benchmark::State& state) {
  StoreSetup setup;
  const QByteArray plain(kSmall, 'p');
  for (auto _ : state) {
    drive(setup.store.put(kOwner, QStringLiteral("reading:L1"), plain));
  }
}

void FloorPut1K(benchmark::State& state) {
  StoreSetup setup;
  // Closed before the floor opens the same file. The setup itself stays in scope because that file
  // lies in its folder, and the floor, declared later, is destroyed first.
  setup.store.close();
  Floor floor(setup.path());
  const QByteArray plain(kSmall, 'p');
  const QByteArray owner = kOwner.toUtf8();
  for (auto _ : state) {
    floor.put(owner, "reading:L1", plain, QDateTime::currentMSecsSinceEpoch());
  }
}

void StoreGet1K(benchmark::State& state) {
  StoreSetup setup;
  drive(setup.store.put(kOwner, QStringLiteral("reading:L1"), QByteArray(kSmall, 'p')));
  for (auto _ : state) {
    benchmark::DoNotOptimize(drive(setup.store.get(kOwner, QStringLiteral("reading:L1"))));
  }
}

void FloorGet1K(benchmark::State& state) {
  StoreSetup setup;
  setup.store.close();
  Floor floor(setup.path());
  const QByteArray owner = kOwner.toUtf8();
  // Written by the floor itself, since its key cannot open the store's entries, and before the
  // loop so that only reads are timed.
  floor.put(owner, "reading:L1", QByteArray(kSmall, 'p'), QDateTime::currentMSecsSinceEpoch());
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.get(owner, "reading:L1"));
  }
}

void StoreGetMedia50M(benchmark::State& state) {
  StoreSetup setup;
  drive(setup.store.put(kOwner, QStringLiteral("media:L1"), QByteArray(kMedia, 'v')));
  for (auto _ : state) {
    benchmark::DoNotOptimize(drive(setup.store.get(kOwner, QStringLiteral("media:L1"))));
  }
  // Counts plain bytes, not sealed ones, so the throughput of the three media benchmarks compares
  // directly.
  state.SetBytesProcessed(state.iterations() * kMedia);
}

void FloorGetMedia50M(benchmark::State& state) {
  StoreSetup setup;
  setup.store.close();
  Floor floor(setup.path());
  const QByteArray owner = kOwner.toUtf8();
  floor.put(owner, "media:L1", QByteArray(kMedia, 'v'), QDateTime::currentMSecsSinceEpoch());
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.get(owner, "media:L1"));
  }
  state.SetBytesProcessed(state.iterations() * kMedia);
}

// Seals once in memory and times only open. The setup is still needed because Floor's constructor
// opens the file and prepares its statements.
void BareDecrypt50M(benchmark::State& state) {
  StoreSetup setup;
  setup.store.close();
  Floor floor(setup.path());
  const QByteArray associated = kOwner.toUtf8() + "/media:L1";
  const QByteArray sealed = floor.seal(QByteArray(kMedia, 'v'), associated);
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.open(sealed.constData(), sealed.size(), associated));
  }
  state.SetBytesProcessed(state.iterations() * kMedia);
}

}  // namespace

BENCHMARK(StorePut1K);
BENCHMARK(FloorPut1K);
BENCHMARK(StoreGet1K);
BENCHMARK(FloorGet1K);
BENCHMARK(StoreGetMedia50M)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorGetMedia50M)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDecrypt50M)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Must exist before any benchmark runs, as drive processes events through it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
