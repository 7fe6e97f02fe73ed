#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/BackgroundProgram.h"

// nginx with its RTMP module, started from tests/peers in a folder of the caller: one server with
// chunk size 128 and one with 4096, each with the applications "live", "gone" and "vod" (the
// files of MediaFolder()). The ports are picked free and picked again when nginx finds one taken.
// The process is killed by its pid when the object goes.
class NginxRtmpPeer {
public:
    explicit NginxRtmpPeer(const std::string& folder);

    // Whether nginx runs and both servers accept connections.
    bool Ready() const { return ready_; }
    const std::string& Port128() const { return port128_; }
    const std::string& Port4096() const { return port4096_; }
    std::string MediaFolder() const { return folder_ + "/media"; }
    // nginx's own log, for the test's failure message.
    std::string ErrorLog() const;
    // The line nginx logs for each session once it closed.
    std::string AccessLog() const;

private:
    bool Start();

    std::string folder_;
    std::string port128_;
    std::string port4096_;
    std::unique_ptr<BackgroundProgram> nginx_;
    bool ready_ = false;
};

// Makes `path` an FLV clip of `seconds` seconds as a camera sends it: 320x240 H.264 at 25 frames
// a second with a key frame every 25 frames, and MP3 at 44.1 kHz. False when ffmpeg fails; its
// output is printed.
bool MakeClip(const std::string& path, int seconds);

// Publishes `clip` in real time to `stream` of the "live" application of the nginx on `port`, as a
// live camera would; with `seconds`, only its start.
std::unique_ptr<BackgroundProgram> PublishLive(const std::string& port, const std::string& stream,
                                               const std::string& clip, const std::string& seconds = "");
