/*
 * Runs a poll loop on a thread of its own over a stop pipe, the listening socket and the open
 * connections. The loop records messages and counts open connections under one mutex, and signals
 * the condition variable so that Settle looks again. Settle answers once that count is zero and no
 * connection waits to be accepted.
 */
#include "tests/support/FakeMainWindow.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <chrono>

using platform::WindowChannelConnection;
using platform::WindowMessage;

FakeMainWindow::FakeMainWindow(CopyDataHandler onCopyData, const std::string& className, const std::string& caption)
    : onCopyData_(std::move(onCopyData)), server_(platform::WindowChannelServer::Listen(className, caption)) {
    // Without a channel no thread starts, and the destructor then finds nothing to join.
    if (!server_ || pipe(stop_) != 0) return;
    thread_ = std::thread([this] { Serve(); });
}

FakeMainWindow::~FakeMainWindow() {
    if (thread_.joinable()) {
        // Closing the writing end wakes the loop even when it is idle. The reading end stays open
        // until the thread has ended, because the loop still polls it.
        close(stop_[1]);
        thread_.join();
        close(stop_[0]);
    }
}

void FakeMainWindow::Serve() {
    std::vector<std::unique_ptr<WindowChannelConnection>> connections;
    for (;;) {
        std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {server_->Descriptor(), POLLIN, 0}};
        for (const auto& connection : connections) fds.push_back({connection->Descriptor(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        // The hang-up of the pipe is reported without being asked for, so any event here means
        // stop.
        if (fds[0].revents) return;
        if (fds[1].revents) {
            // Under the lock, so that Settle never sees a connection neither waiting nor counted.
            std::lock_guard lock(mutex_);
            while (auto connection = server_->Accept()) {
                ++open_;
                connections.push_back(std::move(connection));
            }
        }
        // Goes through all connections, since those accepted in this round are not in `fds` yet.
        for (std::size_t i = 0; i < connections.size();) {
            WindowMessage message;
            WindowChannelConnection::ReadResult result;
            while ((result = connections[i]->Read(message)) == WindowChannelConnection::ReadResult::Message) {
                if (message.type == WindowMessage::Type::CopyData) {
                    // The handler runs without the lock, and the message is recorded only once it
                    // has been answered.
                    connections[i]->Reply(onCopyData_ ? onCopyData_(message) : 1);
                }
                std::lock_guard lock(mutex_);
                messages_.push_back(message);
                changed_.notify_all();
            }
            if (result == WindowChannelConnection::ReadResult::Closed) {
                // The next connection moves into place i, so i must not advance here.
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                std::lock_guard lock(mutex_);
                --open_;
                changed_.notify_all();
            } else {
                ++i;
            }
        }
    }
}

std::vector<WindowMessage> FakeMainWindow::Settle() {
    if (!server_) return {};
    std::unique_lock lock(mutex_);
    const auto idle = [&] {
        // A look without waiting: a sender that has connected but not been accepted yet still
        // counts as unsettled.
        pollfd waiting{server_->Descriptor(), POLLIN, 0};
        return open_ == 0 && poll(&waiting, 1, 0) == 0;
    };
    // The time limit only keeps a broken test from hanging.
    if (!changed_.wait_for(lock, std::chrono::seconds(20), idle))
        ADD_FAILURE() << "the fake main window did not settle";
    return messages_;
}

std::vector<std::string> FakeMainWindow::SettledPostNames() {
    std::vector<std::string> names;
    for (const WindowMessage& message : Settle()) {
        if (message.type == WindowMessage::Type::Posted) names.push_back(message.name);
    }
    return names;
}
