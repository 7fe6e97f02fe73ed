/*
 * Load picks a resource path; GetImage decodes it on first use and keeps the result.
 */
#include "app/ui/GdipImages.h"

#include <QFile>

#include "platform/vcl/Exception.h"

void TGdipResourceImage::Load(const std::string& name, const std::string& type) {
    const QString path = QString::fromStdString(":/" + type + "/" + name);
    // Throwing before any member changes leaves the previously loaded image in place.
    if (!QFile::exists(path)) throw EResNotFound("Resource " + name + " not found");
    Path = path;
    Image.reset();
}

const QImage& TGdipResourceImage::GetImage() const {
    if (Path.isEmpty()) throw Exception("イメージが読み込まれていません。");
    // A failed read or decode is kept too, as a null image, until the next Load.
    if (!Image) {
        QFile resource(Path);
        Image = resource.open(QIODevice::ReadOnly) ? QImage::fromData(resource.readAll()) : QImage();
    }
    return *Image;
}
