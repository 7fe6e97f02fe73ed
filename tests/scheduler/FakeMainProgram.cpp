// Stands in for the main program that the Scheduler starts. In its current folder it writes
// "started" (its arguments, one a line, then "folder <current folder>" and "pid <pid>"), then
// serves the main window, appending each copy-data request to "requests" as "<kind> <hex bytes>",
// and holds the ready mutex. It ends after a minute, should nobody end it before.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/MutexNames.h"
#include "platform/ipc/NamedMutex.h"
#include "tests/support/FakeMainWindow.h"

int main(int argc, char** argv) {
    {
        std::ofstream started("started.tmp");
        for (int i = 1; i < argc; ++i) started << argv[i] << "\n";
        started << "folder " << std::filesystem::current_path().string() << "\n"
                << "pid " << getpid() << "\n";
    }
    std::filesystem::rename("started.tmp", "started");

    FakeMainWindow window([](const platform::WindowMessage& message) {
        std::ofstream requests("requests", std::ios::app);
        requests << message.kind << " ";
        for (const unsigned char byte : message.data) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            requests << hex;
        }
        requests << "\n";
        return 1;
    });
    const auto ready = platform::NamedMutex::Create(mutexnames::kReady);
    if (!window.Listening() || !ready) return 1;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
