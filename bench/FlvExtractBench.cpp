// MP3 extraction from FLV as whole programs: `flv_extract` (what the conversion thread does)
// against the converter's own stream copy of the audio and against the floor of the work, a plain
// read of the input that writes as many bytes as the output holds (`plain_read_write`), on a warm
// cache, at two sizes of the same stream; a plain read alone (`dd`) is timed beside. Each run
// times the four at both sizes, in an order that turns from run to run, so that the eight times of
// a run share the machine's load of that moment. Prints each run and the medians of the runs'
// ratios per byte, from the difference of the two sizes within each run, in which start-up
// cancels out. The goals are per byte: at most 1.5 times the floor and at least 4 times less than
// the converter (`--floor-goal`, `--ffmpeg-goal` judge by others). Exits 1 when a goal is missed,
// 2 when it could not measure. See docs/benchmarks.md.
//
//     flv_extract_bench [--runs N] [--floor-goal R] [--ffmpeg-goal R]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/fs/FileContent.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Loops of a 10-second clip of about 0.9 MiB. The large input is large enough that the
// extraction's own CPU time for it (about 170 ms) stands well above the spread of its start-up
// (about 60 ms).
constexpr int kSmallLoops = 30;    // about 27 MiB
constexpr int kLargeLoops = 1200;  // about 1.1 GiB

struct Options {
    int runs = 21;
    double floorGoal = 1.5;  // flv_extract / the floor, at most
    double ffmpegGoal = 4;   // ffmpeg / flv_extract, at least
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    const char* const usage =
        "usage: flv_extract_bench [--runs N] [--floor-goal R] [--ffmpeg-goal R], N at least 1, the floor's goal at "
        "least 0 (0 misses), ffmpeg's above 0";
    for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
        if (name == "--runs") options.runs = IntegerOption(value, usage);
        else if (name == "--floor-goal") options.floorGoal = NumberOption(value, usage);
        else if (name == "--ffmpeg-goal") options.ffmpegGoal = NumberOption(value, usage);
        else throw std::runtime_error(usage);
    }
    if (options.runs < 1 || options.floorGoal < 0 || !(options.ffmpegGoal > 0)) throw std::runtime_error(usage);
    return options;
}

struct Time {
    double cpu = 0;
    double wall = 0;
};

