#pragma once

// The native layer under StudyStore: the SQLite file with its one table and
// the AES-256-GCM sealing of entries. Everything here is synchronous; a
// database is used by one thread at a time (the store's, or the worker the
// store hands a large write to while it waits).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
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
  // Decrypts `size` bytes of ciphertext at `body` where they are; throws
  // CipherException when the tag does not authenticate them (the buffer then
  // holds unauthenticated bytes and must be dropped).
  void openInPlace(QByteArrayView key, QByteArrayView associated, QByteArrayView nonce,
                   QByteArrayView tag, char* body, qsizetype size);

 private:
  evp_cipher_ctx_st* encrypt_;
  evp_cipher_ctx_st* decrypt_;
};

// Sealing of one entry slice by slice, for values too large to copy whole.
// Its own cipher context, so it may run on any thread.
class EntrySealer {
 public:
  EntrySealer(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated);
  ~EntrySealer();
  EntrySealer(const EntrySealer&) = delete;
  EntrySealer& operator=(const EntrySealer&) = delete;

  // Encrypts the next slice of plaintext into `out` (plain.size() bytes).
  void update(QByteArrayView plain, char* out);
  // The authentication tag, after the last slice.
  QByteArray finish();

 private:
  evp_cipher_ctx_st* ctx_;
};

// Opening of one entry slice by slice, the counterpart of EntrySealer. The
// slices it answers are not authenticated until finish() has checked the tag:
// whatever was made of them must be dropped when it throws. Its own cipher
// context, so it may run on any thread.
class EntryOpener {
 public:
  EntryOpener(QByteArrayView key, QByteArrayView nonce, QByteArrayView associated);
  ~EntryOpener();
  EntryOpener(const EntryOpener&) = delete;
  EntryOpener& operator=(const EntryOpener&) = delete;

  // Decrypts the next `size` bytes of ciphertext at `body` where they are.
  void update(char* body, qsizetype size);
  // Throws CipherException when `tag` does not authenticate every slice.
  void finish(QByteArrayView tag);

 private:
  evp_cipher_ctx_st* ctx_;
};

// Values of at least this many bytes are read through a blob handle, slice by
// slice; smaller ones come whole with the statement that finds them.
inline constexpr qsizetype kStreamedValue = qsizetype{1} << 20;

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

  // Where an entry's row is, found without reading its value.
  struct Location {
    qint64 rowid = 0;
    qint64 stamp = 0;
    // The value is a blob or text; anything else is shorter than an entry.
    bool hasBytes = false;
  };

  // An entry found by find(): where it is and, below kStreamedValue bytes,
  // its stamp and its value as stored. A larger value's stamp is left
  // unread too: it is stored after the value, and reading it means walking
  // every overflow page of the value (see readOpened and stampOf).
  struct Found {
    Location row;  // row.stamp only with `sealed`
    // The stored value (nonce ‖ ciphertext ‖ tag), unless it is streamed.
    std::optional<QByteArray> sealed;
  };

  // Receives the opened entry slice by slice (see readOpenedTo).
  using Sink = std::function<void(QByteArrayView slice)>;

  void put(QByteArrayView owner, QByteArrayView name, QByteArrayView data, qint64 stamp);
  // Seals `plain` (nonce ‖ ciphertext ‖ tag) straight into the stored value,
  // slice by slice, and writes it with the stamp in one transaction of its
  // own: the entry is never held in memory a second time. Any thread may run
  // it while no other thread uses the database.
  void putSealed(QByteArrayView owner, QByteArrayView name, qint64 stamp, QByteArrayView key,
                 QByteArrayView nonce, QByteArrayView associated, QByteArrayView plain);
  // putSealed of the `size` bytes that `fill` writes to `out` slice by slice
  // (in order, `length` bytes each time), so that a value read from a file
  // is never held whole. A failure `fill` throws rolls the write back and
  // passes on.
  using Fill = std::function<void(char* out, qsizetype length)>;
  void putSealedFrom(QByteArrayView owner, QByteArrayView name, qint64 stamp, QByteArrayView key,
                     QByteArrayView nonce, QByteArrayView associated, qint64 size,
                     const Fill& fill);
  std::optional<Location> locate(QByteArrayView owner, QByteArrayView name);
  // The row in one statement: a value below kStreamedValue bytes comes with
  // it, without a blob handle; a larger one is left for readOpened or
  // readOpenedTo. A value shorter than kEntryOverhead (or not a blob or
  // text) is a CipherException.
  std::optional<Found> find(QByteArrayView owner, QByteArrayView name);
  // The row's value as stored. A value shorter than kEntryOverhead (or not a
  // blob or text) is a CipherException.
  QByteArray readSealed(const Location& row);
  // The row's value opened with the key: the ciphertext is read straight into
  // the returned array slice by slice, and each slice decrypted on a pool
  // thread while the next one is read, the one copy the read makes. With
  // `stamp`, the row's stamp is read too, while the last slice decrypts. Any
  // thread may run it while no other thread uses the database.
  QByteArray readOpened(const Location& row, QByteArrayView key, QByteArrayView associated,
                        qint64* stamp = nullptr);
  // The row's stamp; none when the row has gone.
  std::optional<qint64> stampOf(qint64 rowid);
  // The same in one read and one decryption with the caller's cipher, on the
  // caller's thread.
  QByteArray readOpened(const Location& row, EntryCipher& cipher, QByteArrayView key,
                        QByteArrayView associated);
  // The row's value opened with the key and handed to `sink` slice by slice
  // (at most kStreamedValue bytes each), so that the entry is never held
  // whole. The slices are unauthenticated until this returns: when it throws
  // (CipherException when the tag fails, StorageException when the file
  // cannot be read), whatever the sink made of them must be dropped. A
  // failure the sink throws passes on. Any thread may run it while no other
  // thread uses the database.
  void readOpenedTo(const Location& row, QByteArrayView key, QByteArrayView associated,
                    const Sink& sink);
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
  std::unique_ptr<SqlStatement> locate_;
  std::unique_ptr<SqlStatement> find_;
  std::unique_ptr<SqlStatement> stampOf_;
  std::unique_ptr<SqlStatement> delete_;
  std::unique_ptr<SqlStatement> purge_;
  std::unique_ptr<SqlStatement> removeOwner_;
  std::unique_ptr<SqlStatement> begin_;
  std::unique_ptr<SqlStatement> commit_;
  std::unique_ptr<SqlStatement> rollback_;
};

}  // namespace kivo
