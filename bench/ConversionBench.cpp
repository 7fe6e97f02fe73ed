// What a task adds to a conversion: a 60 s 640x480 clip converted with "PC MP4 (H.264/AAC)" from
// the task's start to the end of its conversion (the thread feeding the log and the progress
// parser), against the same converter arguments run bare, reading the output away. Each goes first
// in turn; every output is checked with ffprobe (the source's kinds of streams, its duration
// within 0.1 s), and a failed conversion ends the benchmark. The CPU time of a side is this
// process's and the converter's together. Prints each pair and the min, median and max of the
// pairs' ratios (goal: a median of at most 1.02). See docs/benchmarks.md.
//
//     conversion_bench [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/TranscodingFormats.h"
#include "app/tasks/TaskManager.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

namespace {

namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

constexpr char kFormat[] = "PC MP4 (H.264/AAC)";
constexpr double kGoal = 1.02;
constexpr double kDurationTolerance = 0.1;

struct Sample {
    double wall = 0;
    double cpu = 0;  // this process and its reaped children
};

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double CpuOfAll() { return CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN); }

// Runs the program to its end, its output read away; the output when it fails.
std::string RunBare(const std::vector<std::string>& arguments) {
    int error = 0;
    const auto child = platform::ChildProcess::Start(arguments, platform::ProgramFolder(), error);
    if (!child) return "cannot start " + arguments[0];
    std::string output;
    char buffer[8192];
    for (int n; (n = child->ReadOutput(buffer, sizeof buffer)) > 0;) {
        if (output.size() < 65536) output.append(buffer, static_cast<std::size_t>(n));
    }
    child->Wait();
    const std::optional<int> code = child->ExitCode();
    if (code == 0) return {};
    return "exit code " + (code ? std::to_string(*code) : std::string("unknown")) + ":\n" + output;
}

// The kinds of a file's streams and its duration, as ffprobe reads them.
struct Probe {
    std::multiset<std::string> streams;
    double duration = -1;
};

Probe ProbeFile(const std::string& path) {
    Probe probe;
    int error = 0;
    const std::vector<std::string> arguments = {"ffprobe",
                                                "-v",
                                                "error",
                                                "-show_entries",
                                                "stream=codec_type:format=duration",
                                                "-of",
                                                "default=noprint_wrappers=1",
                                                path};
    const auto ffprobe = platform::ChildProcess::Start(arguments, "", error);
    if (!ffprobe) return probe;
    std::string text;
    char buffer[4096];
    for (int n; (n = ffprobe->ReadOutput(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ffprobe->Wait();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("codec_type=", 0) == 0) probe.streams.insert(line.substr(11));
        else if (line.rfind("duration=", 0) == 0) probe.duration = std::atof(line.c_str() + 9);
    }
    return probe;
}

// The one file a run left in the output folder, checked against the source; removed after.
void CheckOutput(const fs::path& folder, const Probe& source, const char* side) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    if (files.size() != 1) {
        throw std::runtime_error(std::string(side) + " left " + std::to_string(files.size()) + " files, not one");
    }
    const Probe output = ProbeFile(files[0].string());
    if (output.streams != source.streams || std::fabs(output.duration - source.duration) > kDurationTolerance) {
        throw std::runtime_error(std::string(side) + " made " + files[0].string() + " of " +
                                 std::to_string(output.streams.size()) + " streams and " +
                                 std::to_string(output.duration) + " s; the source has " +
                                 std::to_string(source.streams.size()) + " and " + std::to_string(source.duration));
    }
    fs::remove(files[0]);
}

