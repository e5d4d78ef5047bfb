#include "data/study_store_native.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <string>
#include <utility>

namespace kivo {

namespace {

// EVP takes int lengths; larger values are fed in slices of this size.
constexpr qsizetype kSliceSize = qsizetype{1} << 30;

const unsigned char* bytes(QByteArrayView view) {
  return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

[[noreturn]] void cipherFailure(const char* what) { throw CipherException(what); }

evp_cipher_ctx_st* newContext() {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) {
    cipherFailure("cannot create a cipher context");
  }
  return ctx;
}

void checkKeyAndNonce(QByteArrayView key, QByteArrayView nonce) {
  if (key.size() != kEntryKeySize) {
    cipherFailure("the entry key does not have 32 bytes");
  }
  if (nonce.size() != kEntryNonceSize) {
    cipherFailure("the entry nonce does not have 12 bytes");
  }
}

// Runs `update` over `in` in slices, writing to `out`.
template <typename Update>
void feed(EVP_CIPHER_CTX* ctx, Update update, QByteArrayView in, char* out) {
  for (qsizetype done = 0; done < in.size();) {
    const int slice = static_cast<int>(std::min(kSliceSize, in.size() - done));
    int written = 0;
    if (update(ctx, bytes(out + done), &written, bytes(in) + done, slice) != 1 ||
        written != slice) {
      cipherFailure("the cipher failed");
    }
    done += slice;
  }
}

void addAssociated(EVP_CIPHER_CTX* ctx, bool encrypt, QByteArrayView associated) {
  if (associated.size() > INT_MAX) {
    cipherFailure("associated data too long");
  }
  int ignored = 0;
  const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &ignored, bytes(associated),
                                             static_cast<int>(associated.size()))
                         : EVP_DecryptUpdate(ctx, nullptr, &ignored, bytes(associated),
                                             static_cast<int>(associated.size()));
  if (ok != 1) {
    cipherFailure("the cipher failed");
  }
}

// A full disk shows as SQLITE_FULL, or as an I/O error whose system error
// is ENOSPC (a failed write of the log or of a temporary file).
bool diskFull(sqlite3* db) {
  if (db == nullptr) {
    return false;
  }
  const int code = sqlite3_extended_errcode(db);
  return (code & 0xff) == SQLITE_FULL ||
         ((code & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC);
}

[[noreturn]] void storageFailure(sqlite3* db, const char* what) {
  std::string message = std::string("study store: ") + what + ": " +
                        (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  if (diskFull(db)) {
    throw StorageFullException(message);
  }
  throw StorageException(message);
}

void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    storageFailure(db, what);
  }
}

// Resets a statement (and drops its bindings' references) when leaving a scope.
class Reset {
 public:
  explicit Reset(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

void bindText(sqlite3* db, sqlite3_stmt* stmt, int index, QByteArrayView text) {
  check(db,
        sqlite3_bind_text64(stmt, index, text.data(), static_cast<sqlite3_uint64>(text.size()),
                            SQLITE_STATIC, SQLITE_UTF8),
        "bind");
}

void runToEnd(sqlite3* db, sqlite3_stmt* stmt, const char* what) {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    storageFailure(db, what);
  }
}

void exec(sqlite3* db, const char* sql) {
  check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

qint64 userVersion(sqlite3* db) {
  SqlStatement statement(db, "PRAGMA user_version");
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    storageFailure(db, "read the schema version");
  }
  return sqlite3_column_int64(statement.get(), 0);
}

// Slices in which a large entry is read while the one before is decrypted.
constexpr qsizetype kPipelinedSlice = qsizetype{4} << 20;

// Slices in which a large entry is sealed and written.
constexpr qsizetype kWriteSlice = qsizetype{1} << 20;

[[noreturn]] void malformedEntry() {
  throw CipherException("malformed study entry: shorter than nonce and tag");
}

// One value of the cache table opened for incremental I/O.
class Blob {
 public:
  Blob(sqlite3* db, qint64 rowid, bool writable) : db_(db) {
    check(db, sqlite3_blob_open(db, "main", "cache", "data", rowid, writable ? 1 : 0, &blob_),
          writable ? "write an entry" : "read an entry");
  }
  Blob(Blob&& other) noexcept : db_(other.db_), blob_(std::exchange(other.blob_, nullptr)) {}
  ~Blob() { sqlite3_blob_close(blob_); }
  Blob(const Blob&) = delete;
  Blob& operator=(const Blob&) = delete;
  Blob& operator=(Blob&&) = delete;

