/*
 * Exercises StudyStore end to end against a real SQLite file in a temporary folder, with the
 * secret store and the clock replaced by test doubles. A test builds a Fixture, drives the store's
 * coroutines to their end with runTask, then opens the same file on a separate connection through
 * StudyFile to see or alter what is on disk. Dropping the store object and making a new one over
 * the same doubles stands for a later run, in which the key has to be looked up again. Tests of
 * ordering start several tasks before waiting for one and record the finishing order in a shared
 * Notes. The _data functions supply the rows that the test function of the same name fetches.
 */
#include "data/study_file.h"
#include "data/study_store.h"
#include "domain/errors.h"
#include "domain/json_text.h"
#include "support/fakes.h"
#include "support/fault_vfs.h"
#include "support/hostile_json.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>

using kivo::CipherException;
using kivo::DecodingException;
using kivo::FormatError;
using kivo::Json;
using kivo::SecretStoreException;
using kivo::StorageException;
using kivo::StudyStore;
using kivo::test::runTask;
using kivo::test::StudyFile;

namespace {

constexpr qint64 kDayMs = 86'400'000;
// Thirty days are 2,592,000,000 ms, more than a 32-bit int can hold, so the 64-bit type of kDayMs
// has to carry through the product.
constexpr qint64 kThirtyDaysMs = 30 * kDayMs;

// Stands for an absent entry in comparisons. An empty QByteArray could not, because an empty entry
// is a valid stored value.
const QByteArray kNone = QByteArrayLiteral("<none>");
const QString kOwner = QStringLiteral("s-1001");
const QString kOther = QStringLiteral("s-2002");

// Name under which the secret store holds an owner's key, for instance study.key.s-1001. It has to
// match the name the store itself uses, or the read and write counts below stay at zero.
QString keyEntry(const QString& owner) { return QStringLiteral("study.key.") + owner; }

// A store over test doubles in a temporary folder.
struct Fixture {
  kivo::test::MemorySecretStore secrets;
  kivo::test::FakeClock clock;
  kivo::test::TempDirectories directories;
  kivo::SecureRandomSource random;
  // Declared last because its initialiser calls make(), which uses the four members above. Members
  // are destroyed in reverse, so the store also goes before the doubles it was given.
  std::unique_ptr<StudyStore> store = make();

  // Gives a further store over the same doubles and leaves the current one alone, so a test can
  // hold two stores at once.
  std::unique_ptr<StudyStore> make() {
    return std::make_unique<StudyStore>(secrets, clock, directories, random);
  }
  // A later run: a new store object over the same file and secret store.
  void reopen() {
    // Closed first, so that the old object has let go of the file before its successor exists.
    // This needs a store: after store.reset() a test has to assign make() itself.
    store->close();
    store = make();
  }
  // Where the store is expected to create its database. The tests open this path on their own
  // connection.
  QString path() const {
    return QDir(directories.applicationSupport()).filePath(QStringLiteral("study.sqlite"));
  }

  void put(const QString& owner, const QString& name, const QByteArray& bytes) {
    // Runs the task to its end, and a failure in the store comes out here as an exception, which
    // the throwing checks rely on.
    runTask(store->put(owner, name, bytes));
  }
  // The entry's bytes, or kNone.
  QByteArray get(const QString& owner, const QString& name) {
    return runTask(store->get(owner, name)).value_or(kNone);
  }
};

// Bytes that differ from slice to slice, so that a slice written to the
// wrong place shows.
QByteArray patterned(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) {
    // The first term repeats after 256 bytes, and the second adds one more for each 4093 bytes
    // passed, which is out of step with power-of-two offsets. Byte 0 is 0, while byte 4096 is
    // (28672 + 1) & 0xff = 1, so the two places can be told apart.
    bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
  }
  return bytes;
}

// What the noting coroutines saw, shared with them: they may outlive a test
// that failed early.
struct Notes {
  // Labels in the order in which the coroutines finished, not the order in which they were
  // started.
  QStringList order;
  std::optional<QByteArray> read;
};

// The parameters are taken by value, so they live in the coroutine's frame across the wait. If the
// task throws, no note is made and the exception goes on to whoever awaits this coroutine.
QCoro::Task<void> noteWhenDone(QCoro::Task<void> task, std::shared_ptr<Notes> notes, QString note) {
  co_await std::move(task);
  notes->order << note;
}

// Awaits a store read and notes when it has finished.
QCoro::Task<void> readAndNote(QCoro::Task<std::optional<QByteArray>> reading,
                              std::shared_ptr<Notes> notes) {
  std::optional<QByteArray> read = co_await std::move(reading);
  // Stored before the label is added, so a test that sees the label also finds the value.
  notes->read = std::move(read);
  notes->order << QStringLiteral("outside read done");
}

// Transaction bodies and store operations of the tests, as named coroutines
// (the scope is the transaction's own and outlives the body).

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<int> appendAndCount(StudyStore::Scope& scope) {
  // Needs an existing outbox with an events list, because value() throws on an absent entry. The
  // closing read goes through the same scope, so the returned count shows whether the transaction
  // sees its own save: starting from an empty list it is 1.
  auto reading = scope.json(kOwner, QStringLiteral("outbox"));
  std::optional<Json> read = co_await std::move(reading);
  Json outbox = read.value();
  outbox["events"].push_back("e1");
  auto saving = scope.save(kOwner, QStringLiteral("outbox"), outbox);
  co_await std::move(saving);
  auto putting = scope.put(kOwner, QStringLiteral("reading:L1"), "card 2");
  co_await std::move(putting);
  auto rereading = scope.json(kOwner, QStringLiteral("outbox"));
  std::optional<Json> reread = co_await std::move(rereading);
  co_return static_cast<int>(reread.value()["events"].size());
}

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> writeThreeThenFail(StudyStore::Scope& scope) {
  // Each put is awaited before the next, so all three changes are in the open transaction when the
  // exception leaves the body.
  auto queueing = scope.put(kOwner, QStringLiteral("outbox"), "queue v2");
  co_await std::move(queueing);
  auto carding = scope.put(kOwner, QStringLiteral("reading:L1"), "card 2");
  co_await std::move(carding);
  auto positioning = scope.put(kOwner, QStringLiteral("video:L1"), "12.5");
  co_await std::move(positioning);
  throw kivo::SchoolException(QStringLiteral("失败"));
}

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> putOutbox(StudyStore::Scope& scope, QByteArray content) {
  auto writing = scope.put(kOwner, QStringLiteral("outbox"), content);
  co_await std::move(writing);
}

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> putThenWait(StudyStore::Scope& scope,
                              std::shared_ptr<kivo::test::ManualGate> gate,
                              std::shared_ptr<Notes> notes) {
  // The write is finished before the wait, which leaves a transaction open with an uncommitted
  // change for as long as the gate is shut.
  auto writing = scope.put(kOwner, QStringLiteral("outbox"), "inside");
  co_await std::move(writing);
  // The reference stays valid across the wait because the coroutine's own shared_ptr keeps the
  // gate alive.
  kivo::test::ManualGate& opening = *gate;
  co_await opening;
  // Noted while the body is still running, hence before the transaction can end.
  notes->order << QStringLiteral("body ended");
}

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> appendToOutbox(StudyStore::Scope& scope) {
  auto reading = scope.get(kOwner, QStringLiteral("outbox"));
  const std::optional<QByteArray> old = co_await std::move(reading);
  // Shows what the body found: an absent outbox becomes "e2", while a surviving "e1" would become
  // "e1e2".
  auto writing = scope.put(kOwner, QStringLiteral("outbox"), old.value_or("") + "e2");
  co_await std::move(writing);
}

