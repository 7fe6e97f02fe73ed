/*
 * Runs one thread per writer, each rewriting and flushing its own file until the destructor sets
 * the shared stop flag or an open or write fails. A round with a short write is not counted.
 */
#include "bench/SyncedDiskWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr std::size_t kChunkBytes = 4 << 20;

}  // namespace

SyncedDiskWrites::SyncedDiskWrites(const std::string& folder, int writers) {
    for (int i = 0; i < writers; ++i) {
        files_.push_back(folder + "/synced-writes-" + std::to_string(i));
        // The path is captured by value, since later push_backs may reallocate files_.
        writers_.emplace_back([this, file = files_.back()] {
            const std::string chunk(kChunkBytes, 'w');
            while (!stop_) {
                const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (descriptor < 0) return;
                const bool written =
                    write(descriptor, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
                fdatasync(descriptor);
                close(descriptor);
                if (!written) return;
                ++flushes_;
            }
        });
    }
}

SyncedDiskWrites::~SyncedDiskWrites() {
    stop_ = true;
    // Joined before the files are removed, or a running writer could create its file again.
    for (std::thread& writer : writers_) writer.join();
    for (const std::string& file : files_) std::remove(file.c_str());
}
