#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "platform/gui/FormLayout.h"

class QPainter;
class QRubberBand;

// A splitter that draws nothing of its own (the parent's picture shows through; OnPaint may
// draw). Dragging it resizes the sibling it touches on its Align side: a line follows the mouse,
// every new size (at least 30 pixels) is offered to OnCanResize, and on release the sibling takes
// the last accepted size, after which OnMoved runs.
class TKxTransparentSplitter : public QWidget {
public:
    static constexpr int kMinSize = 30;

    explicit TKxTransparentSplitter(QWidget* parent = nullptr);
    ~TKxTransparentSplitter() override;

    // The side of the splitter where the control it resizes lies (top, bottom, left or right), as
    // the form's layout aligns it.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    std::function<void(QObject* Sender, int NewSize, bool& Accept)> OnCanResize;
    std::function<void(QObject* Sender)> OnMoved;
    std::function<void(QObject* Sender, QPainter& Canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Vertical() const { return align_ == alTop || align_ == alBottom; }
    QWidget* FindControl() const;
    int SizeOf(const QWidget& control) const;
    // Where the splitter lies when the control has `size`.
    QRect SplitterRectFor(const QRect& control, int size) const;
    QRect ControlRectFor(const QRect& control, int size) const;

    TAlign align_ = alLeft;
    QPointer<QWidget> control_;  // the control being resized, while dragging
    QPoint pressPosition_;
    int oldSize_ = 0;
    int newSize_ = 0;
    int maxSize_ = 0;
    std::unique_ptr<QRubberBand> line_;
};
