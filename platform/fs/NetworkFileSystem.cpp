/*
 * Compares the type number that statfs reports for a folder with a fixed table and answers the
 * name of the matching network file system, or an empty string. Two overrides, guarded by one
 * mutex, come before that: a fixed answer ends the query at once, and a replacement source stands
 * in for statfs.
 */
#include "platform/fs/NetworkFileSystem.h"

#include <sys/statfs.h>
#include <mutex>

#include "platform/text/PathText.h"

namespace platform {
namespace {

// The f_type of statfs for the file systems whose files other hosts share.
struct NetworkKind {
    unsigned long magic;
    const char* name;
};

constexpr NetworkKind kNetworkKinds[] = {
    {0x6969, "NFS"},          {0x517B, "SMB/CIFS"},  // smbfs
    {0xFF534D42, "SMB/CIFS"},                        // cifs
    {0xFE534D42, "SMB/CIFS"},                        // smb3
    {0x5346414F, "AFS"},      {0x6B414653, "AFS"},    {0x73757245, "Coda"}, {0x00C36400, "Ceph"}, {0x01021997, "9P"},
    {0x564C, "NCP"},          {0x0BD00BD0, "Lustre"}, {0x47504653, "GPFS"}, {0x01161970, "GFS2"}, {0x7461636F, "OCFS2"},
};

struct TestSeams {
    std::mutex mutex;
    std::string kind;
    FileSystemTypeSource typeSource;
};

// Built on first use, so a setter may be called even while the statics of other source files are
// still being constructed.
TestSeams& Seams() {
    static TestSeams seams;
    return seams;
}

std::optional<long> FileSystemType(const std::string& folder) {
    FileSystemTypeSource source;
    {
        // Copied under the lock but called after its release, so a slow source holds up no other
        // thread and one that calls a setter does not deadlock.
        std::lock_guard lock(Seams().mutex);
        source = Seams().typeSource;
    }
    if (source) return source(folder);
    struct statfs info {};
    if (HoldsNul(folder) || statfs(folder.c_str(), &info) != 0) return std::nullopt;
    return info.f_type;
}

}  // namespace

void SetNetworkFileSystemForTesting(std::string kind) {
    std::lock_guard lock(Seams().mutex);
    Seams().kind = std::move(kind);
}

void SetFileSystemTypeSourceForTesting(FileSystemTypeSource source) {
    std::lock_guard lock(Seams().mutex);
    Seams().typeSource = std::move(source);
}

std::string NetworkFileSystemOf(const std::string& folder) {
    {
        std::lock_guard lock(Seams().mutex);
        if (!Seams().kind.empty()) return Seams().kind;
    }
    const std::optional<long> type = FileSystemType(folder);
    if (!type) return "";
    // f_type is signed on some architectures: compare its 32 bits.
    const auto magic = static_cast<unsigned long>(static_cast<unsigned int>(*type));
    for (const NetworkKind& kind : kNetworkKinds) {
        if (kind.magic == magic) return kind.name;
    }
    return "";
}

}  // namespace platform
