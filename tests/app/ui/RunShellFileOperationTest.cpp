/*
 * Checks that the shell operation run for a window lets the caller's event loop go on during a
 * copy, and that its answers are the ones ShellFileOperationW gives. Real files in a scratch
 * folder are copied, and the tests look at the return code and at what lies on disk afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>

#include "app/foundation/FileUtilsW.h"
#include "app/ui/RunShellFileOperation.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::wstring Wide(const std::string& text) { return platform::Utf8ToWide(text); }

TEST(RunShellFileOperationTest, TimersRunWhileALargeFileIsCopied) {
    ScratchFolder scratch;
    const std::string big = scratch / "big.flv";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Gives the file its length without writing data, so it is made at once, while the copy has
    // 128 << 20 = 134217728 bytes to go through, time for a 10 ms timer to fire.
    ASSERT_EQ(ftruncate(fd, 128LL << 20), 0);
    close(fd);
    std::filesystem::create_directory(scratch / "stick");

    TTimer timer;
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    EXPECT_EQ(RunShellFileOperation(nullptr, Wide(big), Wide(scratch / "stick/"), FO_COPY, FOF_NOCONFIRMATION), 0);
    EXPECT_GT(ticks, 0) << "the caller's loop ran during the copy";
    EXPECT_EQ(std::filesystem::file_size(scratch / "stick/big.flv"), 128ULL << 20);
}

TEST(RunShellFileOperationTest, AnswersWhatTheShellOperationAnswers) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "a.mp4", "new");
    WriteTextFile(scratch / "b.mp4", "taken");
    const std::vector<std::wstring> sources{Wide(scratch / "a.mp4")};
    EXPECT_EQ(RunShellFileOperation(nullptr, sources, Wide(scratch / "b.mp4"), FO_COPY, 0), platform::DE_OPCANCELLED);
    EXPECT_EQ(ShellFileOperationW(nullptr, sources, Wide(scratch / "b.mp4"), FO_COPY, 0), platform::DE_OPCANCELLED);
    EXPECT_EQ(ReadTextFile(scratch / "b.mp4"), "taken");
    EXPECT_EQ(RunShellFileOperation(nullptr, std::vector<std::wstring>{}, L"", FO_DELETE, 0), 0);
    // No fixed code is expected for a missing source: the two functions must only agree.
    EXPECT_EQ(RunShellFileOperation(nullptr, Wide(scratch / "missing.mp4"), Wide(scratch / "c.mp4"), FO_COPY, 0),
              ShellFileOperationW(nullptr, Wide(scratch / "missing.mp4"), Wide(scratch / "c.mp4"), FO_COPY, 0));
    EXPECT_FALSE(std::filesystem::exists(scratch / "c.mp4"));
}

}  // namespace
