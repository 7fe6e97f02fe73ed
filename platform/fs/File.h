#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fs/ShareMode.h"

// An open file as the Windows file calls give it: opened with an access, a share mode
// (platform/fs/ShareMode.h) and a disposition, closed by its owner.
namespace platform {

enum class FileDisposition {
    CreateNew,         // fails when the file exists
    CreateAlways,      // an existing file is emptied
    OpenExisting,      // fails when the file is missing
    OpenAlways,        // an existing file keeps its bytes; a missing one is created empty
    TruncateExisting,  // fails when the file is missing; empties it
};

// Bytes to write, one piece of several.
struct FilePiece {
    const void* data = nullptr;
    std::size_t size = 0;
};

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // A closed File with errno set when the open fails: a folder is no file (EISDIR), a share
    // conflict gives EBUSY. A file that is found in use is not emptied, nor is a pipe or device,
    // and a file the call created is removed again when the open fails after all. Opens that
    // create or empty never follow a link in the file's place (ELOOP).
    static File Open(const std::string& path, unsigned access, unsigned share, FileDisposition disposition);
    // Opens an existing file for reading only when it is a regular file, never waiting on a FIFO
    // (platform::OpenRegularFileForReading): for the files of the user's folders.
    static File OpenRegularForReading(const std::string& path, unsigned share);

    bool IsOpen() const { return fd_ >= 0; }

    // Bytes read, 0 at the end, -1 with errno on failure.
    std::int64_t Read(void* buffer, std::size_t count);
    // Writes everything unless an error stops it: the bytes written, or -1 when none were.
    std::int64_t Write(const void* buffer, std::size_t count);
    // Writes the pieces one after the other with one system call, as far as the file takes them
    // (the first pieces only, when there are very many): the bytes written, or -1 when none were.
    std::int64_t WritePieces(const FilePiece* pieces, std::size_t count);
    // Writes every piece, going on after partial writes; false when an error stopped it.
    bool WriteAllPieces(const FilePiece* pieces, std::size_t count);
    // The new position, or -1. `whence` is SEEK_SET, SEEK_CUR or SEEK_END.
    std::int64_t Seek(std::int64_t offset, int whence);
    bool SetSize(std::int64_t size);

private:
    void Close();

    int fd_ = -1;
    ShareLock share_;
};

}  // namespace platform
