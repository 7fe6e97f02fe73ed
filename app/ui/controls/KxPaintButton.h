#pragma once

#include <functional>

#include <QWidget>

#include "app/ui/controls/KxButtonState.h"

class QMouseEvent;
class QPainter;

// A button that keeps its state (hot, pressed, latched, disabled) and leaves all drawing to its
// OnPaint event. It has no background of its own: what its parent paints shows through.
class TKxPaintButton : public QWidget {
public:
    explicit TKxPaintButton(QWidget* parent = nullptr);

    // Latched, as a check box or tab. Setting another value repaints.
    bool Down() const { return down_; }
    void SetDown(bool down);

    // 0 normal, 1 hot (the mouse is over it), 2 pressed.
    int MouseState() const { return mouseState_; }

    // Tells buttons that share one handler apart.
    int Tag = 0;

    // The state painted: disabled before latched before the mouse state.
    std::function<void(QObject* Sender, TKxButtonState State, QPainter& Canvas)> OnPaint;
    // A left press followed by a left release inside the button.
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender)> OnDblClick;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseDown;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseMove;
    std::function<void(QObject* Sender, const QMouseEvent& Event)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetMouseState(int state);

    bool down_ = false;
    int mouseState_ = 0;
    bool leftPressed_ = false;  // a left press that a release inside makes a click
};
