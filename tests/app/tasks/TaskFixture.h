#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/tasks/TaskManager.h"
#include "platform/text/Encoding.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TextLines.h"

// A task manager on stand-in threads, with folders of the test's own and the events of every
// task it adds.
class TaskFixture : public ::testing::Test {
protected:
    TaskFixture() : threads(new TStandInTaskThreads), manager(std::unique_ptr<TTaskThreadFactory>(threads)) {
        GetConfigManager()->Config.Dirs.Download = scratch / "recordings";
        std::filesystem::create_directories(scratch / "recordings");
        std::filesystem::create_directories(scratch / "downloads");
        std::filesystem::create_directories(scratch / "out");
    }

    // A request for a page of the host, converted by one command into the output folder.
    TTaskRequest Download(const std::string& url = "http://www.youtube.com/watch?v=1") {
        TTaskRequest request;
        request.Url = url;
        request.DownloadFolder = platform::Utf8ToWide(scratch / "downloads");
        request.OutputFolder = platform::Utf8ToWide(scratch / "out");
        request.Format.Title = "PC MP4 (H.264/AAC)";
        request.Format.Type = ftPc;
        request.Format.Commands = {"convert"};
        return request;
    }

    TTaskRequest Recording(const std::string& url = "http://live.nicovideo.jp/watch/lv1") {
        TTaskRequest request = Download(url);
        request.LiveRecording = true;
        return request;
    }

    // Adds the task; its events go to `events`.
    std::shared_ptr<TTask> Add(TTaskRequest request, bool start = true) {
        request.OnEvent = [this](TTask*, int event) { events.push_back(event); };
        manager.AddTask(request, start);
        return manager.Tasks.back();
    }

    // Scheduling steps, with the workers' calls run between them, until `done`.
    void ScheduleUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(PumpMainThreadUntil([&] {
            manager.Schedule();
            return done();
        }));
    }
    void ScheduleUntilState(const std::shared_ptr<TTask>& task, TTaskState state) {
        ScheduleUntil([&] { return task->State == state; });
    }
    // Steps until the task is at rest.
    void ScheduleUntilInactive(const std::shared_ptr<TTask>& task) {
        ScheduleUntil([&] { return !task->IsActive(); });
    }

    // The task's log, line by line, without its byte-order mark.
    static std::vector<std::string> LogLines(const TTask& task) {
        return ReadLogFileLines(platform::WideToUtf8(task.LogFileName));
    }

    ManualClock clock;
    ScratchFolder scratch;
    std::vector<int> events;       // outlives the manager, whose tasks may still end as it goes
    TStandInTaskThreads* threads;  // owned by the manager
    TTaskManager manager;
};
