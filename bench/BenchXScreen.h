#pragma once

#include <sys/types.h>
#include <string>

// The X screen a benchmark's programs draw their windows on, as a user's display draws them: the
// one DISPLAY names, else an Xvfb of the benchmark's own (a 1280x1024 screen of depth 24, no TCP),
// on a display number Xvfb picks free and tells once it takes connections. Sets DISPLAY for the
// programs started after it; its own Xvfb is ended by its pid with the object. Throws when Xvfb
// cannot be started or ends before it takes connections, with what it wrote into `log`.
class BenchXScreen {
public:
    explicit BenchXScreen(const std::string& log);
    ~BenchXScreen();
    BenchXScreen(const BenchXScreen&) = delete;
    BenchXScreen& operator=(const BenchXScreen&) = delete;

    // ":N", and whether the benchmark started its server.
    const std::string& Display() const { return display_; }
    bool Own() const { return xvfb_ > 0; }

private:
    void End();

    std::string display_;
    pid_t xvfb_ = -1;
};
