#pragma once

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class QMouseEvent;

// The VCL's image control: its picture drawn unscaled at its top-left corner, or stretched over
// the whole control. A left press released inside it is a click.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const;
    void SetPicture(const QImage& picture);
    // The picture of a file or resource, decoded when it is first painted or asked for: a window
    // made at start-up but not shown yet costs no decoding.
    void SetPictureFile(const QString& path);
    void SetStretch(bool stretch);

    std::function<void(QObject* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    mutable QImage picture_;
    mutable std::optional<QString> pending_;  // the file of a picture not decoded yet
    bool leftPressed_ = false;
    bool stretch_ = false;
};
