#include "platform/html/HtmlReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/debug/DebugTrace.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlTreeFormat.h"
#include "platform/html/ReaderTurns.h"
#include "platform/html/RunningReaders.h"
#include "platform/process/MachineMemory.h"
#include "platform/process/ProcessorCount.h"
#include "platform/process/ProgramPath.h"
#include "platform/thread/Thread.h"

namespace platform {
namespace htmltree {
namespace {

using Clock = std::chrono::steady_clock;

// The readers of this process: their turns, their share of the processors, and whether
// StopHtmlParsing has ended them.
class Readers {
public:
    ReaderTurns& Turns() { return turns_; }
    RunningReaders& Running() { return running_; }
    bool Stopped() const { return stopped_; }
    void StopAll() {
        stopped_ = true;
        turns_.Stop();
        running_.KillAll();
    }

private:
    ReaderTurns turns_{ReaderTurnsFor(MachineMemoryBytes())};
    RunningReaders running_{ProcessorCount()};
    std::atomic<bool> stopped_{false};
};

Readers& TheReaders() {
    // Never destroyed: a worker may still be in a parse while the program ends.
    static Readers& readers = *new Readers;
    return readers;
}

// The fallback reader and whoever is told of the first reader that cannot work.
struct ReaderSettings {
    std::mutex mutex;
    std::string fallback;
    std::function<void(const std::string&)> onFailure;
    std::chrono::milliseconds wallDeadline{0};
};

ReaderSettings& Settings() {
    static ReaderSettings& settings = *new ReaderSettings;
    return settings;
}

// How long a reader may work on a page of `pageBytes` before it is killed.
Clock::duration WallDeadline(std::size_t pageBytes) {
    {
        ReaderSettings& settings = Settings();
        std::lock_guard lock(settings.mutex);
        if (settings.wallDeadline.count() > 0) return settings.wallDeadline;
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ReaderWallSeconds(pageBytes)));
}

ReaderRun Failed(ReaderRun run, std::string why) {
    run.outcome = ReaderOutcome::ReaderFailed;
    run.failure = std::move(why);
    DebugTrace("HtmlReader: " + run.failure);
    std::function<void(const std::string&)> tell;
    {
        ReaderSettings& settings = Settings();
        std::lock_guard lock(settings.mutex);
        tell = std::exchange(settings.onFailure, nullptr);
    }
    if (tell) tell(run.failure);
    return run;
}

// Why a reader that ended with `exitCode` could not work, before it read the page; none for the
// ends a page can cause: the tree written (0), the reader's refusals, a signal once it has begun
// (a limit, the parser's abort) and this program's kill (-1). A reader begins with the answer's
// magic, once its limits are set and before it reads: one that dies of a signal before that was
// not killed by the page.
std::optional<std::string> FailureBeforeThePage(std::optional<int> exitCode, bool begun) {
    if (!exitCode) return std::nullopt;
    const int code = *exitCode;
    if (code == static_cast<int>(ReaderExit::CannotLimit)) return "could not set its limits of time and memory";
    if (code > 128) {
        if (begun) return std::nullopt;
        const char* name = sigabbrev_np(code - 128);
        return "died of signal " + (name ? "SIG" + std::string(name) : std::to_string(code - 128)) +
               " before it began on the page";
    }
    if (code == 0 || code == static_cast<int>(ReaderExit::Unreadable) ||
        code == static_cast<int>(ReaderExit::TooLarge) || code < 0) {
        return std::nullopt;
    }
    if (code == 127) return "could not be loaded (exit code 127): a library it needs may be missing";
    return "ended with exit code " + std::to_string(code) + ", which no page causes";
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

// Reads what the reader has written already, without waiting: true when its answer has ended
// within its bound.
bool ReadWaitingAnswer(ChildProcess& child, std::string& answer) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(child.OutputHandle(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.size() > kMaxAnswerBytes) return false;
    }
}

// Writes the page and reads the answer at once, so that neither side waits for the other with a
// full pipe, sharing the processors out meanwhile. True once the answer has ended within its bound
// before the reader has worked `limit`; an answer that is waiting in the pipe when the limit is
// reached (this program was stopped or slow to look) is still read.
bool Exchange(ChildProcess& child, std::string_view page, std::string& answer, RunningReaders& running,
              Clock::duration limit) {
    if (!SetNonBlocking(child.OutputHandle()) || !SetNonBlocking(child.InputHandle())) return false;
    BrokenPipeHeld brokenPipe;
    if (page.empty()) child.CloseInput();
    char buffer[64 * 1024];
    for (;;) {
        running.Share();
        const auto left = limit - running.Worked(child);
        if (left <= Clock::duration::zero()) return ReadWaitingAnswer(child, answer);
        pollfd ends[2] = {{child.OutputHandle(), POLLIN, 0}, {child.InputHandle(), POLLOUT, 0}};
        const nfds_t count = child.InputHandle() >= 0 ? 2 : 1;
        const int timeout = MillisecondsUntil(Clock::now() + std::min(left, running.Tick()));
        const int ready = poll(ends, count, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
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

bool Begun(std::string_view answer) { return answer.starts_with(kMagic); }

}  // namespace

std::string HtmlReaderFile() {
    std::string beside = ProgramFolder() + "/HtmlReader";
    struct stat status {};
    if (stat(beside.c_str(), &status) == 0) return beside;
    ReaderSettings& settings = Settings();
    std::lock_guard lock(settings.mutex);
    return settings.fallback;
}

void SetFallbackHtmlReader(std::string file) {
    ReaderSettings& settings = Settings();
    std::lock_guard lock(settings.mutex);
    settings.fallback = std::move(file);
}

ReaderRun RunHtmlReader(std::string_view page) {
    ReaderRun run;
    if (page.size() > kMaxPageBytes) return run;
    const std::stop_token stop = CurrentThreadStopToken();
    Readers& readers = TheReaders();
    const std::optional<std::uint64_t> place = readers.Turns().Enter(stop);
    if (!place) {
        run.outcome = ReaderOutcome::Stopped;
        return run;
    }
    struct Held {
        ReaderTurns& turns;
        ~Held() { turns.Leave(); }
    } held{readers.Turns()};

    const std::string file = HtmlReaderFile();
    if (file.empty()) return Failed(std::move(run), "there is no HtmlReader beside the program in " + ProgramFolder());
    // Fixed before the reader starts, so that a reader at work has its limit.
    const auto limit = WallDeadline(page.size());
    int error = 0;
    // Killed with this thread, and with the program however it ends: a reader paused for good
    // would stay behind.
    const std::unique_ptr<ChildProcess> child =
        ChildProcess::Start({file}, {}, error, ChildStreams::Filter, ChildLifetime::EndsWithStartingThread);
    if (!child) return Failed(std::move(run), file + " cannot be started: " + std::strerror(error));
    RunningReaders& running = readers.Running();
    bool ended = false;
    if (running.Add(*child, *place)) {
        // Out of the share on every way out, a throw included, before the child is reaped.
        struct Shared {
            RunningReaders& running;
            ChildProcess& child;
            ~Shared() { running.Remove(child); }
        } shared{running, *child};
        // Gone before the child: a stop that comes meanwhile kills it.
        const std::stop_callback killOnStop(stop, [&child] { child->Terminate(-1); });
        ended = Exchange(*child, page, run.answer, running, limit);
        // A reader that has written its answer ends of itself, and no longer paused: within what is
        // left of its time, or a tick should its answer have come as that ran out.
        const auto left = std::max(limit - running.Worked(*child), running.Tick());
        running.Remove(*child);
        ended = ended && child->Wait(MillisecondsUntil(Clock::now() + left));
    }
    child->Terminate(-1);
    child->Wait();
    run.exitCode = child->ExitCode();
    run.usage = child->Usage();
    if (stop.stop_requested() || readers.Stopped()) {
        run.outcome = ReaderOutcome::Stopped;
    } else if (const auto failure = FailureBeforeThePage(run.exitCode, Begun(run.answer))) {
        run.answer.clear();
        return Failed(std::move(run), file + " " + *failure);
    } else if (ended && run.exitCode == 0) {
        run.outcome = ReaderOutcome::Read;
        return run;
    }
    run.answer.clear();
    return run;
}

unsigned ReaderTurnCount() { return TheReaders().Turns().Count(); }

unsigned ReaderProcessors() { return TheReaders().Running().Processors(); }

void SetReaderWallDeadlineForTesting(std::chrono::milliseconds deadline) {
    ReaderSettings& settings = Settings();
    std::lock_guard lock(settings.mutex);
    settings.wallDeadline = deadline;
}

}  // namespace htmltree

void StopHtmlParsing() { htmltree::TheReaders().StopAll(); }

void SetHtmlReaderFailureHandler(std::function<void(const std::string& reason)> handler) {
    htmltree::ReaderSettings& settings = htmltree::Settings();
    std::lock_guard lock(settings.mutex);
    settings.onFailure = std::move(handler);
}

}  // namespace platform
