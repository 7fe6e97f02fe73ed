#include "tests/support/WaitingFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

WaitingFifo::WaitingFifo(const std::string& path, std::chrono::milliseconds patience) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("WaitingFifo: no FIFO at " + path);
    releaser_ = std::thread([this, patience] {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(20ms);
            if (std::chrono::steady_clock::now() - start < patience) continue;
            // Opens only while a reader holds the other end; after the patience that reader waited.
            const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) continue;
            ++waited_;
            close(writer);
            // The reader sees the end once the writer closed; give it time to close its end.
            std::this_thread::sleep_for(200ms);
        }
    });
}

WaitingFifo::~WaitingFifo() {
    stop_ = true;
    releaser_.join();
}
