#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fs/File.h"

// The VCL's stream base: byte reads and writes at a 64-bit position.
enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // The bytes moved, which may be fewer than asked; -1 when a file refused.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // The new position, or -1 when it cannot be moved there.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t newSize) = 0;
    virtual std::int64_t GetSize();

    std::int64_t GetPosition();
    void SetPosition(std::int64_t position);

    // Exactly `count` bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int count);
    void WriteBuffer(const void* buffer, int count);
    // Writes the pieces back to back, all of them, or raises EWriteError "Stream write error". A
    // stream over a file hands them over in as few system calls as the file takes.
    virtual void WriteGathered(const platform::FilePiece* pieces, std::size_t count);

    // Copies `count` bytes from the source's position; 0 copies the whole source from its start.
    std::int64_t CopyFrom(TStream* source, std::int64_t count);
};
