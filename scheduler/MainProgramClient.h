#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/WindowChannelClient.h"

// The Scheduler's way to the main program: its main window over the window channel, started
// from the Scheduler's own folder when it does not run. Starting a program and sleeping are
// handed in, so that the waits can be driven without a clock.
class TMainProgramClient {
public:
    // Starts `program` with the arguments in `folder` and does not wait for it; whether it started.
    using StartProgram = std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::string& folder)>;
    using Sleep = std::function<void(int milliseconds)>;

    TMainProgramClient(StartProgram startProgram, Sleep sleep);

    // The main window. When none answers, starts the main program and waits until it is ready
    // and its window answers: up to 31 tries a second apart for its ready mutex, then up to 50
    // looks 100 ms apart. nullptr when it cannot be had.
    std::unique_ptr<platform::WindowChannelClient> FindOrLaunchMainProgram();
    // "<own folder>/orbitClip3" "/nosplash", in that folder.
    bool LaunchMainProgram();
    bool WaitMainProgramReady();

    // Sends the copy-data request for the row; whether a main window got it. What it answered
    // is not looked at.
    bool SendRequest(std::uint64_t kind, std::int64_t id);
    // Tells a running main window that a schedule row was rewritten; never starts the program.
    void PostScheduleUpdated();
    // The icon's double-click: asks the main program, started when needed, to open its
    // live-reservation window.
    void OpenReservationForm();

private:
    StartProgram startProgram_;
    Sleep sleep_;
};
