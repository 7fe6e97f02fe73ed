#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Serves a window's channel (platform/ipc/WindowChannelServer.h) from the Qt event loop, as the
// window procedure took the messages of other programs: each frame is handed to a handler on the
// main thread. A connection's next frame is read only after its current one was handled (and a
// copy-data frame answered); meanwhile other connections are served, also from a modal loop that
// a handler runs, as a re-entered SendMessage was. At most 32 connections are kept (the oldest idle
// one goes for a new one), one that stops for 10 s in the middle of a frame is closed (by the
// platform's clock), and while no descriptor is left to take a connection the listener rests a
// second at a time. Main thread only.
namespace platform {

class QtWindowChannel {
public:
    // The handlers must not throw; bind them with Bind (platform/gui/Bind.h).
    struct Handlers {
        // A registered message posted by name.
        std::function<void(const std::string& name)> posted;
        // The sender waits for the answer.
        std::function<std::int64_t(std::uint64_t kind, const std::string& data)> copyData;
        // Another instance asks the window to come forward.
        std::function<void()> activate;
    };

    // nullptr when the window's socket cannot be had (another window answers under the same name,
    // no runtime folder).
    static std::unique_ptr<QtWindowChannel> Listen(const std::string& className, const std::string& caption,
                                                   Handlers handlers);
    // Stops serving: the socket goes and no further frame is read. A frame being handled still
    // gets its answer.
    ~QtWindowChannel();
    QtWindowChannel(const QtWindowChannel&) = delete;
    QtWindowChannel& operator=(const QtWindowChannel&) = delete;

    struct State;

private:
    explicit QtWindowChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace platform
