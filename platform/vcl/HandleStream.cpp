/*
 * Carries the stream operations over to the owned file. Read and Write return the file's count,
 * while WriteGathered and SetSize report failure by throwing.
 */
#include "platform/vcl/HandleStream.h"

#include <cerrno>
#include <cstdio>

#include "platform/vcl/Exception.h"
#include "platform/vcl/SysErrorMessage.h"

int THandleStream::Read(void* buffer, int count) {
    // A negative count must not reach the cast, which would make it a huge size.
    return count <= 0 ? 0 : static_cast<int>(file_.Read(buffer, static_cast<std::size_t>(count)));
}

int THandleStream::Write(const void* buffer, int count) {
    return count <= 0 ? 0 : static_cast<int>(file_.Write(buffer, static_cast<std::size_t>(count)));
}

void THandleStream::WriteGathered(const platform::FilePiece* pieces, std::size_t count) {
    if (!file_.WriteAllPieces(pieces, count)) throw EWriteError("Stream write error");
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return file_.Seek(offset, whence);
}

void THandleStream::SetSize(std::int64_t newSize) {
    // The resize runs only if the seek succeeded; if the resize then fails, the position has
    // already moved. errno is read at once, before another call can change it.
    if (Seek(newSize, soBeginning) < 0 || !file_.SetSize(newSize)) throw EStreamError(SysErrorMessage(errno));
}
