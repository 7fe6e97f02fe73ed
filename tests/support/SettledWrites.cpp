#include "tests/support/SettledWrites.h"

#include <QCoreApplication>

#include "app/schedule/SqliteWriter.h"
#include "platform/thread/MainThread.h"

void SettleWrites() {
    if (!platform::IsMainThread()) return TSqliteWriter::WaitForEveryWriter();
    // Quiet twice in a row: a Qt event may have posted a call, and a call a Qt event.
    for (int quiet = 0; quiet < 2;) {
        TSqliteWriter::WaitForEveryWriter();
        bool ran = false;
        while (platform::CheckSynchronize()) ran = true;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        quiet = ran ? 0 : quiet + 1;
    }
}
