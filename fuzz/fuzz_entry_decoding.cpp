// Stored entries read back through the study database: the value is read
// with incremental blob I/O and opened in place. The first byte chooses:
//  - even: the rest is a stored value as found on disk. It must fail as a
//    CipherException (nothing but the key can make a tag that holds), and
//    readSealed must give exactly the bytes stored, or fail as malformed
//    when they are fewer than nonce and tag;
//  - odd: the rest (after two bytes that pick a position) is plaintext,
//    written both sealed in one piece and sealed slice by slice. Both stored
//    values must be the same bytes and read back as the plaintext; with one
//    byte of the value flipped, the read must fail authentication.
// The database lives in the temporary folder (TMPDIR), made once per run.

#include "data/study_store_native.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace kivo;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

struct Rig {
  QTemporaryDir folder;
  std::unique_ptr<StudyDatabase> db = StudyDatabase::open(folder.path());
  EntryCipher cipher;
  const QByteArray key = QByteArray(kEntryKeySize, '\x5a');
  const QByteArray nonce = QByteArray(kEntryNonceSize, '\x17');
  const QByteArray owner = "s-1";
  const QByteArray name = "media:L1";
  const QByteArray associated = owner + '/' + name;
};

Rig& rig() {
  static Rig instance;
  return instance;
}

void storedValue(Rig& r, QByteArrayView value) {
  r.db->put(r.owner, r.name, value, 0);
  const StudyDatabase::Location row = r.db->locate(r.owner, r.name).value();
  try {
    const QByteArray stored = r.db->readSealed(row);
    check(value.size() >= kEntryOverhead && stored == value);
  } catch (const CipherException&) {
    check(value.size() < kEntryOverhead);
  }
  bool failed = false;
  try {
    r.db->readOpened(row, r.cipher, r.key, r.associated);
  } catch (const CipherException&) {
    failed = true;
  }
  check(failed);
}

void sealedValue(Rig& r, QByteArrayView rest) {
  if (rest.size() < 2) {
    return;
  }
  const qsizetype flip = (std::uint8_t(rest[0]) << 8 | std::uint8_t(rest[1])) - 0x8000;
  const QByteArrayView plain = rest.sliced(2);

  const QByteArray whole = r.cipher.seal(r.key, r.nonce, r.associated, plain);
  r.db->putSealed(r.owner, r.name, 0, r.key, r.nonce, r.associated, plain);
  const StudyDatabase::Location row = r.db->locate(r.owner, r.name).value();
  check(r.db->readSealed(row) == whole);
  check(r.db->readOpened(row, r.cipher, r.key, r.associated) == plain);

  if (flip < 0 || flip >= whole.size()) {
    return;
  }
  QByteArray altered = whole;
  altered[flip] = char(altered[flip] ^ 0x01);
  r.db->put(r.owner, r.name, altered, 0);
  bool failed = false;
  try {
    r.db->readOpened(r.db->locate(r.owner, r.name).value(), r.cipher, r.key, r.associated);
  } catch (const CipherException&) {
    failed = true;
  }
  check(failed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  Rig& r = rig();
  const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  if (data[0] % 2 == 0) {
    storedValue(r, rest);
  } else {
    sealedValue(r, rest);
  }
  return 0;
}
