#pragma once

#include <cstdint>
#include <map>
#include <string>

// Owns the tasks of the task list and decides which may start their next step. Two downloads
// on one site host start at least the host's interval apart: 20 seconds on hosts whose name
// contains "nicovideo", 10 seconds elsewhere. Main thread only.
class TTaskManager {
public:
    // Milliseconds before a download may start on the URL's host; 0: now. Measured on the 32-bit
    // tick count, so its wrap-around does no harm.
    std::uint32_t GetHostWaitTime(const std::string& url) const;
    // 20000 when the host contains "nicovideo" (that exact case), else 10000.
    std::uint32_t GetHostInterval(const std::string& host) const;
    // A download on the URL's host starts now.
    void RecordHostAccess(const std::string& url);

private:
    // The tick count of the last download start on each host (as the URL splits, byte for
    // byte); a URL that does not split has the empty host.
    std::map<std::string, std::uint32_t> HostAccessTicks;
};
