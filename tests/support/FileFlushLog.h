#pragma once

#include <sys/types.h>
#include <string>
#include <thread>
#include <vector>

// Watches the flushes to the disk (fsync and fdatasync of a file or a folder) that this process
// asks for, whoever asks: each with the file's path at the time (as /proc/self/fd names it), its
// inode and the calling thread; and holds chosen ones at a gate, as a disk that takes its time.
// The calls are taken over for the whole test program that links this (an object library); they
// are looked at only while a log or a gate lives, and all reach the C library.
class FileFlushLog {
public:
    FileFlushLog();
    ~FileFlushLog();
    FileFlushLog(const FileFlushLog&) = delete;
    FileFlushLog& operator=(const FileFlushLog&) = delete;

    struct Flush {
        std::string file;
        ino_t inode = 0;
        std::thread::id thread;
    };
    // The flushes done since the newest log was made, in the order they ended.
    static std::vector<Flush> Flushes();
    // Those of files whose path starts with `prefix`.
    static std::vector<Flush> FlushesUnder(const std::string& prefix);

    // While it lives, a flush of `file` (its path when the flush is asked for) by another thread
    // than the gate's maker waits, unless its inode has been let through.
    class Gate {
    public:
        explicit Gate(std::string file);
        ~Gate();
        Gate(const Gate&) = delete;
        Gate& operator=(const Gate&) = delete;

        // Waits until `count` flushes are held at once; false after `seconds` without.
        bool WaitUntilHolding(int count = 1, int seconds = 60);
        // The inodes of the files whose flushes are held now.
        std::vector<ino_t> Held();
        // Lets the flushes of that file pass, now and later.
        void Let(ino_t inode);
        void Open();
    };
};