  qint64 size() const { return sqlite3_blob_bytes(blob_); }

  // Values are at most SQLite's length limit (below 2^31), so int offsets do.
  void read(char* out, qint64 size, qint64 offset) {
    check(db_, sqlite3_blob_read(blob_, out, static_cast<int>(size), static_cast<int>(offset)),
          "read an entry");
  }
  void write(const char* in, qint64 size, qint64 offset) {
    check(db_, sqlite3_blob_write(blob_, in, static_cast<int>(size), static_cast<int>(offset)),
          "write an entry");
  }
  void close() {
    const int rc = sqlite3_blob_close(std::exchange(blob_, nullptr));
    check(db_, rc, "close an entry");
  }

 private:
  sqlite3* db_;
  sqlite3_blob* blob_ = nullptr;
};

// The row's value opened for reading; one that cannot be an entry (not a
// blob or text, or shorter than nonce and tag) is malformed.
Blob entryBlob(sqlite3* db, const StudyDatabase::Location& row) {
  if (!row.hasBytes) {
    malformedEntry();
  }
  Blob blob(db, row.rowid, false);
  if (blob.size() < kEntryOverhead) {
    malformedEntry();
  }
  return blob;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The entries are encrypted, but their owners, names and stamps are not:
// the folder and the file are kept readable by the user only. SQLite gives
// its -wal and -shm files the database file's permissions.
QString prepareFile(const QString& directory) {
  if (directory.isEmpty() || !QDir().mkpath(directory)) {
    throw StorageException("study store: cannot create the application-support folder");
  }
  QFile::setPermissions(directory, kOwnerOnlyFolder);
  QString path = QDir(directory).filePath(StudyDatabase::kFileName);
  QFile file(path);
  if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) &&
      !file.exists()) {
    throw StorageException("study store: cannot create the database file");
  }
  file.close();
  QFile::setPermissions(path, kOwnerOnlyFile);
  return path;
}

}  // namespace

EntryCipher::EntryCipher() : encrypt_(newContext()), decrypt_(EVP_CIPHER_CTX_new()) {
  if (decrypt_ == nullptr ||
      EVP_EncryptInit_ex(encrypt_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_DecryptInit_ex(decrypt_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) {
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    cipherFailure("cannot set up AES-256-GCM");
  }
}

EntryCipher::~EntryCipher() {
  EVP_CIPHER_CTX_free(encrypt_);
  EVP_CIPHER_CTX_free(decrypt_);
}

QByteArray EntryCipher::seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated,
                             QByteArrayView plain) {
  checkKeyAndNonce(key, nonce);
  QByteArray out(kEntryOverhead + plain.size(), Qt::Uninitialized);
  std::copy_n(nonce.data(), kEntryNonceSize, out.data());
  if (EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
    cipherFailure("the cipher failed");
  }
  addAssociated(encrypt_, true, associated);
  char* body = out.data() + kEntryNonceSize;
  feed(encrypt_, EVP_EncryptUpdate, plain, body);
  int tail = 0;
  if (EVP_EncryptFinal_ex(encrypt_, bytes(body + plain.size()), &tail) != 1 || tail != 0 ||
      EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_GCM_GET_TAG, kEntryTagSize, body + plain.size()) !=
          1) {
    cipherFailure("the cipher failed");
  }
  return out;
}

