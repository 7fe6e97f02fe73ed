#include "app/tasks/FFMpegParser.h"

#include <optional>
#include <string_view>

#include "platform/text/Format.h"
#include "platform/text/Number.h"
#include "platform/time/Clock.h"

namespace {

constexpr auto npos = std::string_view::npos;
const wchar_t kUnknown[] = L"不明";

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsRateCharacter(char c) { return IsDigit(c) || c == '.'; }

// The whole text as a number with "." as the decimal point, whatever the locale; 0 when it is
// none.
float ReadDecimal(std::string_view text) { return platform::ParseNumber<float>(std::string(text)).value_or(0); }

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

// A section head as the whole line: `head`, digits, ",", anything, `intro`, a name of at least one
// character and "':" at the end ("^Input #\d+,.*from '(.+)':$" and "^Output #\d+,.*to '(.+)':$").
bool IsSectionHead(std::string_view line, std::string_view head, std::string_view intro) {
    if (!line.starts_with(head)) return false;
    std::size_t at = head.size();
    while (at < line.size() && IsDigit(line[at])) ++at;
    if (at == head.size() || at == line.size() || line[at] != ',' || !line.ends_with("':")) return false;
    const std::size_t name = line.find(intro, at + 1);
    return name != npos && name + intro.size() < line.size() - 2;
}

// The frame rate a stream line gives before `unit` (" fps", " tbr", " tbc"), as
// ".*Video:.*?([\d\.]+)<unit>.*$" finds it from `from` on: after the last "Video:" that a rate
// still follows, the first run of digits and dots that `unit` follows (the part of the run after
// "Video:").
std::optional<std::string_view> StreamRate(std::string_view line, std::size_t from, std::string_view unit) {
    constexpr std::string_view kVideo = "Video:";
    const auto isRateEnd = [&](std::size_t at) { return at > 0 && IsRateCharacter(line[at - 1]); };
    std::size_t last = line.rfind(unit);
    while (last != npos && !isRateEnd(last)) last = last == 0 ? npos : line.rfind(unit, last - 1);
    // At least one rate character between "Video:" and the last rate's unit.
    if (last == npos || last < from + kVideo.size() + 1) return std::nullopt;
    const std::size_t video = line.rfind(kVideo, last - kVideo.size() - 1);
    if (video == npos || video < from) return std::nullopt;
    const std::size_t start = video + kVideo.size();
    std::size_t end = line.find(unit, start + 1);
    while (!isRateEnd(end)) end = line.find(unit, end + 1);  // ends at `last` at the latest
    std::size_t begin = end;
    while (begin > start && IsRateCharacter(line[begin - 1])) --begin;
    return line.substr(begin, end - begin);
}

// Where the rest of an output stream line begins after "<blanks>Stream #" at its start and the
// stream's number: "<digit>.<digit>" for the converter that first shipped, "<digits>:<digit>"
// (more digits may follow) for today's; npos for any other line.
std::size_t AfterOutputStreamNumber(std::string_view line, bool today) {
    constexpr std::string_view kStream = "Stream #";
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (line.substr(at, kStream.size()) != kStream) return npos;
    at += kStream.size();
    if (!today) {
        return at + 3 <= line.size() && IsDigit(line[at]) && line[at + 1] == '.' && IsDigit(line[at + 2]) ? at + 3
                                                                                                          : npos;
    }
    const std::size_t digits = at;
    while (at < line.size() && IsDigit(line[at])) ++at;
    if (at == digits || at + 2 > line.size() || line[at] != ':' || !IsDigit(line[at + 1])) return npos;
    return at + 2;
}

// The rate of an output stream line ("^\s*Stream #\d\.\d.*Video:.*?([\d\.]+) tbc.*$", or today's
// "^\s*Stream #\d+:\d+.*Video:.*?([\d\.]+) fps.*$").
std::optional<std::string_view> OutputStreamRate(std::string_view line) {
    if (const std::size_t rest = AfterOutputStreamNumber(line, false); rest != npos) {
        if (auto rate = StreamRate(line, rest, " tbc")) return rate;
    }
    if (const std::size_t rest = AfterOutputStreamNumber(line, true); rest != npos)
        return StreamRate(line, rest, " fps");
    return std::nullopt;
}

// The rate of an input stream line before `unit` ("^.*Stream.*Video:.*?([\d\.]+)<unit>.*$").
std::optional<std::string_view> InputStreamRate(std::string_view line, std::string_view unit) {
    const std::size_t stream = line.find("Stream");
    if (stream == npos) return std::nullopt;
    return StreamRate(line, stream + 6, unit);
}

}  // namespace

// The search patterns start at their first literal: a leading "\s*" changes neither whether nor
// where they match, and would make every blank a new start.
TFFMpegParser::TFFMpegParser()
    : DurationLine(R"(Duration:\s*(\d{1,2}):(\d{1,2}):(\d{1,2}.\d{1,2}),)"),
      FrameRateLine(R"(^\s*framerate\s*:\s*([\d\.]{1,})$)"),
      VideoStatus(R"(frame=\s*(\d+)\s*fps=\s*(\d+))"),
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

    if (IsSectionHead(line, "Input #", "from '")) {
        Section = 1;
        return;
    }
    if (IsSectionHead(line, "Output #", "to '")) {
        Section = 2;
        return;
    }
    boost::smatch match;
    if (Section == 1) {
        if (boost::regex_search(line, match, DurationLine)) {
            Duration =
                static_cast<float>(ReadWhole(match[1]) * 3600 + ReadWhole(match[2]) * 60) + ReadDecimal(match[3].str());
            return;
        }
        if (const auto rate = InputStreamRate(line, " fps")) {
            InputFrameRate = ReadDecimal(*rate);
            return;
        }
        if (const auto rate = InputStreamRate(line, " tbr")) InputFrameRate = ReadDecimal(*rate);
        if (boost::regex_match(line, match, FrameRateLine)) {
            InputFrameRate = ReadDecimal(match[1].str());
            return;
        }
    }
    if (Section == 2) {
        if (const auto rate = OutputStreamRate(line)) {
            OutputFrameRate = ReadDecimal(*rate);
            return;
        }
    }

    if (TotalFrames == 0 && InputFrameRate > 0.001f) {
        TotalFrames = WholePart(OutputFrameRate * Duration);
        if (TotalFrames > 0) TotalFramesKnown = true;
    }

    if (boost::regex_search(line, match, VideoStatus)) {
        ReadVideoStatus(match);
    } else if (boost::regex_search(line, match, AudioStatusSeconds)) {
        if (Duration > 0) Progress = ReadDecimal(match[1].str()) / Duration;
    } else if (boost::regex_search(line, match, AudioStatusClock)) {
        const float done =
            static_cast<float>(ReadWhole(match[1]) * 3600 + ReadWhole(match[2]) * 60) + ReadDecimal(match[3].str());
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
