#include "app/ui/GdipImages.h"

#include <QFile>
#include <QImageWriter>

#include "app/foundation/FileStream.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/FileMode.h"
#include "platform/vcl/MemoryStream.h"

void TGdipResourceImage::Load(const std::string& name, const std::string& type) {
    const QString path = QString::fromStdString(":/" + type + "/" + name);
    if (!QFile::exists(path)) throw EResNotFound("Resource " + name + " not found");
    Path = path;
    Image.reset();
}

const QImage& TGdipResourceImage::GetImage() const {
    if (Path.isEmpty()) throw Exception("イメージが読み込まれていません。");
    if (!Image) {
        QFile resource(Path);
        Image = resource.open(QIODevice::ReadOnly) ? QImage::fromData(resource.readAll()) : QImage();
    }
    return *Image;
}

TMemoryImage::TMemoryImage(const std::wstring& fileName) {
    TMemoryStream memory;
    {
        kxlib::TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        memory.CopyFrom(&file, 0);
    }
    Image = QImage::fromData(QByteArrayView(static_cast<const char*>(memory.Memory()), memory.GetSize()));
}

// A deep copy: the source may be an image over a buffer its owner frees.
TMemoryImage::TMemoryImage(const QImage& image) : Image(image.copy()) {}

bool GetEncoderClsid(const std::wstring& mimeType, QByteArray& format) {
    const QByteArray wanted = QByteArray::fromStdString(platform::WideToUtf8(mimeType));
    if (!QImageWriter::supportedMimeTypes().contains(wanted)) return false;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(wanted);
    if (formats.isEmpty()) return false;
    format = formats.first();
    return true;
}
