#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QString>

// Image holders of the windows. A picture is decoded once into a QImage and kept; one that cannot
// be decoded is a null image, which draws nothing.

// A picture built into the program, found at ":/<type>/<name>" (the skin's type is "IMAGE"). It is
// decoded at its first use, so that a start decodes only the pictures its windows paint.
class TGdipResourceImage {
public:
    // Raises EResNotFound "Resource <name> not found" when the program has no such resource; the
    // object then stays as it was.
    void Load(const std::string& name, const std::string& type);

    // Raises Exception "イメージが読み込まれていません。" when nothing was ever loaded.
    const QImage& GetImage() const;

private:
    QString Path;  // empty until loaded
    mutable std::optional<QImage> Image;
};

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
