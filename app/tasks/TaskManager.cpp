/*
 * Keeps the task list moving: tasks enter through AddTask, sit in Tasks and are advanced by
 * Schedule, which erases, polls, counts and then starts. The calls that take an id look the task
 * up with GetTask and read or change that one task; a removal they ask for takes effect only in
 * the next Schedule. The counts limit how many tasks use a host at once, while HostAccessTicks
 * limits how soon the next download may begin: RecordHostAccess stores the tick of a start and
 * GetHostWaitTime turns it into the wait that is left.
 */
#include "app/tasks/TaskManager.h"

#include <functional>

#include "common/UrlCracker.h"
#include "platform/time/Clock.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr int kTasksPerHost = 2;

std::string HostOf(const std::string& url) { return TUrlCracker<std::string>(url).HostName; }

}  // namespace

// Threads is never null after this, which ThreadFactory() relies on when it dereferences it
// without a check.
TTaskManager::TTaskManager(std::unique_ptr<TTaskThreadFactory> threadFactory)
    : Threads(threadFactory ? std::move(threadFactory) : std::make_unique<TTaskThreadFactory>()) {}

// The tasks go first: their threads' end events may still reach them through the factory.
TTaskManager::~TTaskManager() { Tasks.clear(); }

bool TTaskManager::AddTask(const TTaskRequest& request, bool start) {
    // The local pointer keeps the task, and the Id lent to OnTaskAdded, alive even if the handler
    // changes the list. Requeue runs before the event, so the handler sees the task as the
    // queueing left it.
    const auto task = std::make_shared<TTask>(this, request);
    Tasks.push_back(task);
    if (start) task->Requeue();
    if (OnTaskAdded) OnTaskAdded(this, &task->Id);
    return true;
}

std::shared_ptr<TTask> TTaskManager::GetTask(const TGuid* id) {
    if (!id) return nullptr;
    for (const std::shared_ptr<TTask>& task : Tasks) {
        if (task->Id == *id) return task;
    }
    return nullptr;
}

void TTaskManager::StartTask(const TGuid* id) {
    if (const auto task = GetTask(id)) task->Requeue();
}

void TTaskManager::StopTask(const TGuid* id, bool remove) {
    const auto task = GetTask(id);
    if (!task) return;
    // Stop may raise; the task is then not marked for removal and stays in the list.
    task->Stop();
    if (remove) task->RemoveRequested = true;
}

bool TTaskManager::CanStartTask(const TGuid* id) {
    const auto task = GetTask(id);
    // Only a task that has not run yet, or whose last run failed or was cancelled, may be started;
    // a completed one may not.
    return task && (task->State == tsNew || task->State == tsError || task->State == tsCancelled);
}

bool TTaskManager::IsTaskCompleted(const TGuid* id) {
    const auto task = GetTask(id);
    return task && task->State == tsCompleted;
}

bool TTaskManager::CanForceEncode(const TGuid* id) {
    const auto task = GetTask(id);
    // Ending early makes sense only while data is still arriving and the format has commands to
    // convert it with.
    return task && (task->State == tsDownloading || task->State == tsRecording) &&
           !task->Request.Format.Commands.empty();
}

void TTaskManager::ForceEncode(const TGuid* id) {
    // The second lookup cannot give null, because CanForceEncode has just found the same id.
    if (CanForceEncode(id)) GetTask(id)->FinishNow();
}

void TTaskManager::ShowTaskLog(const TGuid* id) {
    if (const auto task = GetTask(id)) task->OpenLog();
}

bool TTaskManager::HasActiveTask() {
    for (const std::shared_ptr<TTask>& task : Tasks) {
        if (task->IsActive()) return true;
    }
    return false;
}

