// Feeds lines of any bytes to TFFMpegParser, as a converter could print them, and checks that no
// line raises, and that every line short enough for the converter's own patterns to be read by a
// backtracking matcher in good time changes the parser exactly as those patterns would.
#include <boost/regex.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tasks/FFMpegParser.h"
#include "platform/text/Format.h"
#include "platform/text/Number.h"
#include "platform/time/Clock.h"

namespace {

// A clock that each line sets, so that both readers see the same ticks.
class LineClock : public platform::Clock {
public:
    std::uint32_t TickCount() override { return tick; }
    platform::SystemTime LocalNow() override { return {}; }
    platform::SystemTime UtcNow() override { return {}; }
    std::uint32_t tick = 0;
};

// The converter's patterns as written, read by Boost's backtracking matcher, with the same steps.
class PatternReader {
public:
    // The order of the steps is part of the behaviour being compared: a line taken by an earlier
    // step does not reach the later ones. The banner step is different, as it clears the figures
    // and then goes on. It leaves `Section` and `OutputFrameRate` as they were.
    void ParseLine(const std::string& line) {
        if (line.starts_with("FFmpeg version") || line.starts_with("ffmpeg version")) {
            s.StartTick = platform::GetClock().TickCount();
            s.Duration = s.Progress = s.InputFrameRate = s.AverageFrameRate = 0;
            s.CurrentFrame = s.TotalFrames = 0;
            s.RemainingTime = L"不明";
            s.TotalFramesKnown = false;
        }
        boost::smatch m;
        if (boost::regex_match(line, inputHead)) {
            s.Section = 1;
            return;
        }
        if (boost::regex_search(line, outputHead)) {
            s.Section = 2;
            return;
        }
        if (s.Section == 1) {
            if (boost::regex_search(line, m, duration)) {
                // 00:01:30.50 gives 0 * 3600 + 1 * 60 + 30.5 = 90.5 seconds.
                s.Duration = static_cast<float>(Whole(m[1]) * 3600 + Whole(m[2]) * 60) + Decimal(m[3]);
                return;
            }
            if (boost::regex_match(line, m, inputFps)) {
                s.InputFrameRate = Decimal(m[1]);
                return;
            }
            // Unlike its neighbours this match does not return, so the line still passes through
            // the steps below.
            if (boost::regex_match(line, m, inputTbr)) s.InputFrameRate = Decimal(m[1]);
            if (boost::regex_match(line, m, frameRate)) {
                s.InputFrameRate = Decimal(m[1]);
                return;
            }
        }
        // The second pattern is tried only if the first fails, so `m` holds the groups of the one
        // that matched.
        if (s.Section == 2 && (boost::regex_match(line, m, outputTbc) || boost::regex_match(line, m, outputFps))) {
            s.OutputFrameRate = Decimal(m[1]);
            return;
        }
        // Worked out on the first line that gets this far with an input rate known, and kept once
        // it is above zero until a banner clears it. A rate of 25 and a duration of 90.5 give
        // 2262.
        if (s.TotalFrames == 0 && s.InputFrameRate > 0.001f) {
            s.TotalFrames = WholePart(s.OutputFrameRate * s.Duration);
            if (s.TotalFrames > 0) s.TotalFramesKnown = true;
        }
        if (boost::regex_search(line, m, videoStatus)) {
            s.CurrentFrame = Whole(m[1]);
            const float fps = static_cast<float>(Whole(m[2]));
            if (s.CurrentFrame > s.TotalFrames + 100) {
                s.TotalFramesKnown = false;
                s.RemainingTime = L"不明";
            }
            if (s.TotalFrames > 0) s.Progress = static_cast<float>(s.CurrentFrame) / static_cast<float>(s.TotalFrames);
            if (s.CurrentFrame == 0 || s.TotalFrames == 0) return;
            const std::uint32_t elapsed = (platform::GetClock().TickCount() - s.StartTick) / 1000;
            // Below one full second the average must stay untouched, or the first rate would be
            // counted too early.
            if (elapsed == 0) return;
            // The first rate is taken as it is; after that each new one counts half. 20 followed
            // by 30 gives 25.
            s.AverageFrameRate = s.AverageFrameRate < 0.0001f ? fps : (fps + s.AverageFrameRate) * 0.5f;
            // Keeps the division away from zero and the unsigned subtraction from wrapping when
            // more frames are done than estimated.
            if (s.AverageFrameRate != 0 && s.CurrentFrame <= s.TotalFrames) {
                const std::uint32_t sec =
                    WholePart(static_cast<float>(s.TotalFrames - s.CurrentFrame) / s.AverageFrameRate);
                s.RemainingTime = platform::Format(L"%02d:%02d:%02d", sec / 3600, (sec % 3600) / 60, sec % 60);
            }
        } else if (boost::regex_search(line, m, audioSeconds)) {
            if (s.Duration > 0) s.Progress = Decimal(m[1]) / s.Duration;
        } else if (boost::regex_search(line, m, audioClock)) {
            const float done = static_cast<float>(Whole(m[1]) * 3600 + Whole(m[2]) * 60) + Decimal(m[3]);
            if (s.Duration > 0) s.Progress = done / s.Duration;
        }
    }

