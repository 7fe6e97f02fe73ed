#pragma once

#include "app/foundation/Http.h"
#include "platform/text/AnsiString.h"
#include "platform/thread/Thread.h"

class QWidget;

// Asks our web server once for the newest version of the program and, when it is newer than the
// running one, shows TUpdateAvailableForm on the main thread while the thread waits. Every failure
// is silent: no network, an error status, a body that is no newer version.
class TUpdateCheckThread : public TThread {
public:
    // Created suspended; the main window (`owner`) is not used further.
    explicit TUpdateCheckThread(QWidget* owner);

    // The newest version, once it is known to be newer; empty before.
    AnsiString NewestVersion;

    // Whether the dot-separated numbers of `newest` are above the program's file version, compared
    // part by part from the left (empty parts dropped, a part that is no decimal number counts 0);
    // a version that runs out first decides nothing, so equal and longer versions are not newer.
    static bool IsNewerVersion(const AnsiString& newest);

    // Ends the request and the thread as soon as they notice; callable from any thread.
    void Cancel() override;

protected:
    void Execute() override;

private:
    // On the main thread.
    void ShowUpdateAvailable();

    THttp http_;
};
