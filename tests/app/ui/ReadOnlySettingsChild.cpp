// The program that a test runs as an ordinary user over files it cannot write: the program's
// windows as the entry makes them (the browser a stand-in) over the settings store and the
// databases of the settings folder of the environment, offscreen, for some seconds of its
// favourite-search window's time. This program fires the window's tick and transfer timers itself,
// second by second of that time, each while it is enabled, and lets the writes they asked for run
// before the next second; the clock plays no part. A box's time goes on while it is open (in the
// box's loop, as a box left open lets the timers run); boxes beyond the 20th open are answered at
// once. Who answers the boxes:
//
//     read_only_settings_child SECONDS
//         nobody until the time is over; then the window is closed from code
//     read_only_settings_child SECONDS THINK [LIMIT]
//         a user, who answers each box THINK seconds after it opened and, at SECONDS, closes the
//         main window as its close button does, once no box is open and THINK seconds have passed
//         since the last was answered (an open box takes every click); at SECONDS + 60 the user
//         gives up. With LIMIT, no file may grow beyond LIMIT bytes, as on a disk without room
//
// It writes
//
//     box <second> <boxes open with it> <text, "\n" for its line breaks>    as each box opens
//     close <second>                                 when the user closes the main window
//     gave up                                        when the user gave up
//     closed                                         once the main window has closed
//     ended                                          once the program has ended
//     trace <line>                                   for each line of the program's debug trace

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "platform/debug/DebugTrace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/gui/Timer.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/support/SettledWrites.h"

namespace {

constexpr int kTickSeconds = 2;
constexpr int kTransferSeconds = 10;
// A program that piles up more boxes is wrong already; deeper loops would only fill the stack.
constexpr int kDeepestBox = 20;
// How long after the close it meant to ask a user goes on answering boxes.
constexpr int kPatience = 60;

std::mutex sayMutex;

void Say(const std::string& line) {
    const std::lock_guard lock(sayMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The program's debug trace, through a FIFO (a file could not grow on a disk without room), each
// line written out as "trace <line>".
class TraceLines {
public:
    TraceLines() {
        const char* folder = std::getenv("TMPDIR");
        fifo_ = std::string(folder ? folder : "/tmp") + "/trace-" + std::to_string(getpid());
        if (mkfifo(fifo_.c_str(), 0600) != 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
        // Open for reading first, so that the program's open for writing does not wait.
        reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_ < 0) return;
        setenv(platform::kTraceFileVariable, fifo_.c_str(), 1);
        forwarder_ = std::thread([this] { Forward(); });
    }

    // Writes out what the program traced so far. Later lines find no reader and are lost (the
    // variable stays: other threads may read it).
    ~TraceLines() {
        if (forwarder_.joinable()) {
            if (write(stop_[1], "", 1) != 1) std::abort();
            forwarder_.join();
        }
        if (reader_ >= 0) close(reader_);
        unlink(fifo_.c_str());
    }

private:
    void Forward() {
        std::string pending;
        for (;;) {
            pollfd watched[] = {{reader_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(watched, 2, -1) < 0 && errno != EINTR) return;
            const bool stopping = (watched[1].revents & POLLIN) != 0;
            char buffer[4096];
            for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0;)
                pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                Say("trace " + pending.substr(0, end));
            }
            if (stopping) return;
        }
    }

    std::string fifo_;
    int reader_ = -1;
    int stop_[2] = {-1, -1};
    std::thread forwarder_;
};

// No file may grow beyond `bytes`; a write beyond fails with EFBIG instead of ending the program.
void LimitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string OnOneLine(std::string text) {
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
    return text;
}

// The window's timers over the seconds, and whoever answers the boxes.
class Seconds : public platform::MessageBoxHost {
public:
    struct Script {
        int seconds = 0;
        std::optional<int> think;  // none: nobody at the boxes
    };

    Seconds(TScheduleDownloadForm& form, const Script& script) : form_(form), script_(script) {
        platform::SetMessageBoxHost(this);
    }
    ~Seconds() override { platform::SetMessageBoxHost(nullptr); }

    // Runs the time on until the main window is to close; false when the user gave up.
    bool RunToTheClose() {
        if (!script_.think) {
            PassUntil(script_.seconds);
            return true;
        }
        const int giveUp = script_.seconds + kPatience;
        while (now_ < script_.seconds || now_ < answered_ + *script_.think) {
            if (now_ >= giveUp) {
                Say("gave up");
                return false;
            }
            Step();
        }
        Say("close " + std::to_string(now_));
        return true;
    }

    int Show(const std::string& text, const std::string&, unsigned) override {
        ++open_;
        Say("box " + std::to_string(now_) + " " + std::to_string(open_) + " " + OnOneLine(text));
        if (open_ < kDeepestBox) {
            if (script_.think) {
                PassUntil(now_ + *script_.think);
            } else {
                PassUntil(script_.seconds);
            }
        }
        answered_ = now_;
        --open_;
        return platform::IDOK;
    }

private:
    void PassUntil(int second) {
        while (now_ < second) Step();
    }

    void Step() {
        ++now_;
        if (now_ % kTickSeconds == 0 && form_.tmTick->Enabled()) form_.tmTickTimer(form_.tmTick);
        if (now_ % kTransferSeconds == 0 && form_.tmAutoCopy->Enabled()) form_.tmAutoCopyTimer(form_.tmAutoCopy);
        SettleWrites();
    }

    TScheduleDownloadForm& form_;
    const Script script_;
    int now_ = 0;
    int open_ = 0;
    int answered_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return 2;
    Seconds::Script script;
    script.seconds = std::atoi(argv[1]);
    if (argc >= 3) script.think = std::atoi(argv[2]);
    if (script.seconds < 1 || (script.think && *script.think < 1)) return 2;

    // A trace line written once nobody reads the FIFO fails instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    std::optional<TraceLines> trace;
    if (script.think) trace.emplace();
    if (argc == 4) LimitFileSize(std::strtoull(argv[3], nullptr, 10));
    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    {
        TGuiApplication application;
        CreateProgramWindows(application);
        TranscodingForm->tmTick->SetEnabled(false);
        // Fired here, not by the clock.
        for (TTimer* timer : {ScheduleDownloadForm->tmTick, ScheduleDownloadForm->tmAutoCopy}) timer->SetInterval(0);
        SettleWrites();
        Seconds seconds(*ScheduleDownloadForm, script);
        if (seconds.RunToTheClose()) {
            // What the close button does.
            MainForm->Close();
            if (application.Terminated()) Say("closed");
        }
        SettleWrites();
        application.Shutdown();
    }
    trace.reset();
    Say("ended");
    return 0;
}
