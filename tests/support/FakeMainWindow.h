#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/WindowChannel.h"
#include "platform/ipc/WindowChannelServer.h"

// A window that serves its channel on a thread of its own, as the main program's main window
// does: it records every message that arrives and answers copy-data with what `onCopyData`
// returns (1 without one), called on the window's thread. Ends its thread and removes its
// socket when it goes.
class FakeMainWindow {
public:
    using CopyDataHandler = std::function<std::int64_t(const platform::WindowMessage&)>;

    explicit FakeMainWindow(CopyDataHandler onCopyData = {}, const std::string& className = "TMainForm",
                            const std::string& caption = "orbitClip3");
    ~FakeMainWindow();
    FakeMainWindow(const FakeMainWindow&) = delete;
    FakeMainWindow& operator=(const FakeMainWindow&) = delete;

    bool Listening() const { return server_ != nullptr; }

    // Waits until every connection made so far has been served to its end (the senders have
    // closed theirs), then answers everything that arrived.
    std::vector<platform::WindowMessage> Settle();
    // The names of the posted messages among them.
    std::vector<std::string> SettledPostNames();

private:
    void Serve();

    const CopyDataHandler onCopyData_;
    std::unique_ptr<platform::WindowChannelServer> server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::WindowMessage> messages_;
    int open_ = 0;  // connections accepted and not yet ended
};
