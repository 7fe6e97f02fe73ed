#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProgram.h"

// Short clips of ffmpeg's test picture, made at test time.

// The libx264 options of a profile ("baseline", "main", "high") and, when given, a level ("3.0").
std::vector<std::string> X264(const std::string& profile, const std::string& level = "");

// Encodes `duration` seconds of testsrc at `size` ("480x272", 25 frames a second) with the
// `video` options, then the `output` options, into `path`; with `audioFirst` a sine tone in AAC is
// the first track. The ffmpeg run as it ended.
ProgramResult MakeClip(const std::string& path, const std::vector<std::string>& video, const std::string& size,
                       const std::vector<std::string>& output = {}, bool audioFirst = false,
                       const std::string& duration = "0.2");

// Two seconds of testsrc (320x240) with a sine tone as a video site's FLV holds them: FLV video and
// MP3 audio. The ffmpeg run as it ended.
ProgramResult MakeFlvWithMp3(const std::string& path);
