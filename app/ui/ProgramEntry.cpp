/*
 * Takes the program from its application object to the exit code: the parser's hooks, the windows,
 * the main window's channel, the ready mutex and then the message loop. The order is a promise to
 * another process, since the mutex appears only after the channel is served. An exception from the
 * windows' making onwards ends in one of the handlers, and the exit code is 0 all the same.
 */
#include "app/ui/ProgramEntry.h"

#include <exception>
#include <string>

#include "app/ui/FormMain.h"
#include "app/ui/FormSplash.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramHtmlParsing.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/browser/FormBrowserLink.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/devices/FormMovieManager.h"
#include "common/MutexNames.h"
#include "common/WindowMessageNames.h"
#include "platform/debug/DebugTrace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/QtTranslations.h"
#include "platform/ipc/NamedMutex.h"

void CreateProgramWindows(TGuiApplication& application) {
    // The program speaks Japanese whatever the desktop's language, and so do Qt's own dialogs.
    platform::InstallQtTranslations("ja");
    // The main window's caption is the title: other programs find it by that.
    application.Title = windowmessages::kMainWindowCaption;
    // The windows below are made one after another, so while one is constructed those further down
    // do not exist yet.
    application.ShowMainForm = false;
    application.CreateForm(MainForm);
    application.CreateForm(ScheduleDownloadForm);
    application.CreateForm(MovieCollectorForm);
    application.CreateForm(BrowserLinkForm);
    application.CreateForm(IECacheViewerForm);
    application.CreateForm(TranscodingForm);
    application.CreateForm(BrowserForm);
    application.CreateForm(MovieManagerForm);
    application.CreateForm(SplashForm);
}

int RunMainProgram() {
    // Declared outside the try block, so that it is still alive when a handler shows an exception
    // through it.
    TGuiApplication application;
    ConnectHtmlParsing(application);
    try {
        CreateProgramWindows(application);
        MainForm->ServeWindowChannel();
        // The Scheduler waits for this before it sends its requests.
        auto ready = platform::NamedMutex::Create(mutexnames::kReady);
        // The mutex lives as long as `ready`, which is until the try block is left, so it spans
        // the whole message loop. Failing to make it does not stop the program.
        if (!ready)
            platform::DebugTrace(
                "the ready mutex cannot be created: a Scheduler that started the program waits in vain");
        application.Run();
    } catch (const Exception& e) {
        application.ShowException(e);
    } catch (const std::exception& e) {
        platform::DebugTrace(std::string("the program ended by an exception: ") + e.what());
    } catch (...) {
        platform::DebugTrace("the program ended by an exception");
    }
    return 0;
}
