// MP3 extraction from FLV as whole programs: `flv_extract` (what the conversion thread does)
// against the converter's own stream copy of the audio, on a warm cache, at two sizes of the same
// stream. Each run times both programs at both sizes, in an order that turns from run to run, so
// that the four times of a run share the machine's load of that moment. Prints each run and the
// medians of the runs' ratios: of the whole programs at the large size, and per byte, from the
// difference of the two sizes within each run, in which start-up cancels out. Exits 1 when a
// goal is missed, 2 when it could not measure. See docs/benchmarks.md.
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
constexpr double kWholeGoal = 5;
constexpr double kPerByteGoal = 6;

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

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 21;
        if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::stoi(argv[2]);
        else if (argc != 1) throw std::runtime_error("usage: flv_extract_bench [--runs N]");
        if (runs < 1) throw std::runtime_error("runs must be positive");

        const ScratchFolder folder;  // removed on every way out
        const std::string log = folder / "steps.log";
        const std::vector<std::string> inputs = {folder / "small.flv", folder / "large.flv"};
        std::printf("making the inputs in %s ...\n", folder.path().c_str());
        std::fflush(stdout);
        MakeInputs(folder.path(), inputs[0], inputs[1]);
        const auto mebibytes = [](const std::string& file) {
            return static_cast<double>(fs::file_size(file)) / 1048576;
        };
        const std::vector<double> megabytes = {mebibytes(inputs[0]), mebibytes(inputs[1])};

        // flv_extract and ffmpeg at the small size, then at the large one.
        const std::string ourOutput = folder / "ours.mp3";
        const std::string theirOutput = folder / "ffmpeg.mp3";
        std::vector<std::vector<std::string>> programs;
        for (const std::string& input : inputs) {
            programs.push_back({BENCH_FLV_EXTRACT, input, ourOutput});
            programs.push_back(ConverterCopy(input, theirOutput));
        }
        enum { kOursSmall, kTheirsSmall, kOursLarge, kTheirsLarge, kPrograms };
        for (std::size_t size = 0; size < inputs.size(); ++size) {
            TimeProgram(programs[2 * size], log);  // warms the cache
            TimeProgram(programs[2 * size + 1], log);
            if (platform::ReadFileContent(ourOutput) != platform::ReadFileContent(theirOutput))
                throw std::runtime_error("the outputs of flv_extract and ffmpeg differ at " + inputs[size]);
        }

        std::vector<std::vector<Time>> times(kPrograms);
        std::vector<double> wholeRatios, perByteRatios;
        for (int run = 0; run < runs; ++run) {
            // Each program takes each place in the order in turn, so none always meets the cache or
            // the load another left.
            for (int step = 0; step < kPrograms; ++step) {
                const int program = (run + step) % kPrograms;
                times[program].push_back(TimeProgram(programs[program], log));
            }
            const auto cpu = [&](int program) { return times[program].back().cpu; };
            wholeRatios.push_back(cpu(kTheirsLarge) / cpu(kOursLarge));
            perByteRatios.push_back((cpu(kTheirsLarge) - cpu(kTheirsSmall)) / (cpu(kOursLarge) - cpu(kOursSmall)));
            std::printf(
                "run %2d: flv_extract cpu %.3f and %.3f s, ffmpeg cpu %.3f and %.3f s; ffmpeg / flv_extract: whole "
                "%.2f, per byte %.2f\n",
                run + 1, cpu(kOursSmall), cpu(kOursLarge), cpu(kTheirsSmall), cpu(kTheirsLarge), wholeRatios.back(),
                perByteRatios.back());
            std::fflush(stdout);
        }

        std::printf("%d runs, load average %s, outputs identical; medians:\n", runs, LoadAverage().c_str());
        const auto median = [&](int program, double Time::*field) {
            std::vector<double> values;
            for (const Time& time : times[program]) values.push_back(time.*field);
            return Median(values);
        };
        for (std::size_t size = 0; size < inputs.size(); ++size) {
            const int ours = static_cast<int>(2 * size), theirs = ours + 1;
            std::printf("  %5.0f MiB: flv_extract cpu %.3f s wall %.3f s, ffmpeg -c:a copy cpu %.3f s wall %.3f s\n",
                        megabytes[size], median(ours, &Time::cpu), median(ours, &Time::wall),
                        median(theirs, &Time::cpu), median(theirs, &Time::wall));
        }
        Verdicts verdicts;
        std::printf(
            "ffmpeg / flv_extract, cpu of whole programs at %.0f MiB, median of the runs: %s (goal at least "
            "%.0f: %s)\n",
            megabytes[1], MedianWithRange(wholeRatios).c_str(), kWholeGoal,
            verdicts(Median(wholeRatios) >= kWholeGoal));
        std::printf(
            "ffmpeg / flv_extract, cpu per byte (the difference of the sizes), median of the runs: %s (goal at "
            "least %.0f: %s)\n",
            MedianWithRange(perByteRatios).c_str(), kPerByteGoal, verdicts(Median(perByteRatios) >= kPerByteGoal));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flv_extract_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
