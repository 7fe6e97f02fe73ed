// MP3 extraction from a large FLV against the converter's own stream copy of the audio, on a
// warm cache: our extraction both inside this process and as a program of its own (start-up
// included, as the converter's time is), alternating with the converter. Prints the median time
// of each and both ratios. See docs/benchmarks.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tasks/FlvReader.h"
#include "bench/BenchProcess.h"
#include "bench/Median.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kLoops = 300;  // of a 10-second clip of about 1 MB: about 300 MB

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The wall time of a whole program; negative when it failed.
double TimeProgram(const std::vector<std::string>& argv, const std::string& log) {
    const Clock::time_point start = Clock::now();
    return RunToEnd(argv, log) ? Seconds(Clock::now() - start) : -1;
}

std::string Content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

int main() {
    const ScratchFolder folder;  // removed on every way out
    const std::string log = folder / "steps.log";
    // The keyframe index lets the converter seek back to the start for each loop.
    const std::string clip = folder / "clip.flv";
    const std::string big = folder / "big.flv";
    const std::string inProcess = folder / "in-process.mp3";
    const std::string ours = folder / "ours.mp3";
    const std::string theirs = folder / "ffmpeg.mp3";

    std::printf("making a large FLV in %s ...\n", folder.path().c_str());
    if (!RunToEnd({"ffmpeg",
                   "-nostdin",
                   "-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=640x480:rate=30:duration=10",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=frequency=440:duration=10",
                   "-c:v",
                   "flv",
                   "-b:v",
                   "1500k",
                   "-c:a",
                   "libmp3lame",
                   "-b:a",
                   "128k",
                   "-ar",
                   "44100",
                   "-flvflags",
                   "add_keyframe_index",
                   clip},
                  log) ||
        !RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", std::to_string(kLoops - 1), "-i", clip,
                   "-c", "copy", big},
                  log)) {
        std::fprintf(stderr, "ffmpeg could not make the input:\n%s", Content(log).c_str());
        return 1;
    }
    std::printf("input: %.0f MB\n", static_cast<double>(fs::file_size(big)) / 1048576);

    auto extractHere = [&] {
        const Clock::time_point start = Clock::now();
        TFlvReader reader;
        reader.Open(big);
        reader.ExtractMp3(inProcess);
        return Seconds(Clock::now() - start);
    };
    const std::vector<std::string> extract = {BENCH_FLV_EXTRACT, big, ours};
    const std::vector<std::string> copy = {"ffmpeg",
                                           "-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-i",
                                           big,
                                           "-vn",
                                           "-c:a",
                                           "copy",
                                           "-f",
                                           "mp3",
                                           "-write_xing",
                                           "0",
                                           "-id3v2_version",
                                           "0",
                                           "-write_id3v1",
                                           "0",
                                           "-map_metadata",
                                           "-1",
                                           theirs};
    std::vector<double> hereTimes, ourTimes, theirTimes;
    try {
        extractHere();  // warms the cache
        for (int run = 0; run < kRuns; ++run) {
            // Each goes first in turn, so none always meets the cache the others left.
            for (int step = 0; step < 3; ++step) {
                switch ((run + step) % 3) {
                case 0: hereTimes.push_back(extractHere()); break;
                case 1: ourTimes.push_back(TimeProgram(extract, log)); break;
                default: theirTimes.push_back(TimeProgram(copy, log)); break;
                }
            }
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "extraction failed: %s\n", e.Message.c_str());
        return 1;
    }
    for (const std::vector<double>* times : {&ourTimes, &theirTimes}) {
        if (std::find(times->begin(), times->end(), -1) != times->end()) {
            std::fprintf(stderr, "a program failed:\n%s", Content(log).c_str());
            return 1;
        }
    }
    const std::string expected = Content(theirs);
    const bool same = Content(inProcess) == expected && Content(ours) == expected;
    std::printf("runs: %d, outputs identical: %s\n", kRuns, same ? "yes" : "NO");
    std::printf("TFlvReader in this process: median %.3f s\n", Median(hereTimes));
    std::printf("flv_extract program:        median %.3f s\n", Median(ourTimes));
    std::printf("ffmpeg -c:a copy program:   median %.3f s\n", Median(theirTimes));
    std::printf("ratio ffmpeg / TFlvReader in this process: %.2f\n", Median(theirTimes) / Median(hereTimes));
    std::printf("ratio ffmpeg / flv_extract program:        %.2f (above 1: the extraction is faster)\n",
                Median(theirTimes) / Median(ourTimes));
    return same ? 0 : 1;
}
