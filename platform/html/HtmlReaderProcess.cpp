#include "platform/html/HtmlReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <set>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderBuildFile.h"
#include "platform/html/HtmlTreeFormat.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"

namespace platform {
namespace htmltree {
namespace {

using Clock = std::chrono::steady_clock;

// Far beyond the two seconds of CPU the reader may take, for a machine busy with other work.
constexpr auto kDeadline = std::chrono::seconds(20);

// The readers that run, so that StopHtmlParsing can end them; none starts once it has.
class RunningReaders {
public:
    std::unique_ptr<ChildProcess> Start(const std::string& file) {
        std::lock_guard lock(mutex_);
        if (stopped_) return nullptr;
        int error = 0;
        auto child = ChildProcess::Start({file}, {}, error, ChildStreams::Filter);
        if (child) running_.insert(child.get());
        return child;
    }
    void Forget(ChildProcess* child) {
        std::lock_guard lock(mutex_);
        running_.erase(child);
    }
    void StopAll() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (ChildProcess* child : running_) child->Terminate(-1);
    }

private:
    std::mutex mutex_;
    bool stopped_ = false;
    std::set<ChildProcess*> running_;
};

RunningReaders& Readers() {
    // Never destroyed: a worker may still be in a parse while the program ends.
    static RunningReaders& readers = *new RunningReaders;
    return readers;
}

// Writing to a reader that has ended fails with EPIPE; the SIGPIPE that comes with it, which
// would end this program, is held back on this thread and taken away.
class BrokenPipeHeld {
public:
    BrokenPipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~BrokenPipeHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

    void TakeSignal() {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {}
    }

private:
    sigset_t pipe_;
    sigset_t previous_;
};

bool SetNonBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Writes the page and reads the answer at once, so that neither side waits for the other with a
// full pipe. True once the answer has ended.
bool Exchange(ChildProcess& child, std::string_view page, std::string& answer, Clock::time_point deadline) {
    if (!SetNonBlocking(child.OutputHandle()) || !SetNonBlocking(child.InputHandle())) return false;
    BrokenPipeHeld brokenPipe;
    if (page.empty()) child.CloseInput();
    char buffer[64 * 1024];
    for (;;) {
        pollfd ends[2] = {{child.OutputHandle(), POLLIN, 0}, {child.InputHandle(), POLLOUT, 0}};
        const nfds_t count = child.InputHandle() >= 0 ? 2 : 1;
        const int timeout = MillisecondsUntil(deadline);
        if (timeout == 0) return false;
        const int ready = poll(ends, count, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (count == 2 && ends[1].revents != 0) {
            const ssize_t n = write(child.InputHandle(), page.data(), page.size());
            if (n > 0) page.remove_prefix(static_cast<std::size_t>(n));
            if (n < 0 && errno == EPIPE) brokenPipe.TakeSignal();
            // A reader that stopped reading has ended or will: its answer says which.
            if (page.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) child.CloseInput();
        }
        if (ends[0].revents != 0) {
            const ssize_t n = read(child.OutputHandle(), buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
            if (answer.size() > kMaxAnswerBytes) return false;
        }
    }
}

}  // namespace

std::string HtmlReaderFile() {
    const std::string beside = ProgramFolder() + "/HtmlReader";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return kBuildHtmlReaderFile;
}

std::optional<std::string> ReadWithHtmlReader(std::string_view page) {
    const auto deadline = Clock::now() + kDeadline;
    RunningReaders& readers = Readers();
    const std::unique_ptr<ChildProcess> child = readers.Start(HtmlReaderFile());
    if (!child) return std::nullopt;
    // Forgotten on every way out, a throw included, before the child goes.
    struct Forgotten {
        RunningReaders& readers;
        ChildProcess* child;
        ~Forgotten() { readers.Forget(child); }
    } forgotten{readers, child.get()};
    std::string answer;
    const bool ended = Exchange(*child, page, answer, deadline) && child->Wait(MillisecondsUntil(deadline));
    const bool read = ended && child->ExitCode() == 0;
    child->Terminate(-1);
    if (!read) return std::nullopt;
    return answer;
}

}  // namespace htmltree

void StopHtmlParsing() { htmltree::Readers().StopAll(); }

}  // namespace platform
