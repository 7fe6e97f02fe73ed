#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "platform/fs/RegularFile.h"
#include "tests/support/ScratchFolder.h"

namespace {

// What a user's folder may hold under a file's name: only a regular file, or a link to one, is
// opened; anything else is refused at once with its errno, a FIFO without waiting for a writer.
TEST(RegularFileTest, OpensRegularFilesAndLinksToThemAndRefusesTheRest) {
    const ScratchFolder scratch;
    WriteTextFile(scratch / "plain", "text");
    ASSERT_EQ(symlink((scratch / "plain").c_str(), (scratch / "link").c_str()), 0);
    ASSERT_EQ(mkdir((scratch / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (scratch / "zero").c_str()), 0);
    const struct {
        const char* name;
        int error;  // 0: opened
    } cases[] = {
        {"plain", 0}, {"link", 0}, {"folder", EISDIR}, {"fifo", EINVAL}, {"zero", EINVAL}, {"missing", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = platform::OpenRegularFileForReading(scratch / c.name);
        const int error = errno;
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(error, c.error);
            if (fd >= 0) close(fd);
            continue;
        }
        ASSERT_GE(fd, 0);
        // Read as any file is: a read waits for its bytes instead of failing with EAGAIN.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        char buffer[8] = {};
        EXPECT_EQ(read(fd, buffer, sizeof buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "text");
        close(fd);
    }
}

}  // namespace
