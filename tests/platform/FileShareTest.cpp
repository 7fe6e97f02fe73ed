#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/fs/File.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;

namespace {

constexpr unsigned R = kReadAccess, W = kWriteAccess, RW = kReadAccess | kWriteAccess;
constexpr unsigned SR = kShareRead, SW = kShareWrite, SRW = kShareRead | kShareWrite, S0 = kShareNone;

File OpenExisting(const std::string& path, unsigned access, unsigned share) {
    return File::Open(path, access, share, FileDisposition::OpenExisting);
}

int SideFileCount() {
    DIR* dir = opendir((*UserRuntimeFolder() + "/shares").c_str());
    if (!dir) return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

TEST(FileShareTest, SecondOpenFollowsBothShareModes) {
    ScratchFolder scratch;
    const std::string path = scratch / "video.flv";
    WriteTextFile(path, "0123456789");
    const struct {
        unsigned access1, share1, access2, share2;
        bool allowed;
    } cases[] = {
        {R, SR, R, SR, true},     // both read and let others read
        {R, SR, W, SRW, false},   // the first does not let others write
        {R, SRW, R, S0, false},   // the second forbids the reading the first does
        {R, SRW, W, SRW, true},
        {W, SW, W, SW, true},
        {W, SW, R, SRW, false},
        {R, SRW, RW, SR, true},   // the second forbids only writing, which the first does not do
        {RW, S0, R, SRW, false},  // exclusive
        {R, SR, RW, SR, false},
    };
    for (const auto& c : cases) {
        const File first = OpenExisting(path, c.access1, c.share1);
        ASSERT_TRUE(first.IsOpen());
        errno = 0;
        const File second = OpenExisting(path, c.access2, c.share2);
        EXPECT_EQ(second.IsOpen(), c.allowed) << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (!c.allowed) {
            EXPECT_EQ(errno, EBUSY);
        }
    }
    EXPECT_EQ(SideFileCount(), 0) << "the last holder removes the side file";
}

TEST(FileShareTest, ShareModesHoldBetweenProcesses) {
    ScratchFolder scratch;
    const std::string path = scratch / "video.flv";
    WriteTextFile(path, "data");
    int error = 0;
    {
        auto holder = ChildProcess::Start({CHILD_PROBE, "hold", path, std::to_string(R), std::to_string(SR)}, "", error);
        ASSERT_TRUE(holder) << error;
        ASSERT_EQ(ReadFirstLine(*holder), "opened");
        EXPECT_TRUE(OpenExisting(path, R, SRW).IsOpen());
        EXPECT_FALSE(OpenExisting(path, W, SRW).IsOpen());
    }  // the holder is killed here
    EXPECT_TRUE(OpenExisting(path, W, SRW).IsOpen()) << "a dead holder's share is gone";

    const File exclusive = OpenExisting(path, RW, S0);
    auto refused = ChildProcess::Start({CHILD_PROBE, "hold", path, std::to_string(R), std::to_string(SRW)}, "", error);
    ASSERT_TRUE(refused);
    EXPECT_EQ(ReadFirstLine(*refused), "refused");
}

TEST(FileShareTest, DispositionsAndRefusals) {
    ScratchFolder scratch;
    const std::string path = scratch / "log.txt";
    EXPECT_FALSE(OpenExisting(path, R, SRW).IsOpen());
    EXPECT_TRUE(File::Open(path, RW, S0, FileDisposition::OpenAlways).IsOpen()) << "creates a missing file";
    EXPECT_FALSE(File::Open(path, RW, S0, FileDisposition::CreateNew).IsOpen());

    WriteTextFile(path, "0123456789");
    {
        const File reader = OpenExisting(path, R, SR);
        EXPECT_FALSE(File::Open(path, W, SRW, FileDisposition::CreateAlways).IsOpen());
        EXPECT_EQ(ReadTextFile(path), "0123456789") << "a file in use is not emptied";
    }
    EXPECT_TRUE(File::Open(path, W, SRW, FileDisposition::CreateAlways).IsOpen());
    EXPECT_EQ(ReadTextFile(path), "");

    errno = 0;
    EXPECT_FALSE(OpenExisting(scratch.path(), R, SRW).IsOpen());
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
