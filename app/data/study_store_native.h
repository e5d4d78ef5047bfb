#pragma once

// The native layer under StudyStore: the SQLite file with its one table and
// the AES-256-GCM sealing of entries. Everything here is synchronous and runs
// on the thread that owns the store.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
struct evp_cipher_ctx_st;

namespace kivo {

// The database file could not be opened, read or written.
class StorageException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The device has no space left for the database (SQLITE_FULL or ENOSPC).
class StorageFullException : public StorageException {
 public:
  using StorageException::StorageException;
};

// A stored entry is malformed or fails authentication, or a key is unusable.
class CipherException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr qsizetype kEntryKeySize = 32;
inline constexpr qsizetype kEntryNonceSize = 12;
inline constexpr qsizetype kEntryTagSize = 16;
inline constexpr qsizetype kEntryOverhead = kEntryNonceSize + kEntryTagSize;

// AES-256-GCM over one entry laid out as nonce ‖ ciphertext ‖ tag.
class EntryCipher {
 public:
  EntryCipher();
  ~EntryCipher();
  EntryCipher(const EntryCipher&) = delete;
  EntryCipher& operator=(const EntryCipher&) = delete;

  QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated,
                  QByteArrayView plain);
  // Throws CipherException when the value is shorter than the overhead or
  // fails authentication.
  QByteArray open(QByteArrayView key, QByteArrayView associated, QByteArrayView sealed);

 private:
  evp_cipher_ctx_st* encrypt_;
  evp_cipher_ctx_st* decrypt_;
};

// One prepared statement, compiled once and reused.
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The study.sqlite file, opened once and kept open. Owner and name are UTF-8.
class StudyDatabase {
 public:
  static inline const QString kFileName = QStringLiteral("study.sqlite");

  // Opens (creating where needed) the file in `directory`. A file whose
  // schema version is neither 0 nor 1 is refused with StorageException.
  static std::unique_ptr<StudyDatabase> open(const QString& directory);
  ~StudyDatabase();
  StudyDatabase(const StudyDatabase&) = delete;
  StudyDatabase& operator=(const StudyDatabase&) = delete;

  // The row found by select, if any. Its data points into SQLite's memory
  // and stays valid until the Row is destroyed; no other statement of the
  // database may run meanwhile.
  class Row {
   public:
    Row(Row&& other) noexcept;
    Row& operator=(Row&&) = delete;
    ~Row();

    bool found() const { return stmt_ != nullptr; }
    QByteArrayView data() const { return data_; }
    qint64 stamp() const { return stamp_; }

   private:
    friend class StudyDatabase;
    Row() = default;
    sqlite3_stmt* stmt_ = nullptr;
    QByteArrayView data_;
    qint64 stamp_ = 0;
  };

  void put(QByteArrayView owner, QByteArrayView name, QByteArrayView data, qint64 stamp);
  Row select(QByteArrayView owner, QByteArrayView name);
  void remove(QByteArrayView owner, QByteArrayView name);
  void purge(QByteArrayView owner, qint64 cutoff);
  // Deletes every entry of the owner in one statement; answers how many.
  qint64 removeOwner(QByteArrayView owner);

  void begin();
  void commit();
  // Undoes the open transaction, if there is one; never throws.
  void rollback() noexcept;

 private:
  explicit StudyDatabase(sqlite3* db);

  sqlite3* db_;
  std::unique_ptr<SqlStatement> insert_;
  std::unique_ptr<SqlStatement> select_;
  std::unique_ptr<SqlStatement> delete_;
  std::unique_ptr<SqlStatement> purge_;
  std::unique_ptr<SqlStatement> removeOwner_;
  std::unique_ptr<SqlStatement> begin_;
  std::unique_ptr<SqlStatement> commit_;
  std::unique_ptr<SqlStatement> rollback_;
};

}  // namespace kivo
