#include "app/tasks/TaskManager.h"

#include "app/foundation/UrlCracker.h"
#include "platform/time/Clock.h"

namespace {

std::string HostOf(const std::string& url) { return TUrlCracker<std::string>(url).HostName; }

}  // namespace

std::uint32_t TTaskManager::GetHostWaitTime(const std::string& url) const {
    const std::string host = HostOf(url);
    const auto entry = HostAccessTicks.find(host);
    // 0 stands for "never", as the tick of a start.
    if (entry == HostAccessTicks.end() || entry->second == 0) return 0;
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
