/*
 * Paints an optional standard panel look first and then lets OnPaint draw over it.
 */
#include "app/ui/controls/KxPaintPanel.h"

#include <QPainter>

TKxPaintPanel::TKxPaintPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, true); }

void TKxPaintPanel::SetDefaultPaint(bool defaultPaint) {
    if (defaultPaint == defaultPaint_) return;
    defaultPaint_ = defaultPaint;
    // While the attribute is set, Qt does not erase the background before paintEvent, so OnPaint
    // has to cover the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent, !defaultPaint_);
    update();
}

void TKxPaintPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TKxPaintPanel::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    if (defaultPaint_) {
        const QRect r = rect();
        canvas.fillRect(r, palette().window());
        canvas.setPen(palette().color(QPalette::Light));
        canvas.drawLine(r.topLeft(), r.topRight());
        canvas.drawLine(r.topLeft(), r.bottomLeft());
        // Dark edges after light ones make the panel look raised; drawn later, they also take the
        // shared top right and bottom left corners.
        canvas.setPen(palette().color(QPalette::Dark));
        canvas.drawLine(r.bottomLeft(), r.bottomRight());
        canvas.drawLine(r.topRight(), r.bottomRight());
        canvas.setPen(palette().color(QPalette::WindowText));
        canvas.drawText(r, Qt::AlignCenter, caption_);
    }
    if (OnPaint) OnPaint(this, canvas);
}
