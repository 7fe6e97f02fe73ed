// Runs one task the way the task list does, headless, and prints what it shows:
//
//     task_run [--format <Transcoding.ini title> | --command <command>]...
//              [--record [--retire M --retry M]] [--local] [--auto-copy]
//              [--mountinfo <file> --sysfs <folder>] <URL or file> <download folder> <output folder>
//
// The settings are loaded, with the download folder set (in memory) to the one given, where
// recordings go, and the format is expanded as the task list expands it (ExpandFormat:
// "Custom:ConvertAudio" is the settings' MP3 conversion). The task starts at once and the manager's scheduling step runs every 500 ms under
// the console pump until the task is at rest. Lines: "event: <code>" as the task raises it,
// "state: <status text>" and "progress: <progress text>" when they change, then "log: <line>" for
// each line of the task's log, "output: <path>" for each result and "result: <status text>".
// Exit code 0 when the task completed, 1 when not, 2 for wrong arguments. --mountinfo and
// --sysfs replace the system's drive tables (a fake PSP). The program folder is the build's, with
// orbitClipRec, ffmpeg/ffmpeg and Transcoding.ini; the program holds the main program's mutex
// while it runs, without which the recorder refuses to record. Site hosts are routed by the
// host-override table (ORBITCLIP3_HOST_OVERRIDES).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/TranscodingFormats.h"
#include "app/sites/SiteRegistrations.h"
#include "app/tasks/TaskManager.h"
#include "app/tasks/TaskRequestDefaults.h"
#include "common/MutexNames.h"
#include "platform/fs/MountPoints.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/text/Number.h"
#include "platform/thread/MainThread.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(500);

int Usage() {
    std::fprintf(stderr,
                 "usage: task_run [--format <title> | --command <command>]... [--record [--retire M --retry M]]\n"
                 "                [--local] [--auto-copy] [--mountinfo <file> --sysfs <folder>]\n"
                 "                <URL or file> <download folder> <output folder>\n");
    return 2;
}

struct Options {
    TTaskRequest request;
    bool autoCopy = false;
    std::string mountinfo;
    std::string sysfs;
};

bool FindFormat(const std::string& title, TFormatItem& format) {
    TFormatItemContainer items;
    LoadTranscodingItems(items, true);
    for (const TFormatItem& item : items) {
        if (item.Title == title) {
            format = item;
            return true;
        }
    }
    return false;
}

bool ParseOptions(std::vector<std::string> args, Options& options) {
    TTaskRequest& request = options.request;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--format" && hasValue) {
            if (!FindFormat(args[++i], request.Format)) return false;
        } else if (arg == "--command" && hasValue) {
            request.Format.Commands.emplace_back(args[++i]);
        } else if ((arg == "--retire" || arg == "--retry") && hasValue) {
            const auto minutes = platform::ParseNumber<int>(args[++i]);
            if (!minutes) return false;
            (arg == "--retire" ? request.RetireMinutes : request.RetryIntervalMinutes) = *minutes;
        } else if (arg == "--mountinfo" && hasValue) {
            options.mountinfo = args[++i];
        } else if (arg == "--sysfs" && hasValue) {
            options.sysfs = args[++i];
        } else if (arg == "--record") {
            request.LiveRecording = true;
        } else if (arg == "--local") {
            request.LocalFile = true;
        } else if (arg == "--auto-copy") {
            options.autoCopy = true;
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3 || options.mountinfo.empty() != options.sysfs.empty()) return false;
    if ((request.RetireMinutes || request.RetryIntervalMinutes) && !request.LiveRecording) return false;
    // The converter runs in the program folder, so paths are made absolute here.
    const auto absolute = [](const std::string& path) {
        return platform::Utf8ToWide(std::filesystem::absolute(path).lexically_normal().string());
    };
    if (request.LocalFile) {
        request.InputFile = absolute(positional[0]);
    } else {
        request.Url = positional[0];
    }
    request.DownloadFolder = absolute(positional[1]);
    request.OutputFolder = absolute(positional[2]);
    request.FormatGiven = true;
    request.StartNow = true;
    return true;
}

void PrintLog(const std::wstring& fileName) {
    std::FILE* file = std::fopen(platform::WideToUtf8(fileName).c_str(), "rb");
    if (!file) return;
    std::string text;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, count);
    std::fclose(file);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::printf("log: %s\n", text.substr(at, end - at).c_str());
        at = end + 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
    Options options;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) return Usage();
    if (!options.mountinfo.empty()) platform::SetMountSourcesForTesting(options.mountinfo, options.sysfs);

    const auto mainAppMutex = platform::NamedMutex::Create(mutexnames::kMainApp);
    const TSiteRegistrations sites;
    GetConfigManager()->LoadSettings();
    GetConfigManager()->Config.Dirs.Download = platform::WideToUtf8(options.request.DownloadFolder);
    ExpandFormat(options.request, GetConfigManager()->Config);

    TTaskManager manager;
    manager.AutoCopy = options.autoCopy;
    options.request.OnEvent = [](TTask*, int event) { std::printf("event: %d\n", event); };
    manager.AddTask(options.request, true);
    const std::shared_ptr<TTask> task = manager.Tasks.back();

    std::wstring state;
    std::wstring progress;
    const auto report = [&] {
        if (task->GetStatusText() != state) {
            state = task->GetStatusText();
            std::printf("state: %s\n", platform::WideToUtf8(state).c_str());
        }
        if (task->GetProgressText() != progress) {
            progress = task->GetProgressText();
            std::printf("progress: %s\n", platform::WideToUtf8(progress).c_str());
        }
    };
    for (;;) {
        manager.Schedule();
        report();
        if (!task->IsActive()) break;
        // The workers' calls run until the next step is due.
        const auto next = std::chrono::steady_clock::now() + kTick;
        for (auto now = std::chrono::steady_clock::now(); now < next; now = std::chrono::steady_clock::now()) {
            platform::CheckSynchronize(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
            report();
        }
    }

    PrintLog(task->LogFileName);
    for (const std::wstring& output : task->OutputFiles)
        std::printf("output: %s\n", platform::WideToUtf8(output).c_str());
    std::printf("result: %s\n", platform::WideToUtf8(task->GetStatusText()).c_str());
    return task->State == tsCompleted ? 0 : 1;
}
