#include "tests/support/SyncCountingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

thread_local int callingThreadSyncs = 0;
thread_local double callingThreadSyncMs = 0;
std::atomic<int> allSyncs{0};

// The wrapped file: ours, then the real one's bytes.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_vfs* wrapped = nullptr;
sqlite3_vfs countingVfs{};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->real; }

template <class Flush>
int Counted(Flush flush) {
    const auto start = std::chrono::steady_clock::now();
    const int result = flush();
    callingThreadSyncMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++callingThreadSyncs;
    ++allSyncs;
    return result;
}

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) {
    return Counted([&] { return Real(file)->pMethods->xSync(Real(file), flags); });
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// The unix VFS's files all have the methods of version 3.
const sqlite3_io_methods countingMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counting = reinterpret_cast<CountingFile*>(file);
    counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
    const int result = wrapped->xOpen(wrapped, name, counting->real, flags, outFlags);
    counting->base.pMethods = counting->real->pMethods ? &countingMethods : nullptr;
    return result;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    if (!syncFolder) return wrapped->xDelete(wrapped, name, 0);
    return Counted([&] { return wrapped->xDelete(wrapped, name, 1); });
}

}  // namespace

SyncCountingVfs::SyncCountingVfs() {
    wrapped = sqlite3_vfs_find(nullptr);
    countingVfs = *wrapped;
    countingVfs.zName = "sync-counting";
    countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + wrapped->szOsFile;
    countingVfs.pNext = nullptr;
    countingVfs.xOpen = Open;
    countingVfs.xDelete = Delete;
    sqlite3_vfs_register(&countingVfs, 1);
}

SyncCountingVfs::~SyncCountingVfs() {
    sqlite3_vfs_unregister(&countingVfs);
    sqlite3_vfs_register(wrapped, 1);
}

int SyncCountingVfs::CallingThreadSyncs() { return callingThreadSyncs; }

double SyncCountingVfs::CallingThreadSyncMs() { return callingThreadSyncMs; }

int SyncCountingVfs::AllSyncs() { return allSyncs; }
