#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QPainter;

// A container that paints nothing of its own, not even its background (so nothing flickers), and
// leaves its picture to OnPaint. With DefaultPaint it first paints as an ordinary panel:
// background, raised bevel and caption.
class TKxPaintPanel : public QWidget {
public:
    explicit TKxPaintPanel(QWidget* parent = nullptr);

    bool DefaultPaint() const { return defaultPaint_; }
    void SetDefaultPaint(bool defaultPaint);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    std::function<void(QObject* Sender, QPainter& Canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool defaultPaint_ = false;
    QString caption_;
};
