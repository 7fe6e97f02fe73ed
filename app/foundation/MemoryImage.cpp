/*
 * Loads images into memory and finds the Qt format name for writing a MIME type.
 */
#include "app/foundation/MemoryImage.h"

#include <QImageWriter>

#include "app/foundation/FileStream.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/FileMode.h"
#include "platform/vcl/MemoryStream.h"

TMemoryImage::TMemoryImage(const std::wstring& fileName) {
    TMemoryStream memory;
    {
        kxlib::TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        // In the VCL a count of 0 copies the whole stream from its start.
        memory.CopyFrom(&file, 0);
    }
    // Data that Qt cannot decode gives a null image, not an exception.
    Image = QImage::fromData(QByteArrayView(static_cast<const char*>(memory.Memory()), memory.GetSize()));
}

// A deep copy: the source may be an image over a buffer its owner frees.
TMemoryImage::TMemoryImage(const QImage& image) : Image(image.copy()) {}

bool GetEncoderClsid(const std::wstring& mimeType, QByteArray& format) {
    const QByteArray wanted = QByteArray::fromStdString(platform::WideToUtf8(mimeType));
    if (!QImageWriter::supportedMimeTypes().contains(wanted)) return false;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(wanted);
    if (formats.isEmpty()) return false;
    // A type may have several format names; the first is taken. On failure `format` stays
    // unchanged.
    format = formats.first();
    return true;
}
