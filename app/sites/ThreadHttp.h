#pragma once

#include <string>

#include "app/foundation/CPPThread.h"
#include "app/foundation/Http.h"

// One GET on a worker thread, so that a window can load a page without blocking its loop.
// The owner creates it (suspended), writes Url, sets OnTerminate and starts it; in OnTerminate it
// reads the status and the body from Http. A failed request is shown by TCPPThread in an error
// box; the end event then sees status 0.
class THttpThread : public TCPPThread {
public:
    THttpThread() : TCPPThread(true) {}

    std::string Url;  // written by the owner before the start
    THttp Http;       // read by the owner after the end

protected:
    void Run() override;
};
