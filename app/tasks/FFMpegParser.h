#pragma once

#include <boost/regex.hpp>
#include <cstdint>
#include <string>

// Follows the console output of the converter line by line and keeps what the task list shows
// while a conversion runs: the fraction done, the current frame, whether a frame estimate holds
// and the remaining time. Each banner line starts a new command's numbers. Both the output of
// the converter that first shipped and that of today's ffmpeg are understood: the banner in
// either spelling, output stream lines with "#0.0" and "tbc" or with "#0:0" and "fps", audio
// status lines with the time in seconds or as "00:00:06.03".
//
// A line is one line of the converter's output (no line break in it). Every line is read in time
// linear in its length: the section heads and stream lines, whose patterns begin and end with
// ".*", are matched by code that finds what those patterns find; the other patterns are regular
// expressions that cannot backtrack beyond a run of like characters.
class TFFMpegParser {
public:
    TFFMpegParser();

    // Any line; none is an error, and a line that matches nothing changes nothing.
    void ParseLine(const std::string& line);

    float InputFrameRate = 0;
    float OutputFrameRate = 0;  // kept from the last command until a new one is seen
    float AverageFrameRate = 0;
    std::uint32_t TotalFrames = 0;  // the estimate of output frames; 0 = none yet
    std::uint32_t CurrentFrame = 0;
    float Duration = 0;           // seconds of the input
    float Progress = 0;           // may exceed 1
    std::uint32_t StartTick = 0;  // tick count at the last banner
    std::wstring RemainingTime;   // "hh:mm:ss", "不明" or empty
    bool TotalFramesKnown = false;
    int Section = 0;  // 0 before any head, 1 in an "Input #" section, 2 in an "Output #" section

private:
    void StartCommand();
    void ReadVideoStatus(const boost::smatch& match);

    boost::regex DurationLine;
    boost::regex FrameRateLine;
    boost::regex VideoStatus;
    boost::regex AudioStatusSeconds;
    boost::regex AudioStatusClock;
};