    TFFMpegParser s;  // only its fields

private:
    static float Decimal(const boost::ssub_match& m) { return platform::ParseNumber<float>(m.str()).value_or(0); }
    static std::uint32_t Whole(const boost::ssub_match& m) {
        return platform::ParseNumber<std::uint32_t>(m.str()).value_or(0);
    }
    static std::uint32_t WholePart(float value) {
        // Written as a negation so that NaN also gives 0. Converting a float outside the range of
        // the integer type is undefined, hence both limits come before the cast.
        if (!(value > 0)) return 0;
        if (value >= 4294967295.0f) return 4294967295u;
        return static_cast<std::uint32_t>(value);
    }

    const boost::regex inputHead{R"(^Input #\d+,.*from '(.+)':$)"};
    const boost::regex outputHead{R"(^Output #\d+,.*to '(.+)':$)"};
    // The dot within the seconds is not escaped and takes any character, so "00:00:10,50," matches
    // too.
    const boost::regex duration{R"(\s*Duration:\s*(\d{1,2}):(\d{1,2}):(\d{1,2}.\d{1,2}),)"};
    // The lazy part before the number matters: a greedy one would leave only the last digit to the
    // group, and "25 fps" would be read as 5.
    const boost::regex inputFps{R"(^.*Stream.*Video:.*?([\d\.]+) fps.*$)"};
    const boost::regex inputTbr{R"(^.*Stream.*Video:.*?([\d\.]+) tbr.*$)"};
    const boost::regex frameRate{R"(^\s*framerate\s*:\s*([\d\.]{1,})$)"};
    // Takes stream numbers written as #0.0, with one digit on each side; the fps pattern after it
    // takes the form #0:0.
    const boost::regex outputTbc{R"(^\s*Stream #\d\.\d.*Video:.*?([\d\.]+) tbc.*$)"};
    const boost::regex outputFps{R"(^\s*Stream #\d+:\d+.*Video:.*?([\d\.]+) fps.*$)"};
    // Reads only the whole part of the rate: "fps=0.0" counts as 0.
    const boost::regex videoStatus{R"(\s*frame=\s*(\d+)\s*fps=\s*(\d+))"};
    // Takes a time in plain seconds. A time with colons fails here and is left to the next
    // pattern.
    const boost::regex audioSeconds{
        R"(size=[[:space:]]*[[:digit:]]+kB[[:space:]]*time=([[:digit:]\.]+)[[:space:]]*bitrate=[[:space:]]*[[:digit:]\.]+kbits/s)"};
    const boost::regex audioClock{
        R"(size=\s*\d+(?:kB|KiB)\s*time=(\d+):(\d{2}):(\d{2}(?:\.\d+)?)\s*bitrate=\s*(?:[\d\.]+kbits/s|N/A))"};
};

// Compares the bytes, so that a NaN equals the same NaN, which "==" would deny. In return 0 and -0
// count as different.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A field added to TFFMpegParser has to be added here as well, or a difference in it goes
// unnoticed.
bool SameState(const TFFMpegParser& a, const TFFMpegParser& b) {
    return SameFloat(a.InputFrameRate, b.InputFrameRate) && SameFloat(a.OutputFrameRate, b.OutputFrameRate) &&
           SameFloat(a.AverageFrameRate, b.AverageFrameRate) && a.TotalFrames == b.TotalFrames &&
           a.CurrentFrame == b.CurrentFrame && SameFloat(a.Duration, b.Duration) && SameFloat(a.Progress, b.Progress) &&
           a.StartTick == b.StartTick && a.RemainingTime == b.RemainingTime &&
           a.TotalFramesKnown == b.TotalFramesKnown && a.Section == b.Section;
}

// Lines as the conversion thread cuts the output: at every run of CR and LF.
std::vector<std::string> Lines(const char* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    // Runs one step past the last byte to push a final piece that has no line end. The test for
    // `size` comes first, so data[size] is not read.
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\r' || data[i] == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            // Also brings the string back to a known state after the move.
            line.clear();
        } else {
            line += data[i];
        }
    }
    return lines;
}

// The backtracking patterns take time cubic in the length of a line: short lines only. A form
// feed ends a line for "^" and "$" of those patterns, never in the converter's output.
bool PatternsCanRead(const std::string& line) { return line.size() <= 200 && line.find('\f') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LineClock clock;
    platform::SetClock(&clock);
    TFFMpegParser parser;
    PatternReader reference;
    bool compare = true;
    std::uint32_t tick = 0;
    for (const std::string& line : Lines(reinterpret_cast<const char*>(data), size)) {
        // Steps of 700 ms make lines fall on both sides of the one-second limit: one line after a
        // banner 0 whole seconds have passed, two lines after it 1.
        clock.tick = tick += 700;
        // Stands outside the try block on purpose: an exception from the parser has to end the
        // run.
        parser.ParseLine(line);  // raises nothing, for any line
        if (!compare) continue;
        if (!PatternsCanRead(line)) {
            // Once the reference has missed a line its state can no longer be compared, so
            // comparing stays off for the rest of the input. The parser still gets every line.
            compare = false;
            continue;
        }
        try {
            reference.ParseLine(line);
        } catch (const std::runtime_error&) {
            compare = false;  // too complex for the backtracking matcher
            continue;
        }
        // Aborting makes the fuzzer report this input as a crash and keep it.
        if (!SameState(parser, reference.s)) std::abort();
    }
    platform::SetClock(nullptr);
    return 0;
}
