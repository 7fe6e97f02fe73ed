#include "app/ui/GdipImages.h"

#include <QFile>

#include "platform/vcl/Exception.h"

void TGdipResourceImage::Load(const std::string& name, const std::string& type) {
    QFile resource(QString::fromStdString(":/" + type + "/" + name));
    if (!resource.open(QIODevice::ReadOnly)) throw EResNotFound("Resource " + name + " not found");
    Image = QImage::fromData(resource.readAll());
}

const QImage& TGdipResourceImage::GetImage() const {
    if (!Image) throw Exception("イメージが読み込まれていません。");
    return *Image;
}
