/*
 * Holds a picture that may still be only a path: Picture() decodes it on first use, by paintEvent
 * or a caller, and keeps the result until the next Set call.
 */
#include "platform/gui/Image.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

const QImage& TImage::Picture() const {
    // The path is dropped whether or not the decoding worked: an unreadable file leaves a null
    // picture and is not tried again.
    if (pending_) {
        picture_ = QImage(*pending_);
        pending_.reset();
    }
    return picture_;
}

void TImage::SetPicture(const QImage& picture) {
    pending_.reset();
    picture_ = picture;
    update();
}

void TImage::SetPictureFile(const QString& path) {
    pending_ = path;
    picture_ = QImage();
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    if (stretch_) {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(QRectF(rect()), Picture());
    } else {
        canvas.drawImage(QPoint(0, 0), Picture());
    }
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

// Pressing another button clears the flag, so left down, right down, left up is no click.
void TImage::mousePressEvent(QMouseEvent* event) { leftPressed_ = event->button() == Qt::LeftButton; }

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPressed_) return;
    leftPressed_ = false;
    if (rect().contains(event->position().toPoint()) && OnClick) OnClick(this);
}
