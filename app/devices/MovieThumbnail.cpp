/*
 * Loads a picture file into a TMemoryImage, checking first its size in bytes, then its declared
 * dimensions, before decoding it.
 */
#include "app/devices/MovieThumbnail.h"

#include <QBuffer>
#include <QImageReader>

#include "app/foundation/MemoryImage.h"
#include "platform/fs/RegularFile.h"

std::shared_ptr<TMemoryImage> ReadMovieThumbnail(const std::string& path) {
    const std::optional<std::string> content = platform::ReadRegularFileContent(path, kMaxThumbnailBytes);
    if (!content) return nullptr;
    QByteArray bytes = QByteArray::fromStdString(*content);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the declared size before any pixels are decoded, so an oversized picture is turned
    // away before memory is spent on it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide) return nullptr;
    const QImage picture = reader.read();
    if (picture.isNull()) return nullptr;
    return std::make_shared<TMemoryImage>(picture);
}
