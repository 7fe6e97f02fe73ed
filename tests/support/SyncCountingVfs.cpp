#include "tests/support/SyncCountingVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

thread_local int callingThreadSyncs = 0;
thread_local double callingThreadSyncMs = 0;
thread_local int callingThreadWaits = 0;
std::atomic<int> allSyncs{0};

// The events, and the gate of HeldFlushes.
std::mutex mutex;
std::condition_variable changed;
std::vector<SyncCountingVfs::Event> events;
int allWaits = 0;
bool holdingFlushes = false;
std::thread::id flushesHeldFor;  // the thread whose flushes pass: the gate's maker
std::string heldFile;
bool holding = false;  // a flush waits at the gate

// The wrapped file: ours, then the real one's bytes.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // SQLite keeps it for as long as the file is open
};

sqlite3_vfs* wrapped = nullptr;
sqlite3_vfs countingVfs{};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->real; }
const char* Name(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->name; }

void Record(SyncCountingVfs::Event::Kind kind, const char* file, long long offset = 0) {
    std::lock_guard lock(mutex);
    events.push_back({kind, file ? file : "", std::this_thread::get_id(), offset});
    changed.notify_all();
}

// Waits while HeldFlushes holds the calling thread's flushes of the file.
void PassTheGate(const char* file) {
    std::unique_lock lock(mutex);
    if (!holdingFlushes || std::this_thread::get_id() == flushesHeldFor || !file || heldFile != file) return;
    holding = true;
    changed.notify_all();
    changed.wait(lock, [] { return !holdingFlushes; });
}

template <class Flush>
int Counted(const char* file, Flush flush) {
    PassTheGate(file);
    const auto start = std::chrono::steady_clock::now();
    const int result = flush();
    callingThreadSyncMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++callingThreadSyncs;
    ++allSyncs;
    Record(SyncCountingVfs::Event::Sync, file);
    return result;
}

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    Record(SyncCountingVfs::Event::Write, Name(file), offset);
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) {
    return Counted(Name(file), [&] { return Real(file)->pMethods->xSync(Real(file), flags); });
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
    counting->name = name;
    const int result = wrapped->xOpen(wrapped, name, counting->real, flags, outFlags);
    counting->base.pMethods = counting->real->pMethods ? &countingMethods : nullptr;
    return result;
}

// SQLite sleeps to wait for another connection in two ways. Its busy handler waits, whole
// milliseconds at a time, for a lock the other holds, perhaps across its flush: those are counted.
// A read that met another connection's change of the log's index in progress retries, after the
// fifth try with sleeps of 1 us, then 39 us times the square of the tries past the ninth, never
// whole milliseconds: that change holds no lock across a disk access, so on a busy machine these
// wait only for the other thread's turn on a processor.
int Sleep(sqlite3_vfs*, int microseconds) {
    if (microseconds % 1000 == 0) {
        ++callingThreadWaits;
        std::lock_guard lock(mutex);
        ++allWaits;
        changed.notify_all();
    }
    return wrapped->xSleep(wrapped, microseconds);
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    Record(SyncCountingVfs::Event::Delete, name);
    if (!syncFolder) return wrapped->xDelete(wrapped, name, 0);
    return Counted(name, [&] { return wrapped->xDelete(wrapped, name, 1); });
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
    countingVfs.xSleep = Sleep;
    sqlite3_vfs_register(&countingVfs, 1);
    std::lock_guard lock(mutex);
    events.clear();
    allWaits = 0;
}

SyncCountingVfs::~SyncCountingVfs() {
    sqlite3_vfs_unregister(&countingVfs);
    sqlite3_vfs_register(wrapped, 1);
}

int SyncCountingVfs::CallingThreadSyncs() { return callingThreadSyncs; }

double SyncCountingVfs::CallingThreadSyncMs() { return callingThreadSyncMs; }

int SyncCountingVfs::AllSyncs() { return allSyncs; }

int SyncCountingVfs::CallingThreadWaits() { return callingThreadWaits; }

int SyncCountingVfs::AllWaits() {
    std::lock_guard lock(mutex);
    return allWaits;
}

bool SyncCountingVfs::WaitForAllWaits(int count, int seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return allWaits >= count; });
}

std::vector<SyncCountingVfs::Event> SyncCountingVfs::Events() {
    std::lock_guard lock(mutex);
    return events;
}

namespace {

int SyncsOfLocked(const std::string& file) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const SyncCountingVfs::Event& event) {
        return event.kind == SyncCountingVfs::Event::Sync && event.file == file;
    }));
}

}  // namespace

int SyncCountingVfs::SyncsOf(const std::string& file) {
    std::lock_guard lock(mutex);
    return SyncsOfLocked(file);
}

bool SyncCountingVfs::WaitForSyncsOf(const std::string& file, int count, int seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return SyncsOfLocked(file) >= count; });
}

SyncCountingVfs::HeldFlushes::HeldFlushes(std::string file) {
    std::lock_guard lock(mutex);
    holdingFlushes = true;
    flushesHeldFor = std::this_thread::get_id();
    heldFile = std::move(file);
    holding = false;
}

SyncCountingVfs::HeldFlushes::~HeldFlushes() { Release(); }

bool SyncCountingVfs::HeldFlushes::WaitUntilHolding(int seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), [] { return holding; });
}

void SyncCountingVfs::HeldFlushes::Release() {
    std::lock_guard lock(mutex);
    holdingFlushes = false;
    changed.notify_all();
}