// A transaction body without work. The co_return is what makes this a coroutine.
QCoro::Task<void> nothing() { co_return; }

// Drops a task's result so that a read fits StoreOperation, which returns a task without a value.
// Exceptions still pass through.
template <typename T>
QCoro::Task<void> awaited(QCoro::Task<T> task) {
  co_await std::move(task);
}

// Turns a returned entry into an exception, so the check works inside a StoreOperation that has no
// result to compare. An entry that is present but empty counts as served too.
QCoro::Task<void> refuseServedEntry(QCoro::Task<std::optional<QByteArray>> reading) {
  const std::optional<QByteArray> entry = co_await std::move(reading);
  if (entry) {
    throw std::runtime_error("an entry of the lost key was served");
  }
}

// A secret store whose reads wait until the test opens the gate.
class GatedSecretStore final : public kivo::SecretStore {
 public:
  // Holds a reference, so the wrapped store has to outlive this one.
  explicit GatedSecretStore(kivo::SecretStore& inner) : inner_(inner) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // The key parameter is by value and therefore still valid when the gate opens. The wrapped
    // store is not asked before that.
    co_await gate;
    auto reading = inner_.read(key);
    co_return co_await std::move(reading);
  }
  // Writes and removals go straight through; the gate holds back reads.
  QCoro::Task<void> write(QString key, QString value) override { return inner_.write(key, value); }
  QCoro::Task<void> remove(QString key) override { return inner_.remove(key); }

  // Public so that a test can both see that a read has arrived, with hasWaiters, and let it go on.
  kivo::test::ManualGate gate;

 private:
  kivo::SecretStore& inner_;
};

// Whether another connection could take the file's write lock right now.
bool fileWritable(const QString& path) {
  StudyFile other(path);
  // Without a timeout a held lock is reported at once instead of after a wait.
  other.query("PRAGMA busy_timeout = 0");
  try {
    // IMMEDIATE takes the write lock now. A plain BEGIN would put that off until the first write
    // and succeed even while another connection holds the lock.
    other.query("BEGIN IMMEDIATE");
  } catch (const std::runtime_error&) {
    return false;
  }
  // Gives the lock back, since the probe would otherwise keep the store under test from writing.
  other.query("ROLLBACK");
  return true;
}

// Permission bits of a file or folder, or -1 if it cannot be examined, a value that equals no real
// mode and so fails the comparison.
int mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    return -1;
  }
  // The mask drops the file type: a regular file's 0100600 becomes 0600.
  return static_cast<int>(info.st_mode & 0777);
}

}  // namespace

using StoreOperation = std::function<QCoro::Task<void>(StudyStore&)>;
// Lets the function type be a column of a test table, where QtTest passes values as QVariant.
Q_DECLARE_METATYPE(StoreOperation)

