// The child the process and share-mode tests start; argv[1] says what it does.
//   args ARG...            prints each argument on a line of its own
//   outerr                 writes "out1", "err2", "out3" to stdout, stderr, stdout in turn
//   stdin                  prints "eof" when its input ends at once, else "data"
//   fds                    prints the descriptors above 2 it holds
//   cwd                    prints its current folder
//   folder                 prints the program folder
//   exit N                 ends with exit code N
//   signals                prints the signals it starts with blocked or ignored ("signals:" and
//                          their numbers)
//   sleep                  waits until it is killed
//   hold PATH ACCESS SHARE opens PATH (access and share bits of platform/fs/ShareMode.h), prints
//                          "opened" or "refused", then waits until it is killed
//   setting KEY NAME       prints the text NAME of KEY in the settings store, or "missing"
//   write-setting KEY NAME VALUE HOW
//                          writes the text to the settings store and is killed (SIGKILL) at once:
//                          HOW "alone" after the write, "open" with its key still open, "committed"
//                          in a batch after its commit, "batched" in a batch before its end
//   hold-setting-flush KEY NAME VALUE
//                          writes the text to the settings store with the flush of the pending file
//                          held, as on a disk that takes its time, prints "flushing" once the flush
//                          waits, and waits there until it is killed
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs/File.h"
#include "platform/process/ProgramPath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryFlusher.h"
#include "platform/registry/RegistryStore.h"
#include "tests/support/FileFlushLog.h"

namespace {

void Say(const std::string& line, int fd = STDOUT_FILENO) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) std::exit(3);
}

[[noreturn]] void WaitToBeKilled() {
    for (;;) pause();
}

// Writes a setting as `how` says and is killed with nothing more done: no flush of its own, no end.
bool WriteSettingAndDie(const char* key, const char* name, const char* value, const std::string& how) {
    const auto write = [&] {
        TRegistry reg;
        if (reg.OpenKey(key, true)) reg.WriteString(name, value);
        if (how == "open") raise(SIGKILL);
    };
    if (how == "alone" || how == "open") {
        write();
    } else if (how == "committed" || how == "batched") {
        platform::registry::RegistryBatch together;
        write();
        if (how == "committed") together.Commit();
        raise(SIGKILL);
    } else {
        return false;
    }
    raise(SIGKILL);
    return true;
}

// How long a held flush is waited for; a test waits for the child's word a little longer.
constexpr int kFlushWaitSeconds = 30;

// Writes a setting whose flush never ends: the program is killed, or ends, with its write pending.
bool WriteSettingWithFlushHeld(const char* key, const char* name, const char* value) {
    FileFlushLog::Gate slowDisk(platform::registry::PendingFile(platform::registry::StoreFile()));
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return false;
    reg.WriteString(name, value);
    if (!slowDisk.WaitUntilHolding(1, kFlushWaitSeconds)) return false;
    Say("flushing");
    WaitToBeKilled();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) Say(argv[i]);
    } else if (mode == "outerr") {
        Say("out1");
        Say("err2", STDERR_FILENO);
        Say("out3");
    } else if (mode == "stdin") {
        char c;
        Say(read(STDIN_FILENO, &c, 1) == 0 ? "eof" : "data");
    } else if (mode == "fds") {
        DIR* dir = opendir("/proc/self/fd");
        std::string held;
        while (const dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != dirfd(dir)) held += std::to_string(fd) + " ";
        }
        closedir(dir);
        Say("fds:" + held);
    } else if (mode == "cwd") {
        char buffer[4096];
        Say(getcwd(buffer, sizeof buffer) ? buffer : "?");
    } else if (mode == "folder") {
        Say(platform::ProgramFolder());
    } else if (mode == "exit" && argc == 3) {
        return std::atoi(argv[2]);
    } else if (mode == "signals") {
        sigset_t blocked;
        sigprocmask(SIG_SETMASK, nullptr, &blocked);
        std::string held;
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction present {};
            const bool ignored = sigaction(signal, nullptr, &present) == 0 && present.sa_handler == SIG_IGN;
            if (sigismember(&blocked, signal) == 1 || ignored) held += std::to_string(signal) + " ";
        }
        Say("signals:" + held);
    } else if (mode == "sleep") {
        WaitToBeKilled();
    } else if (mode == "hold" && argc == 5) {
        const platform::File file =
            platform::File::Open(argv[2], static_cast<unsigned>(std::atoi(argv[3])),
                                 static_cast<unsigned>(std::atoi(argv[4])), platform::FileDisposition::OpenExisting);
        Say(file.IsOpen() ? "opened" : "refused");
        WaitToBeKilled();
    } else if (mode == "setting" && argc == 4) {
        TRegistry reg;
        const bool found = reg.OpenKeyReadOnly(argv[2]) && reg.ValueExists(argv[3]);
        Say(found ? std::string(reg.ReadString(argv[3])) : "missing");
    } else if (mode == "write-setting" && argc == 6) {
        return WriteSettingAndDie(argv[2], argv[3], argv[4], argv[5]) ? 0 : 2;
    } else if (mode == "hold-setting-flush" && argc == 5) {
        return WriteSettingWithFlushHeld(argv[2], argv[3], argv[4]) ? 0 : 2;
    } else {
        return 2;
    }
    return 0;
}
