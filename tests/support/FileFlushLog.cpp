/*
 * Takes the place of fsync and fdatasync in the program and hands each call on to the C library.
 * While a log or a gate lives, a call passes the gate, is carried out and is then recorded, so a
 * held flush has neither been done nor logged. Logs and gates share one global state under one
 * mutex, with room for one gate's settings at a time.
 */
#include "tests/support/FileFlushLog.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>

namespace {

// The logs and gates alive: without any, a flush goes straight on.
std::atomic<int> watchers{0};

// The log and the gate.
std::mutex mutex;
std::condition_variable changed;
std::vector<FileFlushLog::Flush> flushes;
bool gateClosed = false;
std::thread::id gateMaker;  // its own flushes pass, so that a test never holds itself
std::string gatedFile;
std::set<ino_t> letThrough;
// One entry for each waiting flush, so an inode can be in it twice.
std::vector<ino_t> held;

std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // readlink writes no ending zero, so the length comes from its result; a failure gives an
    // empty path.
    const ssize_t size = readlink(link, path, sizeof path);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

void PassTheGate(const std::string& file, ino_t inode) {
    std::unique_lock lock(mutex);
    // Any one of these lets a flush pass. The wait below tests the same condition again, so both
    // Let and Open can release a flush that is already held.
    const auto open = [&] {
        return !gateClosed || std::this_thread::get_id() == gateMaker || file != gatedFile ||
               letThrough.contains(inode);
    };
    if (open()) return;
    held.push_back(inode);
    // Wakes a test in WaitUntilHolding, which shares the condition variable with the held flushes.
    changed.notify_all();
    changed.wait(lock, open);
    held.erase(std::find(held.begin(), held.end(), inode));
    changed.notify_all();
}

int Logged(const char* name, int fd) {
    using Call = int (*)(int);
    // RTLD_NEXT skips this program's own fsync; a plain lookup could find it again and recurse
    // without end.
    static const auto fsyncCall = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fsync"));
    static const auto fdatasyncCall = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fdatasync"));
    const Call real = std::string_view(name) == "fsync" ? fsyncCall : fdatasyncCall;
    if (watchers == 0) return real(fd);
    // Path and inode are read before the gate, so a file renamed while its flush is held is logged
    // under its earlier name.
    const std::string file = PathOf(fd);
    struct stat status {};
    fstat(fd, &status);
    PassTheGate(file, status.st_ino);
    const int result = real(fd);
    // Locked only after the flush, so that flushes of several threads can overlap. A flush that
    // failed is recorded too.
    const std::lock_guard lock(mutex);
    flushes.push_back({file, status.st_ino, std::this_thread::get_id()});
    changed.notify_all();
    return result;
}

}  // namespace

extern "C" int fsync(int fd) { return Logged("fsync", fd); }
extern "C" int fdatasync(int fd) { return Logged("fdatasync", fd); }

FileFlushLog::FileFlushLog() {
    const std::lock_guard lock(mutex);
    flushes.clear();
    ++watchers;
}

FileFlushLog::~FileFlushLog() { --watchers; }

std::vector<FileFlushLog::Flush> FileFlushLog::Flushes() {
    const std::lock_guard lock(mutex);
    return flushes;
}

std::vector<FileFlushLog::Flush> FileFlushLog::FlushesUnder(const std::string& prefix) {
    std::vector<Flush> under;
    for (const Flush& flush : Flushes()) {
        if (flush.file.starts_with(prefix)) under.push_back(flush);
    }
    return under;
}

FileFlushLog::Gate::Gate(std::string file) {
    const std::lock_guard lock(mutex);
    gateClosed = true;
    gateMaker = std::this_thread::get_id();
    gatedFile = std::move(file);
    // Inodes let through at an earlier gate are held again at this one.
    letThrough.clear();
    ++watchers;
}

FileFlushLog::Gate::~Gate() {
    // Held flushes wait for the gate's state and not for the count of watchers, so the gate has to
    // open here.
    Open();
    --watchers;
}

bool FileFlushLog::Gate::WaitUntilHolding(int count, int seconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds),
                            [&] { return static_cast<int>(held.size()) >= count; });
}

std::vector<ino_t> FileFlushLog::Gate::Held() {
    const std::lock_guard lock(mutex);
    return held;
}

void FileFlushLog::Gate::Let(ino_t inode) {
    const std::lock_guard lock(mutex);
    letThrough.insert(inode);
    changed.notify_all();
}

void FileFlushLog::Gate::Open() {
    const std::lock_guard lock(mutex);
    gateClosed = false;
    changed.notify_all();
}
