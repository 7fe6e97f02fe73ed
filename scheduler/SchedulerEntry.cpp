/*
 * Runs the hidden-form application; the application object is built outside the try block, so both
 * handlers can still use it to show an error.
 */
#include "scheduler/SchedulerEntry.h"

#include "platform/gui/GuiApplication.h"
#include "scheduler/MainForm.h"

int RunScheduler() {
    TGuiApplication application;
    try {
        application.Title = "orbitClip3 スケジューラー";
        application.ShowMainForm = false;
        application.CreateForm(scheduler::MainForm);
        application.Run();
    } catch (const Exception& e) {
        application.ShowException(e);
    } catch (...) {
        application.ShowException(Exception(""));
    }
    return 0;
}