QByteArray EntryCipher::open(QByteArrayView key, QByteArrayView associated, QByteArrayView sealed) {
  if (sealed.size() < kEntryOverhead) {
    cipherFailure("malformed study entry: shorter than nonce and tag");
  }
  const QByteArrayView nonce = sealed.first(kEntryNonceSize);
  const QByteArrayView body = sealed.sliced(kEntryNonceSize, sealed.size() - kEntryOverhead);
  unsigned char tag[kEntryTagSize];
  std::copy_n(bytes(sealed.last(kEntryTagSize)), kEntryTagSize, tag);
  checkKeyAndNonce(key, nonce);
  if (EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
    cipherFailure("the cipher failed");
  }
  addAssociated(decrypt_, false, associated);
  QByteArray out(body.size(), Qt::Uninitialized);
  feed(decrypt_, EVP_DecryptUpdate, body, out.data());
  int tail = 0;
  if (EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_GCM_SET_TAG, kEntryTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(decrypt_, bytes(out.data() + out.size()), &tail) != 1) {
    cipherFailure("study entry failed authentication");
  }
  return out;
}

void EntryCipher::openInPlace(QByteArrayView key, QByteArrayView associated, QByteArrayView nonce,
                              QByteArrayView tag, char* body, qsizetype size) {
  checkKeyAndNonce(key, nonce);
  if (tag.size() != kEntryTagSize) {
    cipherFailure("malformed study entry: shorter than nonce and tag");
  }
  unsigned char expected[kEntryTagSize];
  std::copy_n(bytes(tag), kEntryTagSize, expected);
  if (EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
    cipherFailure("the cipher failed");
  }
  addAssociated(decrypt_, false, associated);
  // GCM is a stream mode: input and output may be the same buffer.
  feed(decrypt_, EVP_DecryptUpdate, QByteArrayView(body, size), body);
  int tail = 0;
  if (EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_GCM_SET_TAG, kEntryTagSize, expected) != 1 ||
      EVP_DecryptFinal_ex(decrypt_, bytes(body + size), &tail) != 1) {
    cipherFailure("study entry failed authentication");
  }
}

EntrySealer::EntrySealer(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated)
    : ctx_(newContext()) {
  try {
    checkKeyAndNonce(key, nonce);
    if (EVP_EncryptInit_ex(ctx_, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1) {
      cipherFailure("cannot set up AES-256-GCM");
    }
    addAssociated(ctx_, true, associated);
  } catch (...) {
    EVP_CIPHER_CTX_free(ctx_);
    throw;
  }
}

EntrySealer::~EntrySealer() { EVP_CIPHER_CTX_free(ctx_); }

void EntrySealer::update(QByteArrayView plain, char* out) {
  feed(ctx_, EVP_EncryptUpdate, plain, out);
}

QByteArray EntrySealer::finish() {
  unsigned char ignored[16];
  int tail = 0;
  QByteArray tag(kEntryTagSize, Qt::Uninitialized);
  if (EVP_EncryptFinal_ex(ctx_, ignored, &tail) != 1 || tail != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, kEntryTagSize, tag.data()) != 1) {
    cipherFailure("the cipher failed");
  }
  return tag;
}

EntryOpener::EntryOpener(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated)
    : ctx_(newContext()) {
  try {
    checkKeyAndNonce(key, nonce);
    if (EVP_DecryptInit_ex(ctx_, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1) {
      cipherFailure("cannot set up AES-256-GCM");
    }
    addAssociated(ctx_, false, associated);
  } catch (...) {
    EVP_CIPHER_CTX_free(ctx_);
    throw;
  }
}

EntryOpener::~EntryOpener() { EVP_CIPHER_CTX_free(ctx_); }

void EntryOpener::update(char* body, qsizetype size) {
  // GCM is a stream mode: input and output may be the same buffer.
  feed(ctx_, EVP_DecryptUpdate, QByteArrayView(body, size), body);
}

void EntryOpener::finish(QByteArrayView tag) {
  if (tag.size() != kEntryTagSize) {
    cipherFailure("malformed study entry: shorter than nonce and tag");
  }
  unsigned char expected[kEntryTagSize];
  unsigned char ignored[16];
  std::copy_n(bytes(tag), kEntryTagSize, expected);
  int tail = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, kEntryTagSize, expected) != 1 ||
      EVP_DecryptFinal_ex(ctx_, ignored, &tail) != 1) {
    cipherFailure("study entry failed authentication");
  }
}

