/*
 * Wraps SQLite's default VFS in a shim that can answer chosen file calls with an error instead of
 * passing them on. install() finds the root VFS and registers the shim over it; xOpen then gives
 * an opened file the shim's method table, whose reads, writes, truncates and syncs ask fault()
 * before they reach the real file. One process-wide plan holds the fault and its counts, so calls
 * are numbered across all files opened through the shim, journals and WAL files included.
 */
#include "support/fault_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace kivo::test {

namespace {

// The fault in force and its counts, kept together so that assigning a new Plan also resets the
// counts. The defaults select no operation, so everything passes through.
struct Plan {
  int operations = 0;  // which operations are counted
  int nth = 0;         // 0: none fails
  int code = SQLITE_OK;
  // Without this only the nth call fails and later ones go through again; with it the calls from
  // the nth on fail.
  bool lasting = false;
  int calls = 0;
  int failures = 0;
};

Plan plan;
sqlite3_vfs* root = nullptr;
sqlite3_vfs shim;

// The shim's file: its own header, then the real file of the root VFS.
struct FaultFile {
  sqlite3_file base;
};

sqlite3_file* real(sqlite3_file* file) {
  // One FaultFile past the start is the first byte after the header, where the root VFS keeps its
  // own file. The room for it comes from szOsFile, set in install().
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<FaultFile*>(file) + 1);
}

// The code this call answers: SQLITE_OK to go on to the real file.
int fault(FaultVfs::Operation operation, int ioerr) {
  if ((plan.operations & operation) == 0) {
    return SQLITE_OK;
  }
  ++plan.calls;
  // With nth = 3, calls 1 and 2 pass, call 3 fails, and call 4 passes unless lasting is set. The
  // count has already gone up here, so the first call is number 1.
  if (plan.nth == 0 || plan.calls < plan.nth || (plan.calls > plan.nth && !plan.lasting)) {
    return SQLITE_OK;
  }
  ++plan.failures;
  // A plain SQLITE_IOERR becomes the extended code of the operation, such as SQLITE_IOERR_WRITE
  // for a write. Other codes, such as SQLITE_FULL, go out unchanged.
  return plan.code == SQLITE_IOERR ? ioerr : plan.code;
}

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  if (const int rc = fault(FaultVfs::kRead, SQLITE_IOERR_READ); rc != SQLITE_OK) {
    return rc;
  }
  return real(f)->pMethods->xRead(real(f), out, amount, offset);
}
int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // An injected failure returns before the real write, so no part of the data reaches the file.
  if (const int rc = fault(FaultVfs::kWrite, SQLITE_IOERR_WRITE); rc != SQLITE_OK) {
    return rc;
  }
  return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = fault(FaultVfs::kTruncate, SQLITE_IOERR_TRUNCATE); rc != SQLITE_OK) {
    return rc;
  }
  return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  if (const int rc = fault(FaultVfs::kSync, SQLITE_IOERR_FSYNC); rc != SQLITE_OK) {
    return rc;
  }
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
// Pages taken from a memory mapping come through here and not through xRead, so a kRead plan does
// not count them.
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// Version 3 tells SQLite that the shared-memory methods and xFetch/xUnfetch exist. They forward
// without a check, so xOpen refuses real files with an older table.
const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = root->xOpen(root, name, real(file), flags, outFlags);
  // The real file's methods are set even when opening failed, when there is
  // something to close; the shim follows them.
  file->pMethods = real(file)->pMethods != nullptr ? &kMethods : nullptr;
  if (real(file)->pMethods != nullptr && real(file)->pMethods->iVersion < 3) {
    // Closed here because the null pMethods set next tells SQLite that there is nothing to close.
    real(file)->pMethods->xClose(real(file));
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return root->xDelete(root, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return root->xAccess(root, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return root->xFullPathname(root, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return root->xDlOpen(root, name); }
void xDlError(sqlite3_vfs*, int size, char* out) { root->xDlError(root, size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return root->xDlSym(root, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) { root->xDlClose(root, handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return root->xRandomness(root, size, out); }
int xSleep(sqlite3_vfs*, int micros) { return root->xSleep(root, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return root->xCurrentTime(root, out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) {
  return root->xGetLastError(root, size, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return root->xCurrentTimeInt64(root, out);
}

}  // namespace

void FaultVfs::install() {
  if (root != nullptr) {
    return;
  }
  sqlite3_initialize();
  // Looked up before the shim is registered: afterwards the default would be the shim itself, and
  // its calls would forward to themselves without end.
  root = sqlite3_vfs_find(nullptr);
  if (root == nullptr || root->iVersion < 2) {
    throw std::runtime_error("FaultVfs: no usable default VFS");
  }
  std::memset(&shim, 0, sizeof shim);
  // Version 2 brings xCurrentTimeInt64, forwarded below; the system-call methods of version 3 stay
  // null and are not announced.
  shim.iVersion = 2;
  shim.szOsFile = static_cast<int>(sizeof(FaultFile)) + root->szOsFile;
  shim.mxPathname = root->mxPathname;
  shim.zName = "kivo-faults";
  shim.xOpen = xOpen;
  shim.xDelete = xDelete;
  shim.xAccess = xAccess;
  shim.xFullPathname = xFullPathname;
  shim.xDlOpen = xDlOpen;
  shim.xDlError = xDlError;
  shim.xDlSym = xDlSym;
  shim.xDlClose = xDlClose;
  shim.xRandomness = xRandomness;
  shim.xSleep = xSleep;
  shim.xCurrentTime = xCurrentTime;
  shim.xGetLastError = xGetLastError;
  shim.xCurrentTimeInt64 = xCurrentTimeInt64;
  if (sqlite3_vfs_register(&shim, 1) != SQLITE_OK) {
    throw std::runtime_error("FaultVfs: cannot register the VFS");
  }
}

void FaultVfs::failAt(int nth, int code, int operations, bool lasting) {
  plan = Plan{operations, nth, code, lasting, 0, 0};
}

// With nth at 0 fault() counts but fails nothing, which shows how many values of nth a test can
// try.
void FaultVfs::count(int operations) { plan = Plan{operations, 0, SQLITE_OK, false, 0, 0}; }

// Zeroes the counts too, so calls() and failures() must be read first.
void FaultVfs::clear() { plan = Plan{}; }

int FaultVfs::calls() { return plan.calls; }

int FaultVfs::failures() { return plan.failures; }

}  // namespace kivo::test
