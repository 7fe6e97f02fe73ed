#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QPainter;

// A progress bar that keeps Min < Max and Min <= Position <= Max and leaves the drawing to its
// OnPaintProgress event, which gets the part done from 0 to 1. No background of its own.
class TKxPaintProgressBar : public QWidget {
public:
    explicit TKxPaintProgressBar(QWidget* parent = nullptr);

    std::int64_t Min() const { return min_; }
    std::int64_t Max() const { return max_; }
    std::int64_t Position() const { return position_; }
    // A minimum not below Max is ignored; Position rises to a new minimum.
    void SetMin(std::int64_t value);
    // A maximum not above Min is ignored; Position falls to a new maximum.
    void SetMax(std::int64_t value);
    // Clamped to Max, then to Min.
    void SetPosition(std::int64_t value);

    std::function<void(QObject* Sender, QPainter& Canvas, const QRect& DrawRect, float Pos)> OnPaintProgress;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // (Position - Min) / (Max - Min), both differences read unsigned, so the whole range works.
    float Ratio() const;

    std::int64_t min_ = 0;
    std::int64_t max_ = 100;
    std::int64_t position_ = 0;
};
