#include "app/tasks/FFMpegParser.h"

#include "platform/text/Format.h"
#include "platform/text/Number.h"
#include "platform/time/Clock.h"

namespace {

const wchar_t kUnknown[] = L"不明";

// The whole text as a number with "." as the decimal point, whatever the locale; 0 when it is
// none.
float ReadDecimal(const std::string& text) { return platform::ParseNumber<float>(text).value_or(0); }

std::uint32_t ReadWhole(const std::string& text) { return platform::ParseNumber<std::uint32_t>(text).value_or(0); }

// The integer part, held at the largest count for values beyond it (a cast would be undefined).
std::uint32_t WholePart(float value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

bool IsBanner(const std::string& line) {
    return line.starts_with("FFmpeg version") || line.starts_with("ffmpeg version");
}

}  // namespace

TFFMpegParser::TFFMpegParser()
    : InputHead(R"(^Input #\d+,.*from '(.+)':$)"),
      OutputHead(R"(^Output #\d+,.*to '(.+)':$)"),
      DurationLine(R"(\s*Duration:\s*(\d{1,2}):(\d{1,2}):(\d{1,2}.\d{1,2}),)"),
      InputStreamFps(R"(^.*Stream.*Video:.*?([\d\.]+) fps.*$)"),
      InputStreamTbr(R"(^.*Stream.*Video:.*?([\d\.]+) tbr.*$)"),
      FrameRateLine(R"(^\s*framerate\s*:\s*([\d\.]{1,})$)"),
      OutputStreamTbc(R"(^\s*Stream #\d\.\d.*Video:.*?([\d\.]+) tbc.*$)"),
      OutputStreamFps(R"(^\s*Stream #\d+:\d+.*Video:.*?([\d\.]+) fps.*$)"),
      VideoStatus(R"(\s*frame=\s*(\d+)\s*fps=\s*(\d+))"),
      AudioStatusSeconds(
          R"(size=[[:space:]]*[[:digit:]]+kB[[:space:]]*time=([[:digit:]\.]+)[[:space:]]*bitrate=[[:space:]]*[[:digit:]\.]+kbits/s)"),
      AudioStatusClock(
          R"(size=\s*\d+(?:kB|KiB)\s*time=(\d+):(\d{2}):(\d{2}(?:\.\d+)?)\s*bitrate=\s*(?:[\d\.]+kbits/s|N/A))") {}

void TFFMpegParser::StartCommand() {
    StartTick = platform::GetClock().TickCount();
    Duration = 0;
    Progress = 0;
    CurrentFrame = 0;
    TotalFrames = 0;
    InputFrameRate = 0;
    AverageFrameRate = 0;
    RemainingTime = kUnknown;
    TotalFramesKnown = false;
}

void TFFMpegParser::ParseLine(const std::string& line) {
    if (IsBanner(line)) StartCommand();

    boost::smatch match;
    if (boost::regex_match(line, InputHead)) {
        Section = 1;
        return;
    }
    if (boost::regex_search(line, OutputHead)) {
        Section = 2;
        return;
    }
    if (Section == 1) {
        if (boost::regex_search(line, match, DurationLine)) {
            Duration = static_cast<float>(ReadWhole(match[1]) * 3600 + ReadWhole(match[2]) * 60) + ReadDecimal(match[3]);
            return;
        }
        if (boost::regex_match(line, match, InputStreamFps)) {
            InputFrameRate = ReadDecimal(match[1]);
            return;
        }
        if (boost::regex_match(line, match, InputStreamTbr)) InputFrameRate = ReadDecimal(match[1]);
        if (boost::regex_match(line, match, FrameRateLine)) {
            InputFrameRate = ReadDecimal(match[1]);
            return;
        }
    }
    if (Section == 2 &&
        (boost::regex_match(line, match, OutputStreamTbc) || boost::regex_match(line, match, OutputStreamFps))) {
        OutputFrameRate = ReadDecimal(match[1]);
        return;
    }

    if (TotalFrames == 0 && InputFrameRate > 0.001f) {
        TotalFrames = WholePart(OutputFrameRate * Duration);
        if (TotalFrames > 0) TotalFramesKnown = true;
    }

    if (boost::regex_search(line, match, VideoStatus)) {
        ReadVideoStatus(match);
    } else if (boost::regex_search(line, match, AudioStatusSeconds)) {
        if (Duration > 0) Progress = ReadDecimal(match[1]) / Duration;
    } else if (boost::regex_search(line, match, AudioStatusClock)) {
        const float done =
            static_cast<float>(ReadWhole(match[1]) * 3600 + ReadWhole(match[2]) * 60) + ReadDecimal(match[3]);
        if (Duration > 0) Progress = done / Duration;
    }
}

void TFFMpegParser::ReadVideoStatus(const boost::smatch& match) {
    CurrentFrame = ReadWhole(match[1]);
    const float framesPerSecond = static_cast<float>(ReadWhole(match[2]));
    if (CurrentFrame > TotalFrames + 100) {
        TotalFramesKnown = false;
        RemainingTime = kUnknown;
    }
    if (TotalFrames > 0) Progress = static_cast<float>(CurrentFrame) / static_cast<float>(TotalFrames);
    if (CurrentFrame == 0 || TotalFrames == 0) return;

    const std::uint32_t elapsed = (platform::GetClock().TickCount() - StartTick) / 1000;
    if (elapsed == 0) return;
    AverageFrameRate = AverageFrameRate < 0.0001f ? framesPerSecond : (framesPerSecond + AverageFrameRate) * 0.5f;
    if (AverageFrameRate != 0 && CurrentFrame <= TotalFrames) {
        const std::uint32_t seconds = WholePart(static_cast<float>(TotalFrames - CurrentFrame) / AverageFrameRate);
        RemainingTime = platform::Format(L"%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    }
}
