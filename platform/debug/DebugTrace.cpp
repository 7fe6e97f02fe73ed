#include "platform/debug/DebugTrace.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/text/Encoding.h"

namespace platform {
namespace {

// Private to the user, and never a link planted under the name to send the lines elsewhere.
std::FILE* OpenForAppending(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "a");
    if (!file) close(fd);
    return file;
}

// Kept open while the variable names the same file; each line is flushed at once so that a crash
// loses nothing.
class TraceFile {
public:
    void Write(std::string_view line) {
        std::lock_guard lock(mutex_);
        const char* variable = std::getenv(kTraceFileVariable);
        const std::string path = variable ? variable : "";
        if (path != path_) {
            if (file_) std::fclose(file_);
            file_ = path.empty() ? nullptr : OpenForAppending(path);
            path_ = path;
        }
        if (!file_) return;
        std::fwrite(line.data(), 1, line.size(), file_);
        if (line.empty() || line.back() != '\n') std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

TraceFile& Trace() {
    static TraceFile* trace = new TraceFile;  // never destroyed: threads may trace during exit
    return *trace;
}

}  // namespace

bool DebugTraceEnabled() {
    const char* variable = std::getenv(kTraceFileVariable);
    return variable && *variable;
}

void DebugTrace(std::string_view line) { Trace().Write(line); }

void DebugTrace(std::wstring_view line) { Trace().Write(WideToUtf8(line)); }

}  // namespace platform
