#include "app/browser/MovieInfo.h"

#include <QByteArray>
#include <limits>

void TMovieThumbnail::LoadFromStream(std::unique_ptr<TMemoryStream> memoryStream) {
    image = QImage();
    stream.reset();
    memoryStream->Seek(0, soBeginning);
    stream = std::make_unique<TFixedStreamAdapter>(memoryStream.release(), soOwned);

    // Decoded here, on the worker, so that the main thread only ever draws a finished picture.
    const std::uint64_t size = stream->Stat().cbSize;
    if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return;
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    stream->Stream().ReadBuffer(bytes.data(), static_cast<int>(size));
    stream->Stream().Seek(0, soBeginning);
    image.loadFromData(bytes);
}
