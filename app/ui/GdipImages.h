#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QString>

#include "app/foundation/MemoryImage.h"

// Image holders of the windows. A picture is decoded once into a QImage and kept; one that cannot
// be decoded is a null image, which draws nothing. TMemoryImage and GetEncoderClsid work without a
// window and come from app/foundation/MemoryImage.h.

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
