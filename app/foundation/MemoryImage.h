#pragma once

#include <string>

#include <QByteArray>
#include <QImage>

// A picture read from a file (whose bytes are copied first, so the file is free again at once) or
// copied from another image. The users read `Image`; a null image means it could not be decoded.
class TMemoryImage {
public:
    // Raises EFOpenError "Can't open file." when the file cannot be opened for reading.
    explicit TMemoryImage(const std::wstring& fileName);
    explicit TMemoryImage(const QImage& image);

    QImage Image;
};

// The format name under which QImageWriter writes the MIME type, when it has a writer for exactly
// that type (compared case-sensitively).
bool GetEncoderClsid(const std::wstring& mimeType, QByteArray& format);
