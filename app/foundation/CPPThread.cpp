/*
 * Runs a worker's body and passes an escaping Exception to Application.
 */
#include "app/foundation/CPPThread.h"

#include "platform/vcl/Application.h"

void TCPPThread::Execute() {
    try {
        Run();
    } catch (const Exception& e) {
        Synchronize([&e] { Application->ShowException(e); });
    }
}