class TestStudyStore : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void opensOnFirstOperationAndCreatesTheTable() {
    Fixture f;
    // Making the store has touched no disk yet. The read below creates the folder, the file and
    // the table, even though it finds nothing.
    QVERIFY(!QFileInfo::exists(f.directories.applicationSupport()));

    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), kNone);
    // Nothing was stored, so no key was needed.
    QCOMPARE(f.secrets.reads(keyEntry(kOwner)), 0);

    StudyFile file(f.path());
    QCOMPARE(file.count("PRAGMA user_version"), qint64{1});
    // SQLite keeps the text of the CREATE statement, so this comparison also notices a changed
    // column order or spacing.
    QCOMPARE(std::get<QString>(*file.query("SELECT sql FROM sqlite_master WHERE name='cache'")),
             QStringLiteral("CREATE TABLE cache (owner TEXT, name TEXT, data BLOB, stamp INTEGER, "
                            "PRIMARY KEY(owner,name))"));
  }

  void roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty entry") << QByteArray("");
    QTest::newRow("text") << QByteArray("plain words that must not appear in the file");
    QTest::newRow("256 KiB") << QByteArray(256 * 1024, 'v');
    // Sealed and written on a worker thread, slice by slice.
    QTest::newRow("large, one byte short of a slice past the limit")
        << patterned(StudyStore::kLargeEntry + (1 << 20) - 1);
    QTest::newRow("large, exactly the limit") << patterned(StudyStore::kLargeEntry);
  }

  void roundTrip() {
    QFETCH(QByteArray, bytes);
    Fixture f;
    f.put(kOwner, QStringLiteral("reading:L1"), bytes);

    QCOMPARE(f.get(kOwner, QStringLiteral("reading:L1")), bytes);

    StudyFile file(f.path());
    const QByteArray stored = file.data(kOwner, QStringLiteral("reading:L1")).value();
    // The 28 extra bytes are the 12 of the nonce in front and the 16 of the tag behind. The
    // 44-byte text row is stored as 72 bytes, and the empty entry as 28.
    QCOMPARE(stored.size(), bytes.size() + 28);
    // An empty pattern is found in whatever is searched, so the check would fail for the empty
    // entry.
    if (!bytes.isEmpty()) {
      QVERIFY(!stored.contains(bytes.left(16)));
    }
    // One layout whichever way it was written: nonce, ciphertext, tag under
    // the owner's key with owner/name as associated data.
    const QByteArray key =
        QByteArray::fromBase64(f.secrets.values().value(keyEntry(kOwner)).toLatin1());
    kivo::EntryCipher cipher;
    // Opened here without the store, with the key taken from the secret store and
    // s-1001/reading:L1 as associated data. A store that merely agreed with itself would pass the
    // reads but not this.
    QCOMPARE(cipher.open(key, QByteArray(kOwner.toUtf8() + "/reading:L1"), stored), bytes);
    // A later run, whose key is not at hand yet, reads it the other way.
    f.reopen();
    QCOMPARE(f.get(kOwner, QStringLiteral("reading:L1")), bytes);
  }

  // Rows as any version wrote them, a blob or text, below and above the
  // size read through a blob handle: get and stream answer the same bytes,
  // with the key at hand and in a later run that must look it up first.
  void storedRowsReadWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asText");
    QTest::newRow("small blob") << QByteArray("a reading record") << false;
    QTest::newRow("small text") << QByteArray("a reading record") << true;
    QTest::newRow("large blob") << patterned(StudyStore::kLargeEntry * 3 + 5) << false;
    QTest::newRow("large text") << patterned(StudyStore::kLargeEntry * 2) << true;
  }

  void storedRowsReadWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asText);
    Fixture f;
    const QString name = QStringLiteral("media:L1");
    f.put(kOwner, name, bytes);
    if (asText) {
      // The cast changes the value's type in the row and keeps its bytes. Selecting by owner alone
      // is enough, as the file holds a single row.
      StudyFile(f.path()).query("UPDATE cache SET data=CAST(data AS TEXT) WHERE owner=?", {kOwner});
    }
    QCOMPARE(f.get(kOwner, name), bytes);

    // The first pass streams with the key already in memory. The second reopens the store, so the
    // stream has to fetch the key first.
    for (const bool laterRun : {false, true}) {
      if (laterRun) {
        f.reopen();
      }
      QByteArray sunk;
      qsizetype largestSlice = 0;
      QVERIFY(runTask(f.store->stream(kOwner, name, [&](QByteArrayView slice) {
        // Slices are appended in the order of arrival, so a slice lost, repeated or out of order
        // shows in the comparison.
        sunk.append(slice);
        largestSlice = std::max(largestSlice, slice.size());
      })));
      QCOMPARE(sunk, bytes);
      // The bound on slice size is checked for large blobs. Text rows are left out of it and have
      // to match in content alone.
      if (!asText && bytes.size() > StudyStore::kLargeEntry) {
        QVERIFY(largestSlice <= StudyStore::kLargeEntry);
      }
    }
    // An absent entry answers false, and the sink is not called at all.
    QVERIFY(!runTask(f.store->stream(kOwner, QStringLiteral("media:none"),
                                     [](QByteArrayView) { QFAIL("nothing to sink"); })));
  }

  // A large entry is read through SQLite's own reads of the file, never a
  // memory map: a file cut short under the reader, or a read the disk
  // fails, is a failed read (StorageException, or CipherException for what
  // came back as zeros), where a map would have raised SIGBUS.
  void fileFailingUnderALargeReadIsAFailedRead_data() {
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<bool>("streamed");
    QTest::newRow("file cut short, get") << true << false;
    QTest::newRow("file cut short, stream") << true << true;
    QTest::newRow("read error, get") << false << false;
    QTest::newRow("read error, stream") << false << true;
  }

  void fileFailingUnderALargeReadIsAFailedRead() {
    QFETCH(bool, cutShort);
    QFETCH(bool, streamed);
    // A SQLite connection keeps the VFS it was opened with, so this has to come before the store
    // opens its file.
    kivo::test::FaultVfs::install();
    Fixture f;
    const QString name = QStringLiteral("media:L1");
    const QByteArray video = patterned(StudyStore::kLargeEntry * 4);
    f.put(kOwner, name, video);
    // Everything in the database file itself, and the store reading it.
    StudyFile(f.path()).query("PRAGMA wal_checkpoint(TRUNCATE)");
    QCOMPARE(f.get(kOwner, name), video);

    if (cutShort) {
      QFile file(f.path());
      // Half of the file is gone while the store still has it open, and the video makes up nearly
      // all of it, so the read runs past the new end.
      QVERIFY(file.resize(file.size() / 2));
    } else {
      kivo::test::FaultVfs::failAt(1, SQLITE_IOERR, kivo::test::FaultVfs::kRead, true);
    }
    // Either of the two exception types counts as a failed read. Another type would leave the test
    // function and fail it.
    bool failed = false;
    try {
      if (streamed) {
        runTask(f.store->stream(kOwner, name, [](QByteArrayView) {}));
      } else {
        f.get(kOwner, name);
      }
    } catch (const StorageException&) {
      failed = true;
    } catch (const CipherException&) {
      failed = true;
    }
    // The fault is shared state outside the fixture. It is cleared before QVERIFY, which returns
    // on failure and would leave it in force for the tests that follow.
    kivo::test::FaultVfs::clear();
    QVERIFY(failed);
    // The store goes on working for the other entries.
    f.put(kOwner, QStringLiteral("outbox"), "after");
    // After a read error the bytes are still on disk and can be read again. After the cut they are
    // gone for good.
    if (!cutShort) {
      QCOMPARE(f.get(kOwner, name), video);
    }
  }

  // A file's content is stored slice by slice as one entry, the same entry
  // put would write; a file that cannot be read stores nothing.
  void putFileStoresTheFilesContent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::newRow("large, slices and a part") << patterned(StudyStore::kLargeEntry * 2 + 3) << true;
    QTest::newRow("small") << QByteArray("a short video") << true;
    QTest::newRow("empty") << QByteArray() << true;
    // The file is not created for this row, so its content column plays no part.
    QTest::newRow("missing") << QByteArray("x") << false;
  }

  void putFileStoresTheFilesContent() {
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    Fixture f;
    const QString path = QDir(f.directories.root()).filePath(QStringLiteral("download.mp4"));
    if (readable) {
      // The inner block closes the file, which flushes its buffer before putFile reads the path.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(content), content.size());
    }
    const QString name = QStringLiteral("media:L1");
    if (!readable) {
      QVERIFY_THROWS_EXCEPTION(StorageException, runTask(f.store->putFile(kOwner, name, path)));
      QVERIFY(!StudyFile(f.path()).data(kOwner, name));
      return;
    }
    runTask(f.store->putFile(kOwner, name, path));
    QVERIFY(f.get(kOwner, name) == content);
    // Read once more by a new store, which has to look up the key before it can open the entry.
    f.reopen();
    QVERIFY(f.get(kOwner, name) == content);
  }

  void largeWriteWaitsForNothingAndIsWaitedFor() {
    Fixture f;
    // Opens the file and makes the key beforehand, so the large write below does not start with a
    // key lookup.
    f.put(kOwner, QStringLiteral("outbox"), "before");
    const QByteArray video = patterned(StudyStore::kLargeEntry * 3);
    const auto notes = std::make_shared<Notes>();
    // The three operations are all started before one is waited for. A QCoro task runs as soon as
    // it is created, so they reach the store in this order.
    auto large = noteWhenDone(f.store->put(kOwner, QStringLiteral("media:L1"), video), notes,
                              QStringLiteral("large write"));
    auto reading = readAndNote(f.store->get(kOwner, QStringLiteral("media:L1")), notes);
    auto small = noteWhenDone(f.store->put(kOwner, QStringLiteral("outbox"), "after"), notes,
                              QStringLiteral("small write"));
    runTask(std::move(large));
    runTask(std::move(reading));
    runTask(std::move(small));

    // Operations that came later wait for the worker and keep their order.
    QCOMPARE(notes->order,
             (QStringList{QStringLiteral("large write"), QStringLiteral("outside read done"),
                          QStringLiteral("small write")}));
    // The read was asked for while the entry was still being written, and it answers the whole new
    // content, not an absent entry.
    QCOMPARE(notes->read, std::optional(video));
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("after"));
  }

  void largeWriteOutlivesItsStore_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("store closed") << false;
    QTest::newRow("store destroyed") << true;
  }

  void largeWriteOutlivesItsStore() {
    QFETCH(bool, destroy);
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "key made");
    const QByteArray video = patterned(StudyStore::kLargeEntry * 4);
    const auto notes = std::make_shared<Notes>();
    auto writing = noteWhenDone(f.store->put(kOwner, QStringLiteral("media:L1"), video), notes,
                                QStringLiteral("write"));
    // The write is still pending at this point, and the task held by the test is what remains to
    // wait for.
    if (destroy) {
      f.store.reset();
    } else {
      f.store->close();
    }
    runTask(std::move(writing));

    // The worker finished its transaction on its own connection; the file
    // is whole and a later run reads the entry.
    QCOMPARE(notes->order, QStringList{QStringLiteral("write")});
    // SQLite answers with the single word ok when it finds no damage in the file.
    QCOMPARE(StudyFile(f.path()).query("PRAGMA integrity_check"),
             std::optional<StudyFile::Value>(QStringLiteral("ok")));
    // Assigned directly instead of through reopen(), which calls close() on the store and would
    // meet a null pointer in the destroyed case.
    f.store = f.make();
    QCOMPARE(f.get(kOwner, QStringLiteral("media:L1")), video);
  }

  void largeWriteFailsAsTheDiskDid_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("full");
    QTest::newRow("disk full") << SQLITE_FULL << true;
    QTest::newRow("i/o error") << SQLITE_IOERR << false;
  }

  void largeWriteFailsAsTheDiskDid() {
    QFETCH(int, code);
    QFETCH(bool, full);
    kivo::test::FaultVfs::install();
    Fixture f;
    // Written before the fault is set, so there is an older entry that the failing write must
    // leave in place.
    f.put(kOwner, QStringLiteral("media:L1"), "small and old");
    kivo::test::FaultVfs::failAt(1, code, kivo::test::FaultVfs::kWrite, true);
    const QByteArray video = patterned(StudyStore::kLargeEntry * 2);

    // Handlers are tried from the top, so the one for a full disk has to stand before the one for
    // storage failures in general. Separate flags show which of them ran.
    bool fullFailure = false;
    bool otherFailure = false;
    try {
      f.put(kOwner, QStringLiteral("media:L1"), video);
    } catch (const kivo::StorageFullException&) {
      fullFailure = true;
    } catch (const StorageException&) {
      otherFailure = true;
    }
    // Cleared before the checks, both because they can end the test early and because the store
    // has to work again for the read below.
    kivo::test::FaultVfs::clear();

    // The failure crossed the thread with its kind, and nothing was kept.
    QCOMPARE(fullFailure, full);
    QCOMPARE(otherFailure, !full);
    // The failed replacement was undone as a whole: the old small entry is back, not a part of the
    // video and not an absent row.
    QCOMPARE(f.get(kOwner, QStringLiteral("media:L1")), QByteArray("small and old"));
    f.store->close();
    QCOMPARE(StudyFile(f.path()).query("PRAGMA integrity_check"),
             std::optional<StudyFile::Value>(QStringLiteral("ok")));
  }

  void expiry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("served");
    QTest::newRow("bundle 30 days + 1 ms")
        << QStringLiteral("bundle:L1") << kThirtyDaysMs + 1 << false;
    // The limit itself still counts as fresh: an age of 2,592,000,000 ms is served, and one
    // millisecond more is not.
    QTest::newRow("bundle exactly 30 days") << QStringLiteral("bundle:L1") << kThirtyDaysMs << true;
    QTest::newRow("catalogue 31 days")
        << QStringLiteral("bundle:catalog:math") << kThirtyDaysMs + kDayMs << false;
    QTest::newRow("media 30 days + 1 ms")
        << QStringLiteral("media:L1") << kThirtyDaysMs + 1 << false;
    QTest::newRow("outbox a year") << QStringLiteral("outbox") << 365 * kDayMs << true;
    QTest::newRow("progress record a year") << QStringLiteral("reading:L1") << 365 * kDayMs << true;
    // The colon belongs to the prefix that expires, so bundles is kept however old it is.
    QTest::newRow("name only like a bundle") << QStringLiteral("bundles") << 365 * kDayMs << true;
  }

  void expiry() {
    QFETCH(QString, name);
    QFETCH(qint64, age);
    QFETCH(bool, served);
    Fixture f;
    f.put(kOwner, name, "entry");
    f.clock.advance(age);
    // A fresh store object, so a key lookup would show in the secret store.
    f.reopen();
    // The put has already caused key reads, so the count is taken here and compared with its later
    // value instead of with zero.
    const int readsBefore = f.secrets.reads(keyEntry(kOwner));

    const QByteArray back = f.get(kOwner, name);

    StudyFile file(f.path());
    if (served) {
      QCOMPARE(back, QByteArray("entry"));
      QVERIFY(file.data(kOwner, name).has_value());
    } else {
      QCOMPARE(back, kNone);
      // Reading an expired entry also deletes its row.
      QVERIFY(!file.data(kOwner, name).has_value());
      // The age is judged from the row's stamp before a key is sought, so an expired entry costs
      // no access to the secret store.
      QCOMPARE(f.secrets.reads(keyEntry(kOwner)), readsBefore);
    }
  }

  // A large entry's stamp is read with the entry, away from this thread:
  // an expired one is still never served, by get or to a sink, and goes.
  void largeEntryExpires_data() {
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("served");
    QTest::newRow("get, 30 days + 1 ms") << false << kThirtyDaysMs + 1 << false;
    QTest::newRow("get, exactly 30 days") << false << kThirtyDaysMs << true;
    QTest::newRow("stream, 30 days + 1 ms") << true << kThirtyDaysMs + 1 << false;
    QTest::newRow("stream, exactly 30 days") << true << kThirtyDaysMs << true;
  }

  void largeEntryExpires() {
    QFETCH(bool, streamed);
    QFETCH(qint64, age);
    QFETCH(bool, served);
    Fixture f;
    const QString name = QStringLiteral("media:L1");
    const QByteArray video = patterned(StudyStore::kLargeEntry * 2);
    f.put(kOwner, name, video);
    f.clock.advance(age);

    std::optional<QByteArray> back;
    if (streamed) {
      QByteArray sunk;
      const auto sink = [&](QByteArrayView slice) { sunk.append(slice); };
      if (runTask(f.store->stream(kOwner, name, sink))) {
        back = sunk;
      } else {
        // When the stream reports false the sink must have received nothing: not even a first
        // slice of an expired entry may have gone out.
        QCOMPARE(sunk, QByteArray());
      }
    } else {
      back = runTask(f.store->get(kOwner, name));
    }

    QCOMPARE(back.has_value(), served);
    if (served) {
      QVERIFY(*back == video);
    }
    // The row is still there exactly when the entry was served; an expired one is removed as part
    // of the read.
    QCOMPARE(StudyFile(f.path()).data(kOwner, name).has_value(), served);
  }

  void purgeRemovesOnlyTheOwnersExpiredEntries() {
    Fixture f;
    for (const QString& owner : {kOwner, kOther}) {
      f.put(owner, QStringLiteral("bundle:old"), "x");
      f.put(owner, QStringLiteral("media:old"), "x");
      f.put(owner, QStringLiteral("outbox"), "x");
    }
    // The old entries date from day 0 and bundle:new from day 29. Two days later the purge runs on
    // day 31, when they are 31 and 2 days old.
    f.clock.advance(kThirtyDaysMs - kDayMs);
    f.put(kOwner, QStringLiteral("bundle:new"), "x");
    f.clock.advance(2 * kDayMs);

    runTask(f.store->purgeExpired(kOwner));

    StudyFile file(f.path());
    QVERIFY(!file.data(kOwner, QStringLiteral("bundle:old")));
    QVERIFY(!file.data(kOwner, QStringLiteral("media:old")));
    QVERIFY(file.data(kOwner, QStringLiteral("bundle:new")));
    QVERIFY(file.data(kOwner, QStringLiteral("outbox")));
    // As old as the entries just purged, but of the other owner, whom the purge did not name.
    QVERIFY(file.data(kOther, QStringLiteral("bundle:old")));
    QVERIFY(file.data(kOther, QStringLiteral("media:old")));
  }

  void tamperedEntryFailsAuthenticationAndStays_data() {
    QTest::addColumn<QString>("tampering");
    QTest::newRow("rows of two owners swapped") << QStringLiteral("swap");
    QTest::newRow("entry moved to another name") << QStringLiteral("rename");
    QTest::newRow("ciphertext byte flipped") << QStringLiteral("ciphertext");
    QTest::newRow("tag byte flipped") << QStringLiteral("tag");
  }

  void tamperedEntryFailsAuthenticationAndStays() {
    QFETCH(QString, tampering);
    Fixture f;
    const QString name = QStringLiteral("outbox");
    f.put(kOwner, name, "mine");
    f.put(kOther, name, "theirs");
    QString readName = name;
    {
      // The block ends this connection before the store reads the altered file.
      StudyFile file(f.path());
      QByteArray mine = file.data(kOwner, name).value();
      const QByteArray theirs = file.data(kOther, name).value();
      // Makes sure that the swap really changes both rows.
      QVERIFY(mine != theirs);
      const char* update = "UPDATE cache SET data=? WHERE owner=? AND name=?";
      if (tampering == u"swap") {
        file.query(update, {theirs, kOwner, name});
        file.query(update, {mine, kOther, name});
      } else if (tampering == u"rename") {
        readName = QStringLiteral("cursor");
        // The bytes stay the same, but the name is part of the associated data: sealed under
        // s-1001/outbox, the entry is now opened as s-1001/cursor and must be refused.
        file.query("UPDATE cache SET name=? WHERE owner=? AND name=?", {readName, kOwner, name});
      } else {
        // The word mine is 4 bytes long and stored as 32: the nonce in 0 to 11, the ciphertext in
        // 12 to 15, the tag in 16 to 31. The flip therefore hits byte 31 for the tag and byte 12
        // otherwise.
        mine[tampering == u"tag" ? mine.size() - 1 : 12] ^= 0x01;
        file.query(update, {mine, kOwner, name});
      }
    }
    const QByteArray tampered = StudyFile(f.path()).data(kOwner, readName).value();

    QVERIFY_THROWS_EXCEPTION(CipherException, f.get(kOwner, readName));
    if (tampering == u"swap") {
      QVERIFY_THROWS_EXCEPTION(CipherException, f.get(kOther, name));
    }
    // Unlike an expired entry, one that fails authentication is left in the file unchanged by the
    // read.
    QCOMPARE(StudyFile(f.path()).data(kOwner, readName).value(), tampered);

    // The next write of that name replaces the broken entry.
    f.put(kOwner, readName, "fresh");
    QCOMPARE(f.get(kOwner, readName), QByteArray("fresh"));
  }

  void shortValueIsMalformedBeforeAnyKeyOrDecryption_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QStringLiteral("x''");
    // One byte less than the 28 that an empty entry needs for its nonce and tag.
    QTest::newRow("27 bytes") << QStringLiteral("randomblob(27)");
    QTest::newRow("null") << QStringLiteral("NULL");
    QTest::newRow("integer") << QStringLiteral("123456789");
    QTest::newRow("27 characters of text") << QStringLiteral("'abcdefghijklmnopqrstuvwxyz0'");
  }

  void shortValueIsMalformedBeforeAnyKeyOrDecryption() {
    QFETCH(QString, value);
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "entry");
    // The value is joined into the statement because the rows hold SQL expressions, such as
    // randomblob(27), which bound as a parameter would be stored as plain text.
    StudyFile(f.path()).query(
        (QStringLiteral("UPDATE cache SET data=") + value + QStringLiteral(" WHERE owner=?"))
            .toUtf8()
            .constData(),
        {kOwner});
    f.reopen();
    // Tells the two orders apart: asking for the key first would end in SecretStoreException,
    // whereas judging the length first gives CipherException.
    f.secrets.setFailure(QStringLiteral("keyring locked"));

    QVERIFY_THROWS_EXCEPTION(CipherException, f.get(kOwner, QStringLiteral("outbox")));
    // Only the first run's lookup, which read twice: before and after
    // taking the key creation lock.
    QCOMPARE(f.secrets.reads(keyEntry(kOwner)), 2);
  }

  void keyIsCreatedOnceAndReusedByALaterRun() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "one");
    f.put(kOwner, QStringLiteral("cursor"), "two");
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("one"));
    // One lookup: read, then read again under the key creation lock.
    QCOMPARE(f.secrets.reads(keyEntry(kOwner)), 2);
    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 1);

    const QString text = f.secrets.values().value(keyEntry(kOwner));
    QCOMPARE(text.size(), 44);  // 32 bytes as padded standard Base64
    QVERIFY(text.endsWith(u'='));
    // Strict decoding fails on a character outside the alphabet, where the default would skip it
    // and hide a badly written key.
    const auto key =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(key);
    QCOMPARE(key.decoded.size(), 32);

    f.reopen();
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("two"));
    // The later run found the stored key and wrote none of its own.
    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 1);
  }

  void ownersHaveTheirOwnKeys() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "x");
    f.put(kOther, QStringLiteral("outbox"), "x");
    // Same name and same content for both owners, so the difference can come from the owner alone.
    QVERIFY(f.secrets.values().value(keyEntry(kOwner)) !=
            f.secrets.values().value(keyEntry(kOther)));
  }

  void rewritingKeepsOneRowWithTheNewerStamp() {
    Fixture f;
    f.put(kOwner, QStringLiteral("cursor"), "first");
    f.clock.advance(5000);
    f.put(kOwner, QStringLiteral("cursor"), "second");

    StudyFile file(f.path());
    QCOMPARE(file.count("SELECT COUNT(*) FROM cache"), qint64{1});
    // The row carries the time of the second write. Keeping the first one would make a refreshed
    // entry expire too early.
    QCOMPARE(file.stamp(kOwner, QStringLiteral("cursor")).value(), f.clock.nowMs());
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("second"));
  }

  void json_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("outcome");
    // Holds b before a and 12.0 with its fraction, so the comparison with dump() notices sorted
    // keys as well as a number shortened to 12.
    QTest::newRow("object") << QByteArray(R"({"b":12.0,"a":"学"})") << QStringLiteral("object");
    // Well-formed JSON that is not an object is a FormatError, while text that cannot be parsed or
    // exceeds a limit is a DecodingException.
    QTest::newRow("list") << QByteArray("[1,2]") << QStringLiteral("format");
    QTest::newRow("string") << QByteArray(R"("text")") << QStringLiteral("format");
    QTest::newRow("cut off") << QByteArray(R"({"a":)") << QStringLiteral("decoding");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}") << QStringLiteral("decoding");
    // The three bytes spell U+D800 in the UTF-8 pattern. Surrogates are not allowed in UTF-8,
    // though the byte pattern looks regular.
    QTest::newRow("UTF-16 surrogate")
        << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << QStringLiteral("decoding");
    // The depth limit is inclusive, and the next row, one level deeper, is refused.
    QTest::newRow("nested to the limit")
        << kivo::test::nestedObjects(kivo::kJsonDepthLimit) << QStringLiteral("object");
    QTest::newRow("nested a level deeper")
        << kivo::test::nestedObjects(kivo::kJsonDepthLimit + 1) << QStringLiteral("decoding");
    // Has to be refused with an exception and not by exhausting the stack.
    QTest::newRow("a million levels")
        << kivo::test::nestedLists(1000000) << QStringLiteral("decoding");
    QTest::newRow("over the size limit")
        << kivo::test::objectOfSize(qsizetype(kivo::kJsonSizeLimit) + 1)
        << QStringLiteral("decoding");
  }

  void json() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, outcome);
    Fixture f;
    f.put(kOwner, QStringLiteral("cursor"), stored);
    // Wrapped in a lambda so that the read happens inside the checking macro, where its exception
    // is expected.
    auto read = [&] { return runTask(f.store->json(kOwner, QStringLiteral("cursor"))); };
    if (outcome == u"object") {
      const std::optional<Json> value = read();
      QVERIFY(value);
      QCOMPARE(QByteArray::fromStdString(value->dump()), stored);
    } else if (outcome == u"format") {
      QVERIFY_THROWS_EXCEPTION(FormatError, read());
    } else {
      QVERIFY_THROWS_EXCEPTION(DecodingException, read());
    }
  }

  void saveRefusesTextItCouldNotReadBack() {
    Fixture f;
    // The string alone fills the size limit, and the 8 characters of {"a":""} around it take the
    // text over.
    const Json over = {{"a", std::string(kivo::kJsonSizeLimit, 'x')}};
    QVERIFY_THROWS_EXCEPTION(DecodingException,
                             runTask(f.store->save(kOwner, QStringLiteral("outbox"), over)));
    // The refusal comes before anything is written, so the entry is still absent.
    QVERIFY(!runTask(f.store->get(kOwner, QStringLiteral("outbox"))));
  }

  void saveWritesCompactJsonInKeyOrder() {
    Fixture f;
    // z is added before a, and the stored text below keeps that order of insertion instead of
    // sorting the keys.
    Json object = Json::object();
    object["z"] = 1;
    object["a"] = Json::array({12.0, "三"});
    runTask(f.store->save(kOwner, QStringLiteral("cursor"), object));
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray(R"({"z":1,"a":[12.0,"三"]})"));
    QVERIFY(!runTask(f.store->json(kOwner, QStringLiteral("absent"))));
    // Saving demands an object at the top level, as reading does, and an array is refused with the
    // same FormatError.
    QVERIFY_THROWS_EXCEPTION(
        FormatError, runTask(f.store->save(kOwner, QStringLiteral("cursor"), Json::array())));
  }

  void transactionCommitsTogetherAndSeesItsOwnWrites() {
    Fixture f;
    runTask(f.store->save(kOwner, QStringLiteral("outbox"), {{"events", Json::array()}}));

    // No owner is named here. That works because the save above has already brought kOwner's key
    // into memory.
    const int result = runTask(f.store->transaction(&appendAndCount));

    QCOMPARE(result, 1);
    // Read back by a new store object, so the values have to come from the committed file.
    f.reopen();
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray(R"({"events":["e1"]})"));
    QCOMPARE(f.get(kOwner, QStringLiteral("reading:L1")), QByteArray("card 2"));
  }

  void failingTransactionRollsBackEveryChange() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "queue v1");
    f.put(kOwner, QStringLiteral("reading:L1"), "card 1");

    auto failing = f.store->transaction(&writeThreeThenFail);
    QVERIFY_THROWS_EXCEPTION(kivo::SchoolException, runTask(std::move(failing)));

    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("queue v1"));
    QCOMPARE(f.get(kOwner, QStringLiteral("reading:L1")), QByteArray("card 1"));
    // This entry did not exist before the transaction, so the rollback has to remove it, not
    // restore an older value.
    QCOMPARE(f.get(kOwner, QStringLiteral("video:L1")), kNone);
    // The store is usable again: the lock was released.
    runTask(f.store->transaction(
        [](StudyStore::Scope& scope) { return putOutbox(scope, "queue v3"); }));
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("queue v3"));
  }

  void outsideOperationWaitsForTheTransaction() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "before");
    const auto gate = std::make_shared<kivo::test::ManualGate>();
    const auto notes = std::make_shared<Notes>();

    auto transaction = f.store->transaction(
        [gate, notes](StudyStore::Scope& scope) { return putThenWait(scope, gate, notes); });
    // Runs the event loop until the body has made its write and is waiting at the gate. From here
    // on the transaction is known to be open.
    QTRY_VERIFY(gate->hasWaiters());

    auto outside = readAndNote(f.store->get(kOwner, QStringLiteral("outbox")), notes);
    auto outsideWrite = f.store->put(kOwner, QStringLiteral("cursor"), "c");
    // Gives the two outside operations a chance to run too early. An empty list afterwards shows
    // that the read has not finished.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(notes->order.isEmpty());

    gate->open();
    runTask(std::move(transaction));
    runTask(std::move(outside));
    runTask(std::move(outsideWrite));
    QCOMPARE(notes->order,
             QStringList({QStringLiteral("body ended"), QStringLiteral("outside read done")}));
    // The waiting read sees the value the transaction committed, not the one in force when the
    // read was asked for.
    QCOMPARE(notes->read.value_or(kNone), QByteArray("inside"));
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("c"));
  }

  void concurrentFirstUsesShareOneKey() {
    Fixture f;
    // Both puts are started before either has finished, so the second arrives while the key is
    // still being obtained for the first.
    auto first = f.store->put(kOwner, QStringLiteral("outbox"), "a");
    auto second = f.store->put(kOwner, QStringLiteral("cursor"), "b");
    runTask(std::move(first));
    runTask(std::move(second));

    QCOMPARE(f.secrets.reads(keyEntry(kOwner)), 2);  // one lookup
    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 1);
    f.reopen();
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("a"));
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("b"));
  }

  // A secret store that failed once (a keyring still starting) is asked
  // again by the next operation, and nothing stored is touched meanwhile.
  void failedKeyLookupIsRetriedByTheNextOperation() {
    Fixture f;
    f.put(kOwner, QStringLiteral("cursor"), "kept");
    // The new store has no key in memory, so the operations below have to go to the failing secret
    // store.
    f.reopen();
    f.secrets.setFailure(QStringLiteral("keyring locked"));
    // A lookup that fails is not the same as a key that is absent. Making a new key here would
    // leave the entry kept under the old one unreadable.
    QVERIFY_THROWS_EXCEPTION(SecretStoreException, f.put(kOwner, QStringLiteral("outbox"), "a"));
    QVERIFY_THROWS_EXCEPTION(SecretStoreException, f.get(kOwner, QStringLiteral("cursor")));

    f.secrets.setFailure(std::nullopt);
    f.put(kOwner, QStringLiteral("outbox"), "a");
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), QByteArray("a"));
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("kept"));
    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 1);  // the first run's key, never replaced
  }

  // A reset keyring: the entries sealed with the lost key can never be read
  // again. The first operation that needs the key removes them, makes a new
  // key, says so in one line without any secret, and recording goes on.
  void lostKeyRemovesTheEntriesSealedWithIt_data() {
    QTest::addColumn<StoreOperation>("operation");
    QTest::addColumn<QByteArray>("outbox");  // what the outbox holds afterwards
    using Op = StoreOperation;
    QTest::newRow("read") << Op([](StudyStore& s) {
      return refuseServedEntry(s.get(kOwner, QStringLiteral("outbox")));
    }) << kNone;
    QTest::newRow("write") << Op([](StudyStore& s) {
      return s.put(kOwner, QStringLiteral("reading:L2"), "new");
    }) << kNone;
    // Names the owner, so the key is looked up, and the loss dealt with, before the body runs. The
    // body then finds no outbox and writes e2, not e1e2.
    QTest::newRow("transaction") << Op([](StudyStore& s) {
      return s.transaction(kOwner, &appendToOutbox);
    }) << QByteArray("e2");
  }

  void lostKeyRemovesTheEntriesSealedWithIt() {
    QFETCH(StoreOperation, operation);
    QFETCH(QByteArray, outbox);
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "e1");
    f.put(kOwner, QStringLiteral("reading:L1"), "card 1");
    f.put(kOwner, QStringLiteral("bundle:L1"), "lesson");
    f.put(kOther, QStringLiteral("outbox"), "theirs");
    // take() removes the key from the secret store and hands it over for the later comparison. The
    // reopen that follows makes the store forget its own copy.
    const QString lostKey = f.secrets.values().take(keyEntry(kOwner));
    f.reopen();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // The one warning let through, and the test fails if it does not appear. The 3 counts this
    // owner's outbox, reading:L1 and bundle:L1, not the other owner's row.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^study store: a student's key "
                                                           "was missing; 3 entries")));

    runTask(operation(*f.store));

    const QString newKey = f.secrets.values().value(keyEntry(kOwner));
    QVERIFY(!newKey.isEmpty());
    QVERIFY(newKey != lostKey);
    QCOMPARE(f.get(kOwner, QStringLiteral("outbox")), outbox);
    QCOMPARE(f.get(kOwner, QStringLiteral("reading:L1")), kNone);
    QCOMPARE(f.get(kOwner, QStringLiteral("bundle:L1")), kNone);
    // The other owner's key was not lost, so that entry has to survive the removal.
    QCOMPARE(f.get(kOther, QStringLiteral("outbox")), QByteArray("theirs"));
    // Recording carries on under the new key, in this run and the next.
    f.put(kOwner, QStringLiteral("self:K1"), "done");
    f.reopen();
    QCOMPARE(f.get(kOwner, QStringLiteral("self:K1")), QByteArray("done"));
    // One write for the first key and one for its replacement; the last run reused the second.
    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 2);
  }

  // Two stores over one folder and one secret store, as two processes of
  // one user: both find no key, and only one may make it.
  void twoStoresMakingTheFirstKeyEndWithOne() {
    Fixture f;
    auto second = f.make();
    // Both tasks are under way before either is waited for, so the two stores meet in the search
    // for a key.
    auto first = f.store->put(kOwner, QStringLiteral("outbox"), "from the first");
    auto other = second->put(kOwner, QStringLiteral("cursor"), "from the second");
    runTask(std::move(first));
    runTask(std::move(other));

    QCOMPARE(f.secrets.writes(keyEntry(kOwner)), 1);
    // Each store reads what the other wrote, which works only if both sealed with the same key.
    QCOMPARE(f.get(kOwner, QStringLiteral("cursor")), QByteArray("from the second"));
    QCOMPARE(runTask(second->get(kOwner, QStringLiteral("outbox"))).value_or(kNone),
             QByteArray("from the first"));
    // The lock file was released.
    QVERIFY(!QFileInfo::exists(
        QDir(f.directories.applicationSupport()).filePath(StudyStore::kKeyLockName)));
  }

  // While the secret store is slow, the file's write lock stays free: the
  // key is looked up before the transaction begins.
  void transactionLooksUpTheKeyBeforeItBegins() {
    Fixture f;
    // Creates the file for the lock probe below. It uses the other owner so that kOwner's key is
    // still to be looked up.
    f.put(kOther, QStringLiteral("outbox"), "opens the file");
    // Declared before the store that uses it, and so destroyed after it.
    GatedSecretStore gated(f.secrets);
    StudyStore store(gated, f.clock, f.directories, f.random);
    auto transaction =
        store.transaction(kOwner, [](StudyStore::Scope& scope) { return putOutbox(scope, "e1"); });
    // Waits until the store is held up in its key lookup, the moment at which the file must still
    // be free for writing.
    QTRY_VERIFY(gated.gate.hasWaiters());

    QVERIFY(fileWritable(f.path()));
    gated.gate.open();
    runTask(std::move(transaction));
    QCOMPARE(runTask(store.get(kOwner, QStringLiteral("outbox"))).value_or(kNone),
             QByteArray("e1"));
  }

  void transactionReachingAnOwnerWithoutItsKeyIsAProgramFault() {
    Fixture f;
    // This overload names no owner, and no earlier operation has fetched kOwner's key, so the put
    // inside the body finds none at hand.
    auto transaction =
        f.store->transaction([](StudyStore::Scope& scope) { return putOutbox(scope, "e1"); });
    QVERIFY_THROWS_EXCEPTION(std::logic_error, runTask(std::move(transaction)));
    // The store does not make up for it with a lookup from inside the transaction, where a slow
    // secret store would hold the file's write lock.
    QCOMPARE(f.secrets.reads(keyEntry(kOwner)), 0);
  }

  void unusableStoredKeyFails_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("decoding");
    QTest::newRow("not Base64") << QStringLiteral("@@not base64@@") << true;
    // Valid Base64, so decoding succeeds, but it yields 16 bytes where a key has 32. The complaint
    // therefore comes as a CipherException.
    QTest::newRow("16 bytes") << QString::fromLatin1(QByteArray(16, 'k').toBase64()) << false;
  }

  void unusableStoredKeyFails() {
    QFETCH(QString, stored);
    QFETCH(bool, decoding);
    Fixture f;
    // Put straight into the map behind the secret store, so the store meets it as a key left by an
    // earlier run.
    f.secrets.values().insert(keyEntry(kOwner), stored);
    if (decoding) {
      QVERIFY_THROWS_EXCEPTION(DecodingException, f.put(kOwner, QStringLiteral("outbox"), "a"));
    } else {
      QVERIFY_THROWS_EXCEPTION(CipherException, f.put(kOwner, QStringLiteral("outbox"), "a"));
    }
    QCOMPARE(f.secrets.values().value(keyEntry(kOwner)), stored);  // never replaced
  }

  void otherSchemaVersionFailsEveryOperation_data() {
    QTest::addColumn<StoreOperation>("operation");
    using Op = StoreOperation;
    QTest::newRow("put") << Op(
        [](StudyStore& s) { return s.put(kOwner, QStringLiteral("outbox"), "x"); });
    QTest::newRow("get") << Op(
        [](StudyStore& s) { return awaited(s.get(kOwner, QStringLiteral("outbox"))); });
    QTest::newRow("save") << Op(
        [](StudyStore& s) { return s.save(kOwner, QStringLiteral("outbox"), Json::object()); });
    QTest::newRow("json") << Op(
        [](StudyStore& s) { return awaited(s.json(kOwner, QStringLiteral("outbox"))); });
    QTest::newRow("purgeExpired") << Op([](StudyStore& s) { return s.purgeExpired(kOwner); });
    QTest::newRow("transaction") << Op(
        [](StudyStore& s) { return s.transaction([](StudyStore::Scope&) { return nothing(); }); });
  }

  void otherSchemaVersionFailsEveryOperation() {
    QFETCH(StoreOperation, operation);
    Fixture f;
    // The store has not run yet and so has not made its folder, which the direct connection needs.
    QDir().mkpath(f.directories.applicationSupport());
    // The version is kept in the database header, so the file carries 2 without holding a table.
    StudyFile(f.path()).query("PRAGMA user_version = 2");

    // The first operation opens the file; the failure then stays.
    QVERIFY_THROWS_EXCEPTION(StorageException, runTask(operation(*f.store)));
    QVERIFY_THROWS_EXCEPTION(StorageException, runTask(operation(*f.store)));
    StudyFile file(f.path());
    QCOMPARE(file.count("PRAGMA user_version"), qint64{2});
    // The refused file is left as it was: the store added no table of its own.
    QCOMPARE(file.count("SELECT COUNT(*) FROM sqlite_master"), qint64{0});
  }

  void fileAndFolderAreReadableByTheUserOnly() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "x");
    QCOMPARE(mode(f.directories.applicationSupport()), 0700);
    // Takes in whatever files lie there while the store is open, so a write-ahead log or other
    // companion of the database is held to the same mode.
    const QStringList files = QDir(f.directories.applicationSupport()).entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("study.sqlite")));
    for (const QString& name : files) {
      QCOMPARE(mode(QDir(f.directories.applicationSupport()).filePath(name)), 0600);
    }
  }

  void closedStoreFailsLaterOperations() {
    Fixture f;
    f.put(kOwner, QStringLiteral("outbox"), "x");
    f.store->close();
    // The first operation opens the file by itself, but after close() a read must fail and not
    // open it again.
    QVERIFY_THROWS_EXCEPTION(StorageException, f.get(kOwner, QStringLiteral("outbox")));
  }
};

// Supplies a main with a QCoreApplication, whose event loop the coroutines need, and without a
// GUI. The include after it brings in the moc output, required because a Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestStudyStore)
#include "tst_study_store.moc"
