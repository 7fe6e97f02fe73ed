/*
 * Checks that the type number of a file system is mapped to the name of its network file system,
 * or to an empty string for a local one. FileSystemTypeScope replaces the source of that number
 * with a function of the test and resets it when it is destroyed. The checks outside such a scope
 * ask the running system.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs/NetworkFileSystem.h"

namespace {

// Answers statfs's type for every folder while it lives.
class FileSystemTypeScope {
public:
    explicit FileSystemTypeScope(platform::FileSystemTypeSource source) {
        platform::SetFileSystemTypeSourceForTesting(std::move(source));
    }
    ~FileSystemTypeScope() { platform::SetFileSystemTypeSourceForTesting({}); }
    // The destructor of a copy would reset the source while the first scope is still in use.
    FileSystemTypeScope(const FileSystemTypeScope&) = delete;
    FileSystemTypeScope& operator=(const FileSystemTypeScope&) = delete;
};

TEST(NetworkFileSystemTest, EachSharedFileSystemTypeIsNamedAndLocalOnesAreNot) {
    struct Case {
        long type;
        std::string kind;
    };
    // The cast turns 0xFF534D42 into -11317950. Widened to a 64-bit long, this has its upper 32
    // bits set, so comparing all 64 bits would miss the cifs entry.
    const std::vector<Case> cases = {
        {0x6969, "NFS"},
        {0x517B, "SMB/CIFS"},      // smbfs
        {0xFF534D42, "SMB/CIFS"},  // cifs
        {0xFE534D42, "SMB/CIFS"},  // smb3
        // A 32-bit f_type holds the same magic as a negative number.
        {static_cast<int>(0xFF534D42u), "SMB/CIFS"},
        {0x5346414F, "AFS"},
        {0x6B414653, "AFS"},
        {0x73757245, "Coda"},
        {0x00C36400, "Ceph"},
        {0x01021997, "9P"},
        {0x564C, "NCP"},
        {0x0BD00BD0, "Lustre"},
        {0x47504653, "GPFS"},
        {0x01161970, "GFS2"},
        {0x7461636F, "OCFS2"},
        {0xEF53, ""},      // ext2/3/4
        {0x01021994, ""},  // tmpfs
        {0x9123683E, ""},  // btrfs
        {0x58465342, ""},  // xfs
        {0x794C7630, ""},  // overlayfs
        {0x9FA0, ""},      // proc
        {0x65735546, ""},  // FUSE, whatever serves it
        {0x4D44, ""},      // vfat
        {0x2011BAB0, ""},  // exfat
        {0, ""},
    };
    for (const Case& c : cases) {
        // Declared before the scope, because the function installed there refers to it and must
        // not outlive it.
        std::vector<std::string> asked;
        const FileSystemTypeScope scope([&](const std::string& folder) {
            asked.push_back(folder);
            return std::optional<long>(c.type);
        });
        EXPECT_EQ(platform::NetworkFileSystemOf("/srv/share"), c.kind) << std::hex << c.type;
        // The source is asked once, with the path unchanged.
        EXPECT_EQ(asked, std::vector<std::string>{"/srv/share"});
    }
}

TEST(NetworkFileSystemTest, AFileSystemThatCannotBeAskedCountsAsLocal) {
    {
        // No value stands for a query that failed.
        const FileSystemTypeScope scope([](const std::string&) { return std::optional<long>(); });
        EXPECT_EQ(platform::NetworkFileSystemOf("/srv/share"), "");
    }
    // The kernel's own: /proc is always local.
    EXPECT_EQ(platform::NetworkFileSystemOf("/proc"), "");
    EXPECT_EQ(platform::NetworkFileSystemOf("/no/such/folder"), "");
    // The length of 8 keeps the null character and the "/x" after it, where a plain literal would
    // end at "/proc".
    EXPECT_EQ(platform::NetworkFileSystemOf(std::string("/proc\0/x", 8)), "");
}

}  // namespace
