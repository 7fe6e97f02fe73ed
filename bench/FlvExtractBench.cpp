// MP3 extraction from a large FLV against the converter's own stream copy of the audio, on a
// warm cache: prints the median time of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tasks/FlvReader.h"
#include "platform/process/ChildProcess.h"
#include "platform/vcl/Exception.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kLoops = 300;  // of a 10-second clip of about 1 MB: about 300 MB

bool Run(const std::vector<std::string>& arguments) {
    int error = 0;
    const auto child = platform::ChildProcess::Start(arguments, "", error);
    if (!child) return false;
    char buffer[4096];
    std::string output;
    for (int n; (n = child->ReadOutput(buffer, sizeof(buffer))) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    child->Wait();
    if (child->ExitCode() != 0) std::fprintf(stderr, "%s", output.c_str());
    return child->ExitCode() == 0;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp ? tmp : "/tmp") / "orbitclip-flv-bench";
    fs::create_directories(folder);
    // The keyframe index lets the converter seek back to the start for each loop.
    const std::string clip = folder / "clip.flv";
    const std::string big = folder / "big.flv";
    const std::string ours = folder / "ours.mp3";
    const std::string theirs = folder / "ffmpeg.mp3";

    std::printf("making a large FLV in %s ...\n", folder.c_str());
    if (!Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30:duration=10",
              "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "flv", "-b:v", "1500k", "-c:a", "libmp3lame",
              "-b:a", "128k", "-ar", "44100", "-flvflags", "add_keyframe_index", clip}) ||
        !Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", std::to_string(kLoops - 1), "-i", clip, "-c",
              "copy", big})) {
        std::fprintf(stderr, "ffmpeg could not make the input\n");
        return 1;
    }
    std::printf("input: %.0f MB\n", static_cast<double>(fs::file_size(big)) / 1048576);

    auto extract = [&] {
        TFlvReader reader;
        reader.Open(big);
        reader.ExtractMp3(ours);
    };
    const std::vector<std::string> copy = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", big, "-vn", "-c:a", "copy",
                                           "-f", "mp3", "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0",
                                           "-map_metadata", "-1", theirs};
    std::vector<double> ourTimes, theirTimes;
    try {
        extract();  // warms the cache
        for (int run = 0; run < kRuns; ++run) {
            Clock::time_point start = Clock::now();
            extract();
            ourTimes.push_back(Seconds(Clock::now() - start));
            start = Clock::now();
            if (!Run(copy)) return 1;
            theirTimes.push_back(Seconds(Clock::now() - start));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "extraction failed: %s\n", e.Message.c_str());
        return 1;
    }
    const bool same = Content(ours) == Content(theirs);
    std::printf("runs: %d, outputs identical: %s\n", kRuns, same ? "yes" : "NO");
    std::printf("TFlvReader: median %.3f s\n", Median(ourTimes));
    std::printf("ffmpeg -c:a copy: median %.3f s\n", Median(theirTimes));
    std::printf("ratio ffmpeg / TFlvReader: %.2f (above 1: the extraction is faster)\n",
                Median(theirTimes) / Median(ourTimes));
    fs::remove_all(folder);
    return same ? 0 : 1;
}