SqlStatement::SqlStatement(sqlite3* db, const char* sql) {
  check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), sql);
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

std::unique_ptr<StudyDatabase> StudyDatabase::open(const QString& directory) {
  const QString path = prepareFile(directory);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The connection is closed by the object from here on, also on failure.
  std::unique_ptr<StudyDatabase> database(new StudyDatabase(db));
  check(db, rc, "open study.sqlite");
  sqlite3_extended_result_codes(db, 1);
  // Another instance of the application may briefly hold the write lock.
  sqlite3_busy_timeout(db, 1000);

  // Version check and table creation in one write transaction, so two
  // processes cannot both create the table and a crash leaves version 0.
  // A new file gets 32 KiB pages (an existing one keeps the size it has).
  // Without a memory map, SQLite reads a video's overflow chain one page at a
  // time, and with 4 KiB pages that read alone took twice as long as
  // decrypting the video; with 32 KiB pages it is well below. A small write
  // costs one larger page in the log, which the sync at commit outweighs.
  exec(db, "PRAGMA page_size = 32768");
  exec(db, "BEGIN IMMEDIATE");
  try {
    const qint64 version = userVersion(db);
    if (version == 0) {
      exec(db,
           "CREATE TABLE cache (owner TEXT, name TEXT, data BLOB, stamp INTEGER, "
           "PRIMARY KEY(owner,name))");
      exec(db, "PRAGMA user_version = 1");
    } else if (version != 1) {
      throw StorageException("study store: study.sqlite has schema version " +
                             std::to_string(version) + ", this version reads only 1");
    }
    exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }

  // Write-ahead log: a commit appends to one file and needs one sync, and a
  // process killed in the middle of a transaction leaves the database as it
  // was at the last commit. synchronous=FULL syncs the log at every commit,
  // so a committed transaction also survives a power loss (NORMAL would not
  // guarantee that in WAL mode). The size limit keeps the log from staying
  // as large as the biggest video ever written.
  exec(db, "PRAGMA journal_mode = WAL");
  exec(db, "PRAGMA synchronous = FULL");
  exec(db, "PRAGMA journal_size_limit = 16777216");
  // No memory map: a read through one turns an I/O error, or a file made
  // shorter under the reader, into SIGBUS, which no caller can handle. A
  // video's overflow pages are read straight into the caller's buffer
  // instead (SQLite reads whole overflow pages past its page cache), and a
  // failed read is an error code like any other.
  exec(db, "PRAGMA mmap_size = 0");

  database->insert_ =
      std::make_unique<SqlStatement>(db, "INSERT OR REPLACE INTO cache VALUES (?, ?, ?, ?)");
  // The value itself is read through incremental blob I/O (see readOpened):
  // selecting it here would make SQLite copy a whole video into memory first.
  // typeof() and the rowid come from the row's header without that copy.
  database->locate_ = std::make_unique<SqlStatement>(
      db, "SELECT rowid,stamp,typeof(data) IN ('blob','text') FROM cache WHERE owner=? AND name=?");
  // Values below kStreamedValue come with the row, and so do their stamps.
  // length() and typeof() read the record header only, so a larger value is
  // not loaded, and its stamp, stored after it, is not reached.
  {
    const std::string small =
        "(typeof(data)<>'blob' OR length(data)<" + std::to_string(kStreamedValue) + ")";
    const std::string find = "SELECT rowid,typeof(data) IN ('blob','text'),CASE WHEN " + small +
                             " THEN stamp END,CASE WHEN " + small +
                             " THEN data END FROM cache WHERE owner=? AND name=?";
    database->find_ = std::make_unique<SqlStatement>(db, find.c_str());
  }
  database->stampOf_ = std::make_unique<SqlStatement>(db, "SELECT stamp FROM cache WHERE rowid=?");
  database->delete_ =
      std::make_unique<SqlStatement>(db, "DELETE FROM cache WHERE owner=? AND name=?");
  database->purge_ =
      std::make_unique<SqlStatement>(db,
                                     "DELETE FROM cache WHERE owner=? AND (name LIKE 'bundle:%' OR "
                                     "name LIKE 'media:%') AND stamp<?");
  database->removeOwner_ = std::make_unique<SqlStatement>(db, "DELETE FROM cache WHERE owner=?");
  database->begin_ = std::make_unique<SqlStatement>(db, "BEGIN IMMEDIATE");
  database->commit_ = std::make_unique<SqlStatement>(db, "COMMIT");
  database->rollback_ = std::make_unique<SqlStatement>(db, "ROLLBACK");
  return database;
}

