// What a task adds to a conversion: a 60 s 640x480 clip converted with "PC MP4 (H.264/AAC)" from
// the task's start to the end of its conversion (the thread feeding the log and the progress
// parser), against the same converter arguments run bare, reading the output away. The two
// alternate, 5 runs each; prints each run and the ratio of the medians (goal: at most 1.02).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/TranscodingFormats.h"
#include "app/tasks/TaskManager.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

namespace {

namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr char kFormat[] = "PC MP4 (H.264/AAC)";

double Seconds(Stopwatch::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Runs the program to its end, its output read away; false when it failed.
bool RunBare(const std::vector<std::string>& arguments) {
    int error = 0;
    const auto child = platform::ChildProcess::Start(arguments, platform::ProgramFolder(), error);
    if (!child) return false;
    char buffer[8192];
    while (child->ReadOutput(buffer, sizeof buffer) > 0) {}
    child->Wait();
    return child->ExitCode() == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
    const fs::path folder = fs::temp_directory_path() / ("conversion_bench." + std::to_string(getpid()));
    fs::create_directories(folder / "out");
    const std::string clip = (folder / "clip.flv").string();
    if (!RunBare({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=640x480:rate=25:duration=60", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                  "-c:v", "flv", "-c:a", "libmp3lame", clip})) {
        std::fprintf(stderr, "the clip could not be made\n");
        return 1;
    }
    TFormatItemContainer formats;
    LoadTranscodingItems(formats, false);
    const auto format =
        std::find_if(formats.begin(), formats.end(), [](const TFormatItem& f) { return f.Title == kFormat; });
    if (format == formats.end()) {
        std::fprintf(stderr, "no format \"%s\" in Transcoding.ini\n", kFormat);
        return 1;
    }

    TTaskManager manager;
    TTaskRequest request;
    request.LocalFile = true;
    request.InputFile = platform::Utf8ToWide(clip);
    request.OutputFolder = platform::Utf8ToWide((folder / "out").string());
    request.Format = *format;
    bool ended = false;
    request.OnEvent = [&](TTask*, int event) {
        ended = ended || event == teConversionCompleted || event == teConversionFailed;
    };

    // The bare run converts with the arguments the conversion thread would start.
    TEncodeTask job;
    job.InputFile = clip;
    job.OutputFolder = (folder / "out/").string();
    TTranscodeThread arguments(true, job);
    arguments.OutputName = "bare";
    arguments.PreparePlaceholders();
    const TConverterCommand bare = arguments.ExpandPlaceholders(format->Commands[0]);

    std::vector<double> task, direct;
    for (int run = 0; run < kRuns; ++run) {
        manager.AddTask(request, true);
        const auto taskStart = Stopwatch::now();
        ended = false;
        manager.Schedule();  // TTask::Start: the conversion thread starts
        while (!ended) platform::CheckSynchronize(50);
        task.push_back(Seconds(Stopwatch::now() - taskStart));

        const auto bareStart = Stopwatch::now();
        if (!RunBare(bare.Arguments)) {
            std::fprintf(stderr, "the bare converter failed\n");
            return 1;
        }
        direct.push_back(Seconds(Stopwatch::now() - bareStart));
        std::printf("run %d: task %.2f s, bare %.2f s\n", run + 1, task.back(), direct.back());
        manager.Tasks.clear();
        fs::remove_all(folder / "out");
        fs::create_directories(folder / "out");
    }
    std::printf("median: task %.2f s, bare %.2f s, ratio %.3f (goal: at most 1.02)\n", Median(task), Median(direct),
                Median(task) / Median(direct));
    fs::remove_all(folder);
    return 0;
}