std::string RatioText(std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    char text[80];
    std::snprintf(text, sizeof text, "min %.3f, median %.3f, max %.3f", ratios.front(), Median(ratios), ratios.back());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    try {
        const char* const usage = "usage: conversion_bench [--runs N], N at least 1";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--runs") runs = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (runs < 1) throw std::runtime_error(usage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
    platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
    const fs::path folder = fs::temp_directory_path() / ("conversion_bench." + std::to_string(getpid()));
    const fs::path out = folder / "out";
    fs::create_directories(out);
    try {
        const std::string clip = (folder / "clip.flv").string();
        const std::string made = RunBare({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=640x480:rate=25:duration=60", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=60", "-c:v", "flv", "-c:a", "libmp3lame", clip});
        if (!made.empty()) throw std::runtime_error("the clip could not be made: " + made);
        const Probe source = ProbeFile(clip);
        TFormatItemContainer formats;
        LoadTranscodingItems(formats, false);
        const auto format =
            std::find_if(formats.begin(), formats.end(), [](const TFormatItem& f) { return f.Title == kFormat; });
        if (format == formats.end()) throw std::runtime_error(std::string("no format \"") + kFormat + "\"");

        TTaskManager manager;
        TTaskRequest request;
        request.LocalFile = true;
        request.InputFile = platform::Utf8ToWide(clip);
        request.OutputFolder = platform::Utf8ToWide(out.string());
        request.Format = *format;
        int ended = 0;  // the event that ended the conversion
        request.OnEvent = [&](TTask*, int event) {
            if (event == teConversionCompleted || event == teConversionFailed) ended = event;
        };

        // The bare run converts with the arguments the conversion thread would start.
        TEncodeTask job;
        job.InputFile = clip;
        job.OutputFolder = out.string() + "/";
        TTranscodeThread arguments(true, job);
        arguments.OutputName = "bare";
        arguments.PreparePlaceholders();
        const TConverterCommand bare = arguments.ExpandPlaceholders(format->Commands[0]);

        const auto runTask = [&] {
            const auto wall = Stopwatch::now();
            const double cpu = CpuOfAll();
            manager.AddTask(request, true);
            ended = 0;
            manager.Schedule();  // TTask::Start: the conversion thread starts
            while (ended == 0) platform::CheckSynchronize(50);
            const Sample sample{std::chrono::duration<double>(Stopwatch::now() - wall).count(), CpuOfAll() - cpu};
            if (ended != teConversionCompleted) throw std::runtime_error("the task's conversion failed");
            manager.Tasks.clear();
            CheckOutput(out, source, "the task");
            return sample;
        };
        const auto runBare = [&] {
            const auto wall = Stopwatch::now();
            const double cpu = CpuOfAll();
            const std::string failure = RunBare(bare.Arguments);
            const Sample sample{std::chrono::duration<double>(Stopwatch::now() - wall).count(), CpuOfAll() - cpu};
            if (!failure.empty()) throw std::runtime_error("the bare converter failed: " + failure);
            CheckOutput(out, source, "the bare converter");
            return sample;
        };

        std::vector<double> wallRatios, cpuRatios;
        for (int run = 0; run < runs; ++run) {
            Sample task, direct;
            if (run % 2 == 0) {
                task = runTask();
                direct = runBare();
            } else {
                direct = runBare();
                task = runTask();
            }
            wallRatios.push_back(task.wall / direct.wall);
            cpuRatios.push_back(task.cpu / direct.cpu);
            std::printf("run %d (%s first): task %.2f s wall %.2f s CPU, bare %.2f s wall %.2f s CPU\n", run + 1,
                        run % 2 == 0 ? "task" : "bare", task.wall, task.cpu, direct.wall, direct.cpu);
            std::fflush(stdout);
        }
        Verdicts verdicts;
        std::printf("task / bare, %d pairs, every output checked: CPU %s (goal: median at most %.2f: %s)\n", runs,
                    RatioText(cpuRatios).c_str(), kGoal, verdicts(Median(cpuRatios) <= kGoal));
        std::printf("task / bare, wall: %s\n", RatioText(wallRatios).c_str());
        fs::remove_all(folder);
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion_bench: %s\n", e.what());
        fs::remove_all(folder);
        return kCouldNotMeasure;
    }
}
