#pragma once

#include <memory>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "platform/gui/Form.h"
#include "platform/gui/Timer.h"
#include "scheduler/MainProgramClient.h"
#include "scheduler/SchedulerTick.h"
#include "scheduler/UnicodeTrayIcon.h"

class QAction;
class QMenu;

namespace scheduler {

// The Scheduler's form: never shown, it holds the two databases, the notification-area icon with
// its menu, and the 30-second tick. (The main program's main window is another class of the
// same name.)
class TMainForm : public TForm {
public:
    // Puts the icon into the notification area, makes sure the settings folder exists (when it
    // cannot, the form closes as soon as the loop runs, which ends the program) and opens
    // "Schedules.db" and "LiveSchedules.db" there; a database that cannot be opened raises its
    // error. The first tick comes 30 seconds after that.
    explicit TMainForm(QWidget* owner);
    ~TMainForm() override;

    TTimer* tmTick;
    QMenu* pmMenu;
    QAction* X1;

    // A tick waits for the writes of the last one, and asks the main program to reload its list
    // once its own writes have run.
    void tmTickTimer(QObject* Sender);
    void X1Click();
    void TrayIconDblClick(TUnicodeTrayIcon* Sender, int Button, unsigned Shift, int X, int Y);
    // Returns once the databases' writes made so far have run.
    void WaitForWrites();

protected:
    void FormCloseQuery(bool& canClose) override;

private:
    TScheduleDB scheduleDB_;
    TLiveScheduleDB liveScheduleDB_;
    std::unique_ptr<TUnicodeTrayIcon> trayIcon_;
    TMainProgramClient mainProgram_;
    TSchedulerTick tick_;
};

extern TMainForm* MainForm;

}  // namespace scheduler
