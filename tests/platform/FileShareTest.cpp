/*
 * Checks files opened with share modes, where an open states what it wants to do and what it lets
 * others do meanwhile. The holders are File objects in this process and probe programs in others,
 * and a conflict must be refused in both settings. Further tests cover where the shares are kept
 * when the runtime folder is unusable, and that a refused or failed open neither empties, creates
 * nor leaves behind a file.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/fs/File.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;

namespace {

// Access and share are separate sets of bits, handed over as separate arguments; the short names
// keep the tables below readable.
constexpr unsigned R = kReadAccess, W = kWriteAccess, RW = kReadAccess | kWriteAccess;
constexpr unsigned SR = kShareRead, SW = kShareWrite, SRW = kShareRead | kShareWrite, S0 = kShareNone;

// Never creates a file. The share lasts as long as the returned File, so a temporary inside an
// expectation gives it up at the end of that statement.
File OpenExisting(const std::string& path, unsigned access, unsigned share) {
    return File::Open(path, access, share, FileDisposition::OpenExisting);
}

// A folder that cannot be opened counts as holding none, and names that begin with a dot are left
// out, among them the folder's own two entries.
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
    // An open passes only if its access lies within what the first shares and the first's access
    // lies within what it shares itself. In W, SW then R, SRW the second would allow the writing,
    // but the first does not share reading, so it is refused.
    const struct {
        unsigned access1, share1, access2, share2;
        bool allowed;
    } cases[] = {
        {R, SR, R, SR, true},    // both read and let others read
        {R, SR, W, SRW, false},  // the first does not let others write
        {R, SRW, R, S0, false},  // the second forbids the reading the first does
        {R, SRW, W, SRW, true},  {W, SW, W, SW, true}, {W, SW, R, SRW, false},
        {R, SRW, RW, SR, true},   // the second forbids only writing, which the first does not do
        {RW, S0, R, SRW, false},  // exclusive
        {R, SR, RW, SR, false},
    };
    for (const auto& c : cases) {
        // Both files close at the end of each round, the second one first, so no case sees a share
        // left by the one before.
        const File first = OpenExisting(path, c.access1, c.share1);
        ASSERT_TRUE(first.IsOpen());
        // Cleared so that an EBUSY found afterwards comes from the second open.
        errno = 0;
        const File second = OpenExisting(path, c.access2, c.share2);
        EXPECT_EQ(second.IsOpen(), c.allowed)
            << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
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
        // The probe gets the access and share bits as decimal text and reports on its output how
        // its open went.
        auto holder =
            ChildProcess::Start({CHILD_PROBE, "hold", path, std::to_string(R), std::to_string(SR)}, "", error);
        ASSERT_TRUE(holder) << error;
        // Waiting for this line ensures the probe holds its share before this process tries the
        // file.
        ASSERT_EQ(ReadFirstLine(*holder), "opened");
        EXPECT_TRUE(OpenExisting(path, R, SRW).IsOpen());
        EXPECT_FALSE(OpenExisting(path, W, SRW).IsOpen());
    }  // the holder is killed here
    EXPECT_TRUE(OpenExisting(path, W, SRW).IsOpen()) << "a dead holder's share is gone";

    // Now the roles are swapped: this process holds the file alone, and the probe is the one to be
    // turned away although it shares everything.
    const File exclusive = OpenExisting(path, RW, S0);
    auto refused = ChildProcess::Start({CHILD_PROBE, "hold", path, std::to_string(R), std::to_string(SRW)}, "", error);
    ASSERT_TRUE(refused);
    EXPECT_EQ(ReadFirstLine(*refused), "refused");
}

TEST(FileShareTest, DispositionsAndRefusals) {
    ScratchFolder scratch;
    const std::string path = scratch / "log.txt";
    EXPECT_FALSE(OpenExisting(path, R, SRW).IsOpen());
    // The temporary closes here, so the CreateNew below fails because the file exists and not
    // because somebody holds it.
    EXPECT_TRUE(File::Open(path, RW, S0, FileDisposition::OpenAlways).IsOpen()) << "creates a missing file";
    EXPECT_FALSE(File::Open(path, RW, S0, FileDisposition::CreateNew).IsOpen());

    WriteTextFile(path, "0123456789");
    {
        const File reader = OpenExisting(path, R, SR);
        // CreateAlways empties a file, so the share has to be checked before anything is cut off.
        EXPECT_FALSE(File::Open(path, W, SRW, FileDisposition::CreateAlways).IsOpen());
        EXPECT_EQ(ReadTextFile(path), "0123456789") << "a file in use is not emptied";
    }
    EXPECT_TRUE(File::Open(path, W, SRW, FileDisposition::CreateAlways).IsOpen());
    EXPECT_EQ(ReadTextFile(path), "");

    errno = 0;
    // The system itself lets a folder be opened for reading, so this refusal has to be made on
    // purpose.
    EXPECT_FALSE(OpenExisting(scratch.path(), R, SRW).IsOpen());
    EXPECT_EQ(errno, EISDIR);
}

TEST(FileShareTest, WithoutAUsableRuntimeFolderTheSharesMoveToTheTempParent) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "file", "a file where the runtime folder should be");
    const std::string path = scratch / "video.flv";
    WriteTextFile(path, "data");
    // Two ways to be unusable: a path that does not exist and one that is no folder.
    for (const std::string& runtime : {scratch / "missing", scratch / "file"}) {
        ScopedEnv unusable("XDG_RUNTIME_DIR", runtime);
        const File reader = OpenExisting(path, R, SR);
        ASSERT_TRUE(reader.IsOpen()) << runtime;
        EXPECT_TRUE(OpenExisting(path, R, SR).IsOpen());
        errno = 0;
        EXPECT_FALSE(OpenExisting(path, W, SRW).IsOpen()) << "the share still holds";
        EXPECT_EQ(errno, EBUSY);

        int error = 0;
        // Started while the variable is still changed, so the probe meets the same unusable folder
        // and must arrive at the same place for its shares.
        auto other =
            ChildProcess::Start({CHILD_PROBE, "hold", path, std::to_string(W), std::to_string(SRW)}, "", error);
        ASSERT_TRUE(other) << error;
        EXPECT_EQ(ReadFirstLine(*other), "refused") << "another program of the user falls back alike";
    }
}

TEST(FileShareTest, AnOpenThatFailsAfterCreatingRemovesTheFileItCreated) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "blocked", "");
    const std::string existing = scratch / "existing.txt";
    WriteTextFile(existing, "kept");
    // No runtime folder and no temp parent: the share cannot be taken once the file is made.
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch / "missing");
    // This path is a plain file, so no folder can be made beneath it.
    ScopedEnv temp("TMPDIR", scratch / "blocked");
    for (const auto disposition :
         {FileDisposition::CreateNew, FileDisposition::CreateAlways, FileDisposition::OpenAlways}) {
        // Each round uses the same name, which CreateNew could not open if an earlier run had left
        // the file.
        const std::string path = scratch / "new.txt";
        errno = 0;
        EXPECT_FALSE(File::Open(path, RW, S0, disposition).IsOpen());
        // ENOLCK says that the share could not be recorded, unlike the EBUSY of a share that
        // conflicts.
        EXPECT_EQ(errno, ENOLCK);
        struct stat st {};
        EXPECT_NE(lstat(path.c_str(), &st), 0) << static_cast<int>(disposition) << ": the new file is gone";
    }
    // The share fails here as well, but the file was there before. It must not be removed, nor
    // emptied by CreateAlways before the share is settled.
    EXPECT_FALSE(File::Open(existing, RW, S0, FileDisposition::OpenAlways).IsOpen());
    EXPECT_FALSE(File::Open(existing, RW, S0, FileDisposition::CreateAlways).IsOpen());
    EXPECT_EQ(ReadTextFile(existing), "kept") << "a file the open did not create stays, and whole";
}

TEST(FileShareTest, CreatingOrEmptyingOpensNeverFollowALinkInThePlaceOfTheFile) {
    ScratchFolder scratch;
    const std::string victim = scratch / "victim.txt";
    WriteTextFile(victim, "precious");
    // One link leads to a real file, which an open that empties would destroy; the other leads to
    // a name that does not exist, which an open that creates would bring into being.
    const std::string link = scratch / "planted.txt", dangling = scratch / "dangling.txt";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((scratch / "made-elsewhere.txt").c_str(), dangling.c_str()), 0);
    for (const auto disposition : {FileDisposition::CreateNew, FileDisposition::CreateAlways,
                                   FileDisposition::OpenAlways, FileDisposition::TruncateExisting}) {
        EXPECT_FALSE(File::Open(link, W, SRW, disposition).IsOpen()) << static_cast<int>(disposition);
        EXPECT_FALSE(File::Open(dangling, W, SRW, disposition).IsOpen()) << static_cast<int>(disposition);
    }
    EXPECT_EQ(ReadTextFile(victim), "precious");
    struct stat st {};
    // The target of the dangling link must not have been created.
    EXPECT_NE(lstat((scratch / "made-elsewhere.txt").c_str(), &st), 0);
    EXPECT_TRUE(OpenExisting(link, R, SRW).IsOpen()) << "reading through a link still works";
}

}  // namespace
