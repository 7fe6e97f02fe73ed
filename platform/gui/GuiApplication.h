#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "platform/vcl/Application.h"

class TCustomForm;
class QWidget;

// The application object of a GUI program. It owns the forms made with CreateForm for the whole
// run, runs the event loop (which needs a QApplication, platform/gui/QtApplication.h) and ends
// them in reverse order. While it exists it is `Application`.
class TGuiApplication : public TApplication {
public:
    TGuiApplication();
    // Shuts down when Run has not.
    ~TGuiApplication();
    TGuiApplication(const TGuiApplication&) = delete;
    TGuiApplication& operator=(const TGuiApplication&) = delete;

    // The object while one exists, else nullptr.
    static TGuiApplication* Instance();

    // Creates a form without owner (`new T(nullptr)`), keeps it and stores it in `global`, which
    // is nulled when the form goes. The first form made is the main form.
    template <class T>
    void CreateForm(T*& global) {
        T* form = new T(nullptr);
        Adopt(form, [&global, form] {
            if (global == form) global = nullptr;
        });
        global = form;
    }

    TCustomForm* MainForm() const;

    // Whether Run shows the main form as the loop starts.
    bool ShowMainForm = true;

    // Runs the event loop until Terminate (closing the main form terminates), then Shutdown.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles the events waiting now.
    void ProcessMessages();

    // From here on workers' Synchronize returns at once (platform/thread/MainThread.h).
    void BeginShutdown();
    // Runs in Shutdown once BeginShutdown has, before the threads are waited for: ends what a
    // thread may wait on that cancelling it does not end.
    std::function<void()> OnShutdown;
    // BeginShutdown, then OnShutdown; the self-freeing threads are cancelled and waited for
    // (platform/thread/Thread.h); then every form's life ends, each is taken out of its parent (a
    // form docked into another is deleted once, by the application) and deleted, the last made
    // first, and its global nulled. Only once.
    void Shutdown();

private:
    struct OwnedForm {
        TCustomForm* form;
        QPointer<QWidget> widget;
        std::function<void()> clearGlobal;
    };

    void Adopt(TCustomForm* form, std::function<void()> clearGlobal);

    std::vector<OwnedForm> forms_;
    bool terminated_ = false;
    bool shutDown_ = false;
    TApplication* previous_;
};
