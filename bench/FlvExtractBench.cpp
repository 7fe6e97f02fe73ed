// MP3 extraction from FLV as whole programs: `flv_extract` (what the conversion thread does)
// against the converter's own stream copy of the audio, on a warm cache, at two sizes of the same
// stream. Each goes first in turn. Prints the median CPU and wall time of each at each size, the
// ratios of the whole programs, and the ratio per byte from the difference of the two sizes, in
// which start-up cancels out. See docs/benchmarks.md.
//
//     flv_extract_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "platform/fs/FileContent.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSmallLoops = 30;   // of a 10-second clip of about 0.9 MB: about 27 MB
constexpr int kLargeLoops = 300;  // about 274 MB
constexpr double kWholeGoal = 5;
constexpr double kPerByteGoal = 6;

struct Times {
    std::vector<double> cpu;
    std::vector<double> wall;
};

// Runs the program to its end and adds its CPU and wall time.
void TimeProgram(const std::vector<std::string>& argv, const std::string& log, Times& times) {
    const Clock::time_point start = Clock::now();
    BenchProcess process(argv, log);
    if (!process.Wait(std::chrono::minutes(10)) || !process.Succeeded()) {
        throw std::runtime_error(argv[0] + " failed:\n" + platform::ReadFileContent(log).value_or(""));
    }
    times.wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    times.cpu.push_back(process.CpuSeconds());
}

void MakeInputs(const std::string& folder, const std::string& small, const std::string& large) {
    const std::string log = folder + "/steps.log";
    // The keyframe index lets the converter seek back to the start for each loop.
    const std::string clip = folder + "/clip.flv";
    const auto loop = [&](int loops, const std::string& output) {
        return RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", std::to_string(loops - 1), "-i",
                         clip, "-c", "copy", output},
                        log);
    };
    // The options in groups, a line each.
    // clang-format off
    if (!RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-y",
                   "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30:duration=10",
                   "-f", "lavfi", "-i", "sine=frequency=440:duration=10",
                   "-c:v", "flv", "-b:v", "1500k",
                   "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100",
                   "-flvflags", "add_keyframe_index", clip},
                  log) ||
        !loop(kSmallLoops, small) || !loop(kLargeLoops, large)) {
        // clang-format on
        throw std::runtime_error("ffmpeg could not make the input:\n" + platform::ReadFileContent(log).value_or(""));
    }
}

std::vector<std::string> ConverterCopy(const std::string& input, const std::string& output) {
    // clang-format off
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input,
            "-vn", "-c:a", "copy", "-f", "mp3",
            "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0", "-map_metadata", "-1", output};
    // clang-format on
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 9;
        if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::stoi(argv[2]);
        else if (argc != 1) throw std::runtime_error("usage: flv_extract_bench [--runs N]");
        if (runs < 1) throw std::runtime_error("runs must be positive");

        const ScratchFolder folder;  // removed on every way out
        const std::string log = folder / "steps.log";
        const std::vector<std::string> inputs = {folder / "small.flv", folder / "large.flv"};
        std::printf("making the inputs in %s ...\n", folder.path().c_str());
        std::fflush(stdout);
        MakeInputs(folder.path(), inputs[0], inputs[1]);

        std::vector<double> megabytes;
        std::vector<Times> ours(2), theirs(2);
        bool same = true;
        for (std::size_t size = 0; size < inputs.size(); ++size) {
            const std::string& input = inputs[size];
            const std::string ourOutput = folder / "ours.mp3";
            const std::string theirOutput = folder / "ffmpeg.mp3";
            const std::vector<std::string> extract = {BENCH_FLV_EXTRACT, input, ourOutput};
            const std::vector<std::string> copy = ConverterCopy(input, theirOutput);
            Times warm;
            TimeProgram(extract, log, warm);  // warms the cache
            TimeProgram(copy, log, warm);
            same = same && platform::ReadFileContent(ourOutput) == platform::ReadFileContent(theirOutput);
            for (int run = 0; run < runs; ++run) {
                // Each goes first in turn, so neither always meets the cache the other left.
                for (int step = 0; step < 2; ++step) {
                    if ((run + step) % 2 == 0) TimeProgram(extract, log, ours[size]);
                    else TimeProgram(copy, log, theirs[size]);
                }
            }
            megabytes.push_back(static_cast<double>(fs::file_size(input)) / 1048576);
        }

        std::printf("%d runs of each at each size, load average %s, outputs identical: %s\n", runs,
                    LoadAverage().c_str(), same ? "yes" : "NO");
        for (std::size_t size = 0; size < inputs.size(); ++size) {
            const double ourCpu = Median(ours[size].cpu);
            const double theirCpu = Median(theirs[size].cpu);
            std::printf(
                "%4.0f MiB: flv_extract cpu %.3f s wall %.3f s, ffmpeg -c:a copy cpu %.3f s wall %.3f s; "
                "ffmpeg / flv_extract: cpu %.2f, wall %.2f\n",
                megabytes[size], ourCpu, Median(ours[size].wall), theirCpu, Median(theirs[size].wall),
                theirCpu / ourCpu, Median(theirs[size].wall) / Median(ours[size].wall));
        }
        const double whole = Median(theirs[1].cpu) / Median(ours[1].cpu);
        const double perByte =
            (Median(theirs[1].cpu) - Median(theirs[0].cpu)) / (Median(ours[1].cpu) - Median(ours[0].cpu));
        std::printf("ffmpeg / flv_extract, cpu of whole programs at %.0f MiB: %.2f (goal at least %.0f: %s)\n",
                    megabytes[1], whole, kWholeGoal, whole >= kWholeGoal ? "met" : "missed");
        std::printf("ffmpeg / flv_extract, cpu per byte (the difference of the sizes): %.2f (goal at least %.0f: %s)\n",
                    perByte, kPerByteGoal, perByte >= kPerByteGoal ? "met" : "missed");
        return same ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flv_extract_bench: %s\n", e.what());
        return 1;
    }
}
