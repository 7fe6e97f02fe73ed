#pragma once

#include <functional>

#include <QImage>
#include <QWidget>

class QMouseEvent;

// The VCL's image control: its picture drawn unscaled at its top-left corner. A left press
// released inside it is a click.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

    std::function<void(QObject* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool leftPressed_ = false;
};