StudyDatabase::StudyDatabase(sqlite3* db) : db_(db) {}

StudyDatabase::~StudyDatabase() {
  rollback();
  insert_.reset();
  locate_.reset();
  find_.reset();
  stampOf_.reset();
  delete_.reset();
  purge_.reset();
  removeOwner_.reset();
  begin_.reset();
  commit_.reset();
  rollback_.reset();
  sqlite3_close_v2(db_);
}

void StudyDatabase::put(QByteArrayView owner, QByteArrayView name, QByteArrayView data,
                        qint64 stamp) {
  sqlite3_stmt* stmt = insert_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  bindText(db_, stmt, 2, name);
  check(db_,
        sqlite3_bind_blob64(stmt, 3, data.data(), static_cast<sqlite3_uint64>(data.size()),
                            SQLITE_STATIC),
        "bind");
  check(db_, sqlite3_bind_int64(stmt, 4, stamp), "bind");
  runToEnd(db_, stmt, "write an entry");
}

void StudyDatabase::putSealed(QByteArrayView owner, QByteArrayView name, qint64 stamp,
                              QByteArrayView key, QByteArrayView nonce, QByteArrayView associated,
                              QByteArrayView plain) {
  EntrySealer sealer(key, nonce, associated);
  const qint64 total = kEntryOverhead + plain.size();
  begin();
  try {
    {
      // The same statement as put, with a zero-filled value of the entry's
      // size that the blob handle then fills in.
      sqlite3_stmt* stmt = insert_->get();
      const Reset reset(stmt);
      bindText(db_, stmt, 1, owner);
      bindText(db_, stmt, 2, name);
      check(db_, sqlite3_bind_zeroblob64(stmt, 3, static_cast<sqlite3_uint64>(total)), "bind");
      check(db_, sqlite3_bind_int64(stmt, 4, stamp), "bind");
      runToEnd(db_, stmt, "write an entry");
    }
    Blob blob(db_, sqlite3_last_insert_rowid(db_), true);
    blob.write(nonce.data(), kEntryNonceSize, 0);
    QByteArray slice(std::min<qsizetype>(kWriteSlice, plain.size()), Qt::Uninitialized);
    for (qsizetype done = 0; done < plain.size();) {
      const qsizetype size = std::min<qsizetype>(kWriteSlice, plain.size() - done);
      sealer.update(plain.sliced(done, size), slice.data());
      blob.write(slice.constData(), size, kEntryNonceSize + done);
      done += size;
    }
    const QByteArray tag = sealer.finish();
    blob.write(tag.constData(), kEntryTagSize, kEntryNonceSize + plain.size());
    blob.close();
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

void StudyDatabase::putSealedFrom(QByteArrayView owner, QByteArrayView name, qint64 stamp,
                                  QByteArrayView key, QByteArrayView nonce,
                                  QByteArrayView associated, qint64 size, const Fill& fill) {
  EntrySealer sealer(key, nonce, associated);
  begin();
  try {
    {
      sqlite3_stmt* stmt = insert_->get();
      const Reset reset(stmt);
      bindText(db_, stmt, 1, owner);
      bindText(db_, stmt, 2, name);
      const auto total = static_cast<sqlite3_uint64>(kEntryOverhead + size);
      check(db_, sqlite3_bind_zeroblob64(stmt, 3, total), "bind");
      check(db_, sqlite3_bind_int64(stmt, 4, stamp), "bind");
      runToEnd(db_, stmt, "write an entry");
    }
    Blob blob(db_, sqlite3_last_insert_rowid(db_), true);
    blob.write(nonce.data(), kEntryNonceSize, 0);
    QByteArray slice(std::min<qint64>(kWriteSlice, size), Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
      const qsizetype length = std::min<qint64>(kWriteSlice, size - done);
      fill(slice.data(), length);
      // GCM is a stream mode: the slice is sealed where it is.
      sealer.update(QByteArrayView(slice.constData(), length), slice.data());
      blob.write(slice.constData(), length, kEntryNonceSize + done);
      done += length;
    }
    const QByteArray tag = sealer.finish();
    blob.write(tag.constData(), kEntryTagSize, kEntryNonceSize + size);
    blob.close();
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

std::optional<StudyDatabase::Location> StudyDatabase::locate(QByteArrayView owner,
                                                             QByteArrayView name) {
  sqlite3_stmt* stmt = locate_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  bindText(db_, stmt, 2, name);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    storageFailure(db_, "read an entry");
  }
  return Location{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                  sqlite3_column_int(stmt, 2) != 0};
}

QByteArray StudyDatabase::readSealed(const Location& row) {
  Blob blob = entryBlob(db_, row);
  const qint64 size = blob.size();
  QByteArray sealed(size, Qt::Uninitialized);
  blob.read(sealed.data(), size, 0);
  return sealed;
}

std::optional<StudyDatabase::Found> StudyDatabase::find(QByteArrayView owner, QByteArrayView name) {
  sqlite3_stmt* stmt = find_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  bindText(db_, stmt, 2, name);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    storageFailure(db_, "read an entry");
  }
  Found found{Location{sqlite3_column_int64(stmt, 0), 0, sqlite3_column_int(stmt, 1) != 0},
              std::nullopt};
  if (!found.row.hasBytes || sqlite3_column_type(stmt, 3) != SQLITE_NULL) {
    found.row.stamp = sqlite3_column_int64(stmt, 2);
    const void* value = sqlite3_column_blob(stmt, 3);
    const int size = sqlite3_column_bytes(stmt, 3);
    if (value == nullptr && size > 0) {
      storageFailure(db_, "read an entry");  // out of memory
    }
    // Malformed before any key is looked up or anything decrypted.
    if (size < kEntryOverhead) {
      malformedEntry();
    }
    found.sealed.emplace(static_cast<const char*>(value), size);
  }
  return found;
}

QByteArray StudyDatabase::readOpened(const Location& row, QByteArrayView key,
                                     QByteArrayView associated, qint64* stamp) {
  Blob blob = entryBlob(db_, row);
  const qint64 size = blob.size();
  char nonce[kEntryNonceSize];
  char tag[kEntryTagSize];
  blob.read(nonce, kEntryNonceSize, 0);
  blob.read(tag, kEntryTagSize, size - kEntryTagSize);
  EntryOpener opener(key, QByteArrayView(nonce, kEntryNonceSize), associated);
  QByteArray plain(size - kEntryOverhead, Qt::Uninitialized);
  // Reading and decrypting take about as long as each other: slice i is
  // decrypted on a pool thread while slice i + 1 is read here. One slice is
  // decrypted at a time, in order, so the opener is never used by two
  // threads at once.
  std::exception_ptr failure;
  QFuture<void> decrypting;
  const auto decrypt = [&opener, &failure](char* body, qsizetype length) {
    try {
      opener.update(body, length);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  try {
    for (qsizetype done = 0; done < plain.size();) {
      const qsizetype slice = std::min<qsizetype>(kPipelinedSlice, plain.size() - done);
      blob.read(plain.data() + done, slice, kEntryNonceSize + done);
      decrypting.waitForFinished();
      if (failure) {
        std::rethrow_exception(failure);
      }
      decrypting = QtConcurrent::run(decrypt, plain.data() + done, slice);
      done += slice;
    }
    blob.close();
    if (stamp != nullptr) {
      const std::optional<qint64> found = stampOf(row.rowid);
      if (!found) {
        storageFailure(db_, "read an entry");
      }
      *stamp = *found;
    }
  } catch (...) {
    decrypting.waitForFinished();
    throw;
  }
  decrypting.waitForFinished();
  if (failure) {
    std::rethrow_exception(failure);
  }
  opener.finish(QByteArrayView(tag, kEntryTagSize));
  return plain;
}

std::optional<qint64> StudyDatabase::stampOf(qint64 rowid) {
  sqlite3_stmt* stmt = stampOf_->get();
  const Reset reset(stmt);
  check(db_, sqlite3_bind_int64(stmt, 1, rowid), "bind");
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    storageFailure(db_, "read an entry");
  }
  return sqlite3_column_int64(stmt, 0);
}

QByteArray StudyDatabase::readOpened(const Location& row, EntryCipher& cipher, QByteArrayView key,
                                     QByteArrayView associated) {
  Blob blob = entryBlob(db_, row);
  const qint64 size = blob.size();
  char nonce[kEntryNonceSize];
  char tag[kEntryTagSize];
  QByteArray plain(size - kEntryOverhead, Qt::Uninitialized);
  blob.read(nonce, kEntryNonceSize, 0);
  blob.read(plain.data(), plain.size(), kEntryNonceSize);
  blob.read(tag, kEntryTagSize, size - kEntryTagSize);
  blob.close();
  cipher.openInPlace(key, associated, QByteArrayView(nonce, kEntryNonceSize),
                     QByteArrayView(tag, kEntryTagSize), plain.data(), plain.size());
  return plain;
}

void StudyDatabase::readOpenedTo(const Location& row, QByteArrayView key, QByteArrayView associated,
                                 const Sink& sink) {
  Blob blob = entryBlob(db_, row);
  const qint64 size = blob.size();
  const qint64 body = size - kEntryOverhead;
  char nonce[kEntryNonceSize];
  char tag[kEntryTagSize];
  blob.read(nonce, kEntryNonceSize, 0);
  blob.read(tag, kEntryTagSize, size - kEntryTagSize);
  EntryOpener opener(key, QByteArrayView(nonce, kEntryNonceSize), associated);
  QByteArray slice(std::min<qint64>(kStreamedValue, body), Qt::Uninitialized);
  for (qint64 done = 0; done < body;) {
    const qsizetype length = std::min<qint64>(kStreamedValue, body - done);
    blob.read(slice.data(), length, kEntryNonceSize + done);
    opener.update(slice.data(), length);
    sink(QByteArrayView(slice.constData(), length));
    done += length;
  }
  blob.close();
  opener.finish(QByteArrayView(tag, kEntryTagSize));
}

void StudyDatabase::remove(QByteArrayView owner, QByteArrayView name) {
  sqlite3_stmt* stmt = delete_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  bindText(db_, stmt, 2, name);
  runToEnd(db_, stmt, "delete an entry");
}

void StudyDatabase::purge(QByteArrayView owner, qint64 cutoff) {
  sqlite3_stmt* stmt = purge_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  check(db_, sqlite3_bind_int64(stmt, 2, cutoff), "bind");
  runToEnd(db_, stmt, "purge expired entries");
}

qint64 StudyDatabase::removeOwner(QByteArrayView owner) {
  sqlite3_stmt* stmt = removeOwner_->get();
  const Reset reset(stmt);
  bindText(db_, stmt, 1, owner);
  runToEnd(db_, stmt, "remove an owner's entries");
  return sqlite3_changes64(db_);
}

void StudyDatabase::begin() {
  const Reset reset(begin_->get());
  runToEnd(db_, begin_->get(), "begin a transaction");
}

void StudyDatabase::commit() {
  const Reset reset(commit_->get());
  runToEnd(db_, commit_->get(), "commit a transaction");
}

void StudyDatabase::rollback() noexcept {
  if (db_ == nullptr || sqlite3_get_autocommit(db_) != 0) {
    return;
  }
  if (rollback_) {
    sqlite3_step(rollback_->get());
    sqlite3_reset(rollback_->get());
  } else {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace kivo