// Runs the program to its end: its CPU and wall time.
Time TimeProgram(const std::vector<std::string>& argv, const std::string& log) {
    const Clock::time_point start = Clock::now();
    BenchProcess process(argv, log);
    if (!process.Wait(std::chrono::minutes(10)) || !process.Succeeded()) {
        throw std::runtime_error(argv[0] + " failed:\n" + platform::ReadFileContent(log).value_or(""));
    }
    return {process.CpuSeconds(), std::chrono::duration<double>(Clock::now() - start).count()};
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

// The input read from the page cache in blocks of the size flv_extract reads, and dropped.
std::vector<std::string> PlainRead(const std::string& input) {
    return {"dd", "if=" + input, "of=/dev/null", "bs=1M", "status=none"};
}

enum Side { kOurs, kTheirs, kFloor, kRead, kSides };
constexpr const char* kSideNames[kSides] = {"flv_extract", "ffmpeg -c:a copy", "plain read and write", "plain read"};
constexpr int kSmall = 0, kLarge = 1, kSizes = 2;

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);

        const ScratchFolder folder;  // removed on every way out
        const std::string log = folder / "steps.log";
        const std::array<std::string, kSizes> inputs = {folder / "small.flv", folder / "large.flv"};
        std::printf("making the inputs in %s ...\n", folder.path().c_str());
        std::fflush(stdout);
        MakeInputs(folder.path(), inputs[kSmall], inputs[kLarge]);
        std::array<double, kSizes> megabytes{};
        for (int size = 0; size < kSizes; ++size)
            megabytes[size] = static_cast<double>(fs::file_size(inputs[size])) / 1048576;

        // Each program once at each size, which warms the cache; the floor writes as much as
        // flv_extract did. Each program has an output of its own at each size, which each run
        // makes anew: every run replaces a file of the same size.
        std::array<std::array<std::vector<std::string>, kSides>, kSizes> programs;
        for (int size = 0; size < kSizes; ++size) {
            const std::string name = size == kSmall ? "small" : "large";
            const std::string ourOutput = folder / ("ours-" + name + ".mp3");
            const std::string theirOutput = folder / ("ffmpeg-" + name + ".mp3");
            auto& sides = programs[size];
            sides[kOurs] = {BENCH_FLV_EXTRACT, inputs[size], ourOutput};
            sides[kTheirs] = ConverterCopy(inputs[size], theirOutput);
            sides[kRead] = PlainRead(inputs[size]);
            TimeProgram(sides[kOurs], log);
            TimeProgram(sides[kTheirs], log);
            if (platform::ReadFileContent(ourOutput) != platform::ReadFileContent(theirOutput))
                throw std::runtime_error("the outputs of flv_extract and ffmpeg differ at " + inputs[size]);
            sides[kFloor] = {BENCH_PLAIN_READ_WRITE, inputs[size], folder / ("floor-" + name + ".mp3"),
                             std::to_string(fs::file_size(ourOutput))};
            TimeProgram(sides[kFloor], log);
            TimeProgram(sides[kRead], log);
        }

        std::array<std::array<std::vector<Time>, kSides>, kSizes> times;
        std::vector<double> againstFloor, againstRead, againstFfmpeg, wholeAgainstFfmpeg;
        for (int run = 0; run < options.runs; ++run) {
            // Each program takes each place in the order in turn, so none always meets the cache or
            // the load another left.
            for (int step = 0; step < kSizes * kSides; ++step) {
                const int next = (run + step) % (kSizes * kSides);
                times[next / kSides][next % kSides].push_back(TimeProgram(programs[next / kSides][next % kSides], log));
            }
            const auto cpu = [&](Side side, int size) { return times[size][side].back().cpu; };
            const auto perByte = [&](Side side) { return cpu(side, kLarge) - cpu(side, kSmall); };
            againstFloor.push_back(perByte(kOurs) / perByte(kFloor));
            againstRead.push_back(perByte(kOurs) / perByte(kRead));
            againstFfmpeg.push_back(perByte(kTheirs) / perByte(kOurs));
            wholeAgainstFfmpeg.push_back(cpu(kTheirs, kLarge) / cpu(kOurs, kLarge));
            std::printf(
                "run %2d: cpu s at the two sizes: flv_extract %.3f %.3f, ffmpeg %.3f %.3f, floor %.3f %.3f, read %.3f "
                "%.3f; per byte: flv_extract / floor %.2f, ffmpeg / flv_extract %.2f\n",
                run + 1, cpu(kOurs, kSmall), cpu(kOurs, kLarge), cpu(kTheirs, kSmall), cpu(kTheirs, kLarge),
                cpu(kFloor, kSmall), cpu(kFloor, kLarge), cpu(kRead, kSmall), cpu(kRead, kLarge), againstFloor.back(),
                againstFfmpeg.back());
            std::fflush(stdout);
        }

        std::printf("%d runs, load average %s, outputs identical; medians:\n", options.runs, LoadAverage().c_str());
        const auto median = [&](int size, int side, double Time::*field) {
            std::vector<double> values;
            for (const Time& time : times[size][side]) values.push_back(time.*field);
            return Median(values);
        };
        for (const int size : {kSmall, kLarge}) {
            std::printf("  %5.0f MiB:", megabytes[size]);
            for (int side = 0; side < kSides; ++side) {
                std::printf("%s %s cpu %.3f s wall %.3f s", side == 0 ? "" : ",", kSideNames[side],
                            median(size, side, &Time::cpu), median(size, side, &Time::wall));
            }
            std::printf("\n");
        }
        std::printf("ffmpeg / flv_extract, cpu of whole programs at %.0f MiB, median of the runs: %s\n",
                    megabytes[kLarge], MedianWithRange(wholeAgainstFfmpeg).c_str());
        Verdicts verdicts;
        std::printf("cpu per byte (the difference of the sizes), median of the runs:\n");
        std::printf("  flv_extract / plain read alone               %s\n", MedianWithRange(againstRead).c_str());
        std::printf("  flv_extract / floor (plain read and write)   %s (goal at most %.2f: %s)\n",
                    MedianWithRange(againstFloor).c_str(), options.floorGoal,
                    verdicts(Median(againstFloor) <= options.floorGoal));
        std::printf("  ffmpeg / flv_extract                         %s (goal at least %.2f: %s)\n",
                    MedianWithRange(againstFfmpeg).c_str(), options.ffmpegGoal,
                    verdicts(Median(againstFfmpeg) >= options.ffmpegGoal));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flv_extract_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
