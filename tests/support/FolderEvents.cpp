/*
 * Counts the opens and renames inotify reports for one folder. The kernel queues events from
 * construction on, and each query first drains that queue into the per-name maps through
 * TakeEvents, so a count is a total since construction. WaitForOpens repeats the drain and sleeps
 * in poll between rounds.
 */
#include "tests/support/FolderEvents.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

FolderEvents::FolderEvents(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO), 0)
        << folder << ": " << std::strerror(errno);
}

FolderEvents::~FolderEvents() {
    if (fd_ >= 0) close(fd_);
}

void FolderEvents::TakeEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t size = read(fd_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue gives -1 and ends the drain instead of
        // hanging.
        if (size <= 0) return;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // `len` includes the name's padding: a 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
            if (event->len == 0) continue;
            const std::string name(event->name);
            if (event->mask & IN_OPEN) ++opens_[name];
            if (event->mask & IN_MOVED_TO) ++renamesOnto_[name];
        }
    }
}

int FolderEvents::Opens(const std::string& name) {
    TakeEvents();
    return opens_[name];
}

int FolderEvents::RenamesOnto(const std::string& name) {
    TakeEvents();
    return renamesOnto_[name];
}

bool FolderEvents::WaitForOpens(const std::string& name, int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Opens(name) < count) {
        // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd events{fd_, POLLIN, 0};
        poll(&events, 1, static_cast<int>(left.count()));
    }
    return true;
}

bool FolderEvents::Whole() {
    TakeEvents();
    return !overflowed_;
}
