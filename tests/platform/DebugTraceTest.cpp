/*
 * Checks a trace writer that an environment variable switches on and off. Each test sets the
 * variable, traces, clears it and traces once more before it looks at the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/debug/DebugTrace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(DebugTraceTest, LinesGoToTheNamedFileOnlyWhileItIsNamed) {
    const ScratchFolder folder;
    const std::string path = folder / "trace.log";
    platform::DebugTrace("before");
    setenv(platform::kTraceFileVariable, path.c_str(), 1);
    platform::DebugTrace("first");
    // This text brings its own newline while "first" has none, and the file shows one after each,
    // so a newline is added only where it is lacking.
    platform::DebugTrace(L"日本\n");
    unsetenv(platform::kTraceFileVariable);
    platform::DebugTrace("after");

    EXPECT_EQ(ReadTextFile(path), "first\n日本\n");
}

TEST(DebugTraceTest, TheTraceFileIsPrivateAndNeverALinksTarget) {
    ScratchFolder scratch;
    const std::string path = scratch / "trace.log";
    {
        ScopedEnv trace(platform::kTraceFileVariable, path);
        platform::DebugTrace("line");
    }
    platform::DebugTrace("closes the file");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits, and 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string victim = scratch / "victim", planted = scratch / "planted.log";
    WriteTextFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    {
        ScopedEnv trace(platform::kTraceFileVariable, planted);
        platform::DebugTrace("line");
    }
    platform::DebugTrace("closes the file");
    EXPECT_EQ(ReadTextFile(victim), "precious");
}

}  // namespace
