/*
 * Wires the Scheduler together: a timer drives the tick, the tick reads the two databases and
 * sends requests through the main-program client, and its notices come back as balloons on the
 * tray icon. Construction opens the databases before it starts the timer. After that the work runs
 * from timer and tray events on one thread, so a wait for the main program also holds up the form.
 */
#include "scheduler/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <chrono>
#include <thread>

#include "common/SettingsFolder.h"
#include "platform/gui/QtNotifyIcon.h"
#include "platform/process/DetachedStart.h"
#include "platform/vcl/Application.h"

namespace scheduler {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kTickMilliseconds = 30000;

// The main program outlives the Scheduler and is nobody's child to wait for.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    // By convention the first argument is the program itself, so it goes in front of the real
    // ones.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return platform::StartDetached(program, argv, folder) == 0;
}

// The Scheduler has one thread; while it waits for the main program nothing else runs.
void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

// Members are built in the order the header declares them. The databases and the client come
// before tick_, which keeps references to them, and are destroyed after it.
TMainForm::TMainForm(QWidget* owner)
    : TForm(owner, "MainForm"),
      tmTick(new TTimer(this)),
      pmMenu(new QMenu(this)),
      X1(pmMenu->addAction(QString::fromUtf8("終了(&X)"))),
      trayIcon_(std::make_unique<TUnicodeTrayIcon>(std::make_unique<platform::QtNotifyIcon>(this))),
      mainProgram_(StartProgram, Sleep),
      tick_(scheduleDB_, liveScheduleDB_, mainProgram_, [this](const std::wstring& title, const std::wstring& text) {
          // Title and text are stored first, so that ShowBalloon brings up the new message and not
          // the previous one.
          trayIcon_->SetBalloonTitle(title);
          trayIcon_->SetBalloonText(text);
          trayIcon_->ShowBalloon(platform::NIIF_INFO);
      }) {
    SetCaption("orbitClip3 Scheduler");
    resize(136, 67);
    tmTick->setObjectName("tmTick");
    // Off until the end of the constructor; on the early return below it stays off, so no tick
    // meets an unopened database.
    tmTick->SetEnabled(false);
    tmTick->SetInterval(kTickMilliseconds);
    tmTick->OnTimer = Bind(this, &TMainForm::tmTickTimer);
    pmMenu->setObjectName("pmMenu");
    X1->setObjectName("X1");
    QObject::connect(X1, &QAction::triggered, this, Bind(this, [this] { X1Click(); }));

    if (!EnsureSettingsFolder()) {
        // It has told the user; the program ends once its loop runs.
        QTimer::singleShot(0, this, Bind(this, [this] { Close(); }));
        return;
    }
    trayIcon_->OnDblClick = Bind(this, &TMainForm::TrayIconDblClick);
    trayIcon_->SetPopupMenu(pmMenu);
    trayIcon_->SetIcon(QApplication::windowIcon());

    // The file names are appended without a separator, so the folder text has to end with one.
    const std::wstring folder = GetSettingsFolder().Text();
    const TWriteErrorHandler showError = [](const Exception& e) { Application->ShowException(e); };
    scheduleDB_.SetWriteErrorHandler(showError);
    liveScheduleDB_.SetWriteErrorHandler(showError);
    scheduleDB_.Open(folder + L"Schedules.db");
    liveScheduleDB_.Open(folder + L"LiveSchedules.db");
    tmTick->SetEnabled(true);
}

TMainForm::~TMainForm() = default;

void TMainForm::tmTickTimer(QObject*) {
    // A tick reads what the last one wrote: a schedule it moved on is not due again.
    scheduleDB_.AfterWrites(Bind(this, [this] {
        // False means that no schedule was moved on, so the main program has nothing to reload.
        if (!tick_.Run()) return;
        // Asked for after Run, so it waits for the rows Run has just updated. A notice sent at
        // once could make the main program reload the old ones.
        scheduleDB_.AfterWrites(Bind(this, [this] { mainProgram_.PostScheduleUpdated(); }));
    }));
}

void TMainForm::WaitForWrites() {
    scheduleDB_.WaitForWrites();
    liveScheduleDB_.WaitForWrites();
}

void TMainForm::X1Click() { Close(); }

void TMainForm::TrayIconDblClick(TUnicodeTrayIcon*, int, unsigned, int, int) { mainProgram_.OpenReservationForm(); }

void TMainForm::FormCloseQuery(bool& canClose) { canClose = true; }

}  // namespace scheduler
