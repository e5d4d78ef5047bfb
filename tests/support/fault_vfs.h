#pragma once

// A test-only SQLite VFS over the default one that fails the N-th write,
// sync or truncate (or, when asked, read) of any database file with an error code of the test's
// choosing, as a full or failing disk would. Installed as the default VFS,
// so every connection opened afterwards in the process goes through it.
//
//   FaultVfs::install();
//   FaultVfs::failAt(3, SQLITE_FULL);      // the third write/sync/truncate fails
//   ... run the code under test ...
//   FaultVfs::calls();                      // how many were counted
//   FaultVfs::clear();                      // pass everything through again

namespace kivo::test {

class FaultVfs {
 public:
  enum Operation { kWrite = 1, kSync = 2, kTruncate = 4, kAll = 7, kRead = 8 };

  // Registers the shim as the default VFS; later calls do nothing.
  static void install();
  // Counts calls of `operations` from zero; the `nth` one (counting from 1)
  // fails with `code`, and with `lasting` so does every later one.
  static void failAt(int nth, int code, int operations = kAll, bool lasting = false);
  // Counts calls without failing any.
  static void count(int operations = kAll);
  static void clear();
  static int calls();
  static int failures();
};

}  // namespace kivo::test
