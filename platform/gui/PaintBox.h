#pragma once

#include <functional>

#include <QWidget>

class QMouseEvent;
class QPainter;

// The VCL's paint box: a control with no picture and no background of its own (what its parent
// paints shows through), which leaves its drawing to OnPaint and reports the mouse. Mouse moves
// arrive also without a button held, as the VCL reports them.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(QObject* Sender, QPainter& Canvas)> OnPaint;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseDown;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseMove;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
