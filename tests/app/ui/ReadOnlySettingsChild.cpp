// The program that a test runs as an ordinary user over a settings folder it cannot write, for
// SECONDS of its favourite-search window's time with nobody at the boxes: the program's windows
// as the entry makes them (the browser a stand-in) over the databases of the settings folder of
// the environment, offscreen. This program fires the window's tick and transfer timers itself,
// second by second of that time, each while it is enabled, and lets the writes they asked for run
// before the next second; the clock plays no part. A box shown is answered once the time is over,
// and the time goes on meanwhile (in the box's loop, as a box left open lets the timers run);
// boxes beyond the 20th open are answered at once. It writes
//
//     box <second> <boxes open with it> <text>      for each box, as it opens
//     closed                                        once the main window has closed
//     ended                                         once the program has ended
//
//     read_only_settings_child SECONDS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/collector/FormScheduleDownload.h"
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

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The window's timers over the seconds, and nobody at the boxes.
class Unattended : public platform::MessageBoxHost {
public:
    Unattended(TScheduleDownloadForm& form, int seconds) : form_(form), seconds_(seconds) {
        platform::SetMessageBoxHost(this);
    }
    ~Unattended() override { platform::SetMessageBoxHost(nullptr); }

    // Runs the time on to its end, from wherever it stands.
    void Pass() {
        while (now_ < seconds_) {
            ++now_;
            if (now_ % kTickSeconds == 0 && form_.tmTick->Enabled()) form_.tmTickTimer(form_.tmTick);
            if (now_ % kTransferSeconds == 0 && form_.tmAutoCopy->Enabled()) form_.tmAutoCopyTimer(form_.tmAutoCopy);
            SettleWrites();
        }
    }

    int Show(const std::string& text, const std::string&, unsigned) override {
        ++open_;
        Say("box " + std::to_string(now_) + " " + std::to_string(open_) + " " + text);
        if (open_ < kDeepestBox) Pass();
        --open_;
        return platform::IDOK;
    }

private:
    TScheduleDownloadForm& form_;
    const int seconds_;
    int now_ = 0;
    int open_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int seconds = std::atoi(argv[1]);
    if (seconds < 1) return 2;

    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    TGuiApplication application;
    CreateProgramWindows(application);
    TranscodingForm->tmTick->SetEnabled(false);
    // Fired here, not by the clock.
    for (TTimer* timer : {ScheduleDownloadForm->tmTick, ScheduleDownloadForm->tmAutoCopy}) timer->SetInterval(0);
    SettleWrites();
    {
        Unattended unattended(*ScheduleDownloadForm, seconds);
        unattended.Pass();
        MainForm->Close();
        Say("closed");
        SettleWrites();
        application.Shutdown();
    }
    Say("ended");
    return 0;
}
