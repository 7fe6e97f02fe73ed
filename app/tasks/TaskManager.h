#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/GuidString.h"
#include "app/tasks/Task.h"
#include "app/tasks/TaskRequest.h"
#include "app/tasks/TaskThreadFactory.h"

// Owns the tasks of the task list and decides, at each scheduling step, which may start their
// next step: a download only while fewer than two tasks download, record or wait on its host,
// two download starts on one host at least the host's interval apart (20 seconds on hosts whose
// name contains "nicovideo", 10 seconds elsewhere), one conversion and one transfer at a time,
// recordings at once. Tasks are named by their Id; an unknown Id does nothing and answers false,
// the empty text or 0. Main thread only.
class TTaskManager {
public:
    using TTaskListEvent = std::function<void(TTaskManager* sender, const TGuid* id)>;

    // The real threads and desktop; `threadFactory` replaces them (tests, benchmarks).
    explicit TTaskManager(std::unique_ptr<TTaskThreadFactory> threadFactory = nullptr);
    ~TTaskManager();
    TTaskManager(const TTaskManager&) = delete;
    TTaskManager& operator=(const TTaskManager&) = delete;

    // Appends a task made from a copy of the request and, with `start`, queues it.
    bool AddTask(const TTaskRequest& request, bool start);
    void StartTask(const TGuid* id);
    // With `remove` the next scheduling step erases the task. Raises Exception when a recorder
    // cannot be ended.
    void StopTask(const TGuid* id, bool remove);
    bool CanStartTask(const TGuid* id);
    bool IsTaskCompleted(const TGuid* id);
    bool CanForceEncode(const TGuid* id);
    void ForceEncode(const TGuid* id);
    void ShowTaskLog(const TGuid* id);
    bool HasActiveTask();
    // The step the task list runs every 500 ms: removal, polling, counting, starting.
    void Schedule();
    // Fewer than 2 tasks download, record or wait on the URL's host, the host compared without
    // regard to ASCII case.
    bool IsHostBelowLimit(const std::string& url);
    std::shared_ptr<TTask> GetTask(const TGuid* id);

    std::wstring GetTitleText(const TGuid* id);
    std::wstring GetFormatText(const TGuid* id);
    std::wstring GetStatusText(const TGuid* id);
    std::wstring GetProgressText(const TGuid* id);
    std::wstring GetUrlText(const TGuid* id);
    std::wstring GetSizeText(const TGuid* id);
    std::wstring GetSpeedText(const TGuid* id);
    float GetProgress(const TGuid* id);

    // Milliseconds before a download may start on the URL's host; 0: now. Measured on the 32-bit
    // tick count, so its wrap-around does no harm.
    std::uint32_t GetHostWaitTime(const std::string& url) const;
    // 20000 when the host contains "nicovideo" (that exact case), else 10000.
    std::uint32_t GetHostInterval(const std::string& host) const;
    // A download on the URL's host starts now.
    void RecordHostAccess(const std::string& url);

    TTaskThreadFactory& ThreadFactory() { return *Threads; }

    TTaskListEvent OnTaskAdded;
    TTaskListEvent OnTaskRemoved;               // just before the task is erased
    std::vector<std::shared_ptr<TTask>> Tasks;  // in the order added, the scheduling order
    bool AutoCopy = false;                      // transfer to a PSP or memory stick after conversion

private:
    std::unique_ptr<TTaskThreadFactory> Threads;
    // The tick count of the last download start on each host (as the URL splits, byte for
    // byte); a URL that does not split has the empty host.
    std::map<std::string, std::uint32_t> HostAccessTicks;
};
