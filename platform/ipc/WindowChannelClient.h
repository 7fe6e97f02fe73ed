#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The sending end of a window's channel (WindowChannel.h): what FindWindow, PostMessage and
// SendMessage with WM_COPYDATA were to the programs.
namespace platform {

class WindowChannelClient {
public:
    // Connects to the window of that class and caption; nullptr when no window answers (no
    // socket, one left behind by a window that has gone, or no runtime folder) or it does not
    // take the connection within WindowRequestTimeout (WindowChannel.h).
    static std::unique_ptr<WindowChannelClient> Find(const std::string& className, const std::string& caption);
    ~WindowChannelClient();
    WindowChannelClient(const WindowChannelClient&) = delete;
    WindowChannelClient& operator=(const WindowChannelClient&) = delete;

    // Posts a registered message by name; false when the window has gone.
    bool PostMessage(const std::string& name, std::int64_t wParam, std::int64_t lParam);
    // Sends the bytes and waits for the window's answer; nullopt when the window went away first or
    // gave no answer within WindowRequestTimeout (WindowChannel.h).
    std::optional<std::int64_t> SendCopyData(std::uint64_t kind, const std::string& data);
    // Asks the window to come to the front; false when it has gone.
    bool Activate();

private:
    explicit WindowChannelClient(int fd) : fd_(fd) {}
    bool Send(const std::string& frame);

    const int fd_;
};

}  // namespace platform
