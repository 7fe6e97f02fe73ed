#pragma once

#include <string>
#include <thread>
#include <vector>

// Watches what SQLite asks of the disk, thread by thread: the flushes (fsync or fdatasync of a
// file, or of the folder after a delete), counted and timed; the writes and deletes, in order; and
// the waits for another connection's lock (SQLite's busy handler). A VFS wrapped round the default
// one, and made the default while the object lives. Connections opened meanwhile go through it;
// close them before the object goes.
class SyncCountingVfs {
public:
    SyncCountingVfs();
    ~SyncCountingVfs();
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    // The flushes the calling thread made through any such VFS so far, and their time.
    static int CallingThreadSyncs();
    static double CallingThreadSyncMs();
    // Those of every thread.
    static int AllSyncs();
    // The times the calling thread slept so far, waiting for another connection's lock; not the
    // sleeps of a read retried while another connection changed the log's index.
    static int CallingThreadWaits();
    // Those of every thread, and a wait until they are `count`; false after `seconds` without.
    static int AllWaits();
    static bool WaitForAllWaits(int count, int seconds = 60);

    // One thing asked of the disk.
    struct Event {
        enum Kind { Write, Sync, Delete } kind;
        std::string file;  // its path
        std::thread::id thread;
        long long offset = 0;  // of a write
    };
    // What was asked since this object was made, in order.
    static std::vector<Event> Events();
    // The flushes of the file so far, by any thread.
    static int SyncsOf(const std::string& file);
    // Waits until the file has had `count` flushes; false after `seconds` without.
    static bool WaitForSyncsOf(const std::string& file, int count, int seconds = 60);

    // While it lives, every flush of `file` that a thread other than its maker's asks for waits
    // until Release (or its end): the disk of a flush that takes as long as the test likes.
    class HeldFlushes {
    public:
        explicit HeldFlushes(std::string file);
        ~HeldFlushes();
        HeldFlushes(const HeldFlushes&) = delete;
        HeldFlushes& operator=(const HeldFlushes&) = delete;

        // Waits until a flush is being held; false after `seconds` without.
        bool WaitUntilHolding(int seconds = 60);
        void Release();
    };
};
