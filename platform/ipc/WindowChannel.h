#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/ipc/WindowFrame.h"

// The messages that one program sends to another's main window: a local stream socket per window,
// found by the window's class and caption, that only the same user can reach, carrying the
// frames of WindowFrame.h.
namespace platform {

// The socket of the window: in the user's runtime folder, named after class and caption;
// nullopt without a runtime folder or when the path would be too long for a socket address.
std::optional<std::string> WindowChannelPath(const std::string& className, const std::string& caption);

// A blocking socket connected to the path; -1 with errno set when that fails (ECONNREFUSED: a
// socket without a listener, left behind). The connect, and each send and receive on the socket,
// give up after WindowRequestTimeout (EAGAIN), so a window that hangs cannot hang its sender.
int ConnectWindowSocket(const std::string& path);
// 10 s.
std::chrono::milliseconds WindowRequestTimeout();
// For tests; 0 restores 10 s.
void SetWindowRequestTimeoutForTesting(std::chrono::milliseconds timeout);
// A non-blocking socket bound to the path and listening; -1 with errno set when that fails
// (EADDRINUSE: the path exists).
int ListenWindowSocket(const std::string& path);

}  // namespace platform