void TTaskManager::Schedule() {
    for (auto it = Tasks.begin(); it != Tasks.end();) {
        // The handler runs while the iterator is in use, so it must not add or erase tasks itself.
        // The task still exists during the call, which keeps the Id pointer valid.
        if ((*it)->RemoveRequested) {
            if (OnTaskRemoved) OnTaskRemoved(this, &(*it)->Id);
            it = Tasks.erase(it);
        } else {
            ++it;
        }
    }
    // A task's handlers may add tasks to the list; the passes walk what was there.
    const std::vector<std::shared_ptr<TTask>> tasks = Tasks;
    // Polling comes before counting, so the limits below work with the states the polls leave
    // behind.
    for (const std::shared_ptr<TTask>& task : tasks) task->Poll();

    std::map<std::string, int> hostCounts;
    int converting = 0;
    int copying = 0;
    for (const std::shared_ptr<TTask>& task : tasks) {
        // A task in tsWaitHost already holds one of its host's places, although its download has
        // not begun.
        if (task->State == tsDownloading || task->State == tsRecording || task->State == tsWaitHost) {
            ++hostCounts[task->Host];
        } else if (task->State == tsConverting) {
            ++converting;
        } else if (task->State == tsCopying) {
            ++copying;
        }
    }
    for (const std::shared_ptr<TTask>& task : tasks) {
        // The reference lets each start count against the tasks after it. With one download
        // running on a host and two tasks in tsWaitDownload, the first raises the count from 1 to
        // 2 and starts, and the second stays for a later step. A host not counted above begins at
        // 0.
        int& hostCount = hostCounts[task->Host];
        if (hostCount < kTasksPerHost && task->State == tsWaitDownload) {
            ++hostCount;
            task->Start();
        }
        // The count goes up whether or not the start succeeds, so one step starts at most one
        // conversion; the copy below follows the same rule.
        if (converting < 1 && task->State == tsWaitConversion) {
            task->Start();
            ++converting;
        }
        if (copying < 1 && task->State == tsWaitCopy) {
            ++copying;
            task->Start();
        }
        if (task->State == tsWaitRecording) task->Start();
    }
}

bool TTaskManager::IsHostBelowLimit(const std::string& url) {
    const std::string host = HostOf(url);
    int count = 0;
    for (const std::shared_ptr<TTask>& task : Tasks) {
        // The same three states that Schedule counts per host; a change to one list belongs in the
        // other too.
        if ((task->State == tsDownloading || task->State == tsRecording || task->State == tsWaitHost) &&
            CompareText(task->Host, host) == 0) {
            ++count;
        }
    }
    return count < kTasksPerHost;
}

namespace {

// One of a task's texts, empty for an id the manager does not hold.
template <auto Text>
std::wstring TextOf(const std::shared_ptr<TTask>& task) {
    return task ? std::invoke(Text, *task) : L"";
}

}  // namespace

std::wstring TTaskManager::GetTitleText(const TGuid* id) { return TextOf<&TTask::GetTitleText>(GetTask(id)); }

std::wstring TTaskManager::GetFormatText(const TGuid* id) { return TextOf<&TTask::GetFormatText>(GetTask(id)); }

std::wstring TTaskManager::GetStatusText(const TGuid* id) { return TextOf<&TTask::GetStatusText>(GetTask(id)); }

std::wstring TTaskManager::GetProgressText(const TGuid* id) { return TextOf<&TTask::GetProgressText>(GetTask(id)); }

std::wstring TTaskManager::GetUrlText(const TGuid* id) { return TextOf<&TTask::GetUrlText>(GetTask(id)); }

std::wstring TTaskManager::GetSizeText(const TGuid* id) { return TextOf<&TTask::GetSizeText>(GetTask(id)); }

std::wstring TTaskManager::GetSpeedText(const TGuid* id) { return TextOf<&TTask::GetSpeedText>(GetTask(id)); }

float TTaskManager::GetProgress(const TGuid* id) {
    const auto task = GetTask(id);
    return task ? task->GetProgress() : 0;
}

std::uint32_t TTaskManager::GetHostWaitTime(const std::string& url) const {
    const std::string host = HostOf(url);
    const auto entry = HostAccessTicks.find(host);
    // 0 stands for "never", as the tick of a start.
    if (entry == HostAccessTicks.end() || entry->second == 0) return 0;
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x100 it gives 512, so
    // an interval of 10000 leaves 9488 ms to wait.
    const std::uint32_t since = platform::GetClock().TickCount() - entry->second;
    const std::uint32_t interval = GetHostInterval(host);
    return interval >= since ? interval - since : 0;
}

std::uint32_t TTaskManager::GetHostInterval(const std::string& host) const {
    return host.find("nicovideo") != std::string::npos ? 20000 : 10000;
}

void TTaskManager::RecordHostAccess(const std::string& url) {
    HostAccessTicks[HostOf(url)] = platform::GetClock().TickCount();
}
