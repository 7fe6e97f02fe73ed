#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// A FIFO where a test puts a file, so that a reader that opens it for reading waits there for a
// writer, as it would for ever in a user's folder. After `patience` the FIFO sets every such
// reader free (it opens its writing end and closes it again: the reader sees an empty file) and
// counts it, so that a test of a reader that must not wait fails instead of hanging. A reader
// that only looks at the FIFO (or opens it without waiting and closes it at once) is not counted.
class WaitingFifo {
public:
    explicit WaitingFifo(const std::string& path, std::chrono::milliseconds patience = std::chrono::seconds(2));
    ~WaitingFifo();
    WaitingFifo(const WaitingFifo&) = delete;
    WaitingFifo& operator=(const WaitingFifo&) = delete;

    // The readers that waited and were set free.
    int WaitedReaders() const { return waited_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> waited_{0};
    std::thread releaser_;
};
