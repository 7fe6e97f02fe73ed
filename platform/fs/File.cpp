/*
 * Opens, reads, writes and closes files over POSIX descriptors while keeping the Windows rules of
 * disposition and sharing. An open first gets a descriptor, then checks what it names and takes
 * the share by device and inode, and only then empties the file. A failing step closes the object
 * again and leaves its cause in errno. Descriptor and share belong together: both move to a new
 * owner, and Close gives up both.
 */
#include "platform/fs/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/fs/RegularFile.h"
#include "platform/fs/WriteAll.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

// A request with neither access bit still opens for reading, as open needs one of the three modes.
int OpenFlags(unsigned access) {
    if ((access & kReadAccess) && (access & kWriteAccess)) return O_RDWR;
    return access & kWriteAccess ? O_WRONLY : O_RDONLY;
}

// Opens, creating the file where the disposition allows; `created` tells whether this call made
// it. Opens that create or empty never follow a link planted under the name.
int OpenOrCreate(const std::string& path, int flags, FileDisposition disposition, bool& created) {
    flags |= O_CLOEXEC;
    created = false;
    switch (disposition) {
    case FileDisposition::CreateNew: created = true; return open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    case FileDisposition::CreateAlways:
    case FileDisposition::OpenAlways:
        // O_EXCL tells creating from finding, which the caller must know before it empties or
        // removes the file. On EEXIST the second open takes the existing file; if that has gone by
        // then, ENOENT starts another round.
        for (;;) {
            int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0 || errno != EEXIST) {
                created = fd >= 0;
                return fd;
            }
            fd = open(path.c_str(), flags | O_NOFOLLOW);
            if (fd >= 0 || errno != ENOENT) return fd;  // else removed meanwhile: create it after all
        }
    // No O_TRUNC here: File::Open empties the file itself once it holds the share.
    case FileDisposition::TruncateExisting: return open(path.c_str(), flags | O_NOFOLLOW);
    case FileDisposition::OpenExisting: return open(path.c_str(), flags);
    }
    errno = EINVAL;
    return -1;
}

// Removes the file this call created, unless the name has meanwhile been given to another file.
void RemoveCreated(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    if (fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        unlink(path.c_str());
    }
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), share_(std::move(other.share_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        share_ = std::move(other.share_);
        other.fd_ = -1;
    }
    return *this;
}

File File::Open(const std::string& path, unsigned access, unsigned share, FileDisposition disposition) {
    File file;
    if (HoldsNul(path)) {
        errno = EINVAL;
        return file;
    }
    bool created = false;
    file.fd_ = OpenOrCreate(path, OpenFlags(access), disposition, created);
    if (file.fd_ < 0) return file;

    int error = 0;
    struct stat st {};
    if (fstat(file.fd_, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!file.share_.Acquire(FileId{st.st_dev, st.st_ino}, access, share)) error = errno;
    // Only a regular file has bytes to empty; a pipe or a device opens as it is. A file this call
    // made is empty already, and ext4 writes a file out at its close once it was truncated to
    // nothing, which held each small file's writer up.
    else if ((disposition == FileDisposition::CreateAlways || disposition == FileDisposition::TruncateExisting) &&
             !created && S_ISREG(st.st_mode) && ftruncate(file.fd_, 0) != 0) {
        error = errno;
    }
    // The created file is removed while its descriptor is still open, because RemoveCreated
    // compares the descriptor with the name. errno is set last, as the clean-up calls may
    // overwrite it.
    if (error != 0) {
        if (created) RemoveCreated(file.fd_, path);
        file.Close();
        errno = error;
    }
    return file;
}

File File::OpenRegularForReading(const std::string& path, unsigned share) {
    File file;
    file.fd_ = OpenRegularFileForReading(path);
    if (file.fd_ < 0) return file;
    struct stat st {};
    if (fstat(file.fd_, &st) != 0 || !file.share_.Acquire(FileId{st.st_dev, st.st_ino}, kReadAccess, share)) {
        const int error = errno;
        file.Close();
        errno = error;
    }
    return file;
}

std::int64_t File::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t n = read(fd_, buffer, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::int64_t File::Write(const void* buffer, std::size_t count) {
    const std::size_t done = WriteAll(fd_, buffer, count);
    // Bytes already written outweigh the error: a stop after 10 of 50 bytes returns 10, and only a
    // failure before the first byte gives -1.
    return done > 0 || count == 0 ? static_cast<std::int64_t>(done) : -1;
}

std::int64_t File::WritePieces(const FilePiece* pieces, std::size_t count) {
    // writev takes at most IOV_MAX pieces; WriteAllPieces comes back for the rest.
    std::vector<iovec> vector(std::min<std::size_t>(count, IOV_MAX));
    std::size_t total = 0;
    for (std::size_t i = 0; i < vector.size(); ++i) {
        vector[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
        total += pieces[i].size;
    }
    // Pieces without bytes end here, so a zero from writev below means no progress and is reported
    // as EIO.
    if (total == 0) return 0;
    for (;;) {
        const ssize_t written = writev(fd_, vector.data(), static_cast<int>(vector.size()));
        if (written > 0) return written;
        if (written == 0) errno = EIO;
        if (errno != EINTR) return -1;
    }
}

bool File::WriteAllPieces(const FilePiece* pieces, std::size_t count) {
    std::vector<FilePiece> left(pieces, pieces + count);
    std::size_t first = 0;
    while (first < left.size()) {
        const std::int64_t written = WritePieces(left.data() + first, left.size() - first);
        if (written < 0) return false;
        // Steps over what was written. With pieces of 3 and 5 bytes and 4 written, the first is
        // used up and the second keeps its last 4 bytes. Empty pieces are passed over too, so a
        // result of 0 still moves `first` on and the outer loop ends.
        for (auto taken = static_cast<std::size_t>(written); first < left.size();) {
            FilePiece& piece = left[first];
            const std::size_t part = std::min(taken, piece.size);
            piece.data = static_cast<const std::uint8_t*>(piece.data) + part;
            piece.size -= part;
            taken -= part;
            if (piece.size > 0) break;
            ++first;
        }
    }
    return true;
}

std::int64_t File::Seek(std::int64_t offset, int whence) { return lseek(fd_, offset, whence); }

bool File::SetSize(std::int64_t size) { return ftruncate(fd_, size) == 0; }

void File::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    share_ = ShareLock();
}

}  // namespace platform
