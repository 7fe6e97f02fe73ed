#pragma once

// Counts and times the flushes SQLite asks of the disk (fsync or fdatasync of a file, or of the
// folder after a delete), thread by thread: a VFS wrapped round the default one, and made the
// default while the object lives. Connections opened meanwhile go through it; close them before
// the object goes.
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
};
