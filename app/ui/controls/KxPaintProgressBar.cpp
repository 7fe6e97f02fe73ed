/*
 * Keeps a position within a range and hands its share of that range to OnPaintProgress, which does
 * all the drawing.
 */
#include "app/ui/controls/KxPaintProgressBar.h"

#include <algorithm>

#include <QPainter>

TKxPaintProgressBar::TKxPaintProgressBar(QWidget* parent) : QWidget(parent) {}

void TKxPaintProgressBar::SetMin(std::int64_t value) {
    // A minimum not below the maximum is ignored, so order matters: to go from 0..100 to 200..300,
    // call SetMax first.
    if (value == min_ || value >= max_) return;
    min_ = value;
    if (position_ < min_) position_ = min_;
    update();
}

void TKxPaintProgressBar::SetMax(std::int64_t value) {
    if (value == max_ || value <= min_) return;
    max_ = value;
    if (position_ > max_) position_ = max_;
    update();
}

void TKxPaintProgressBar::SetPosition(std::int64_t value) {
    value = std::max(std::min(value, max_), min_);
    if (value == position_) return;
    position_ = value;
    update();
}

float TKxPaintProgressBar::Ratio() const {
    // Unsigned subtraction keeps ranges wider than a signed 64-bit value from overflowing. With
    // 50..250 and position 100, the ratio is 50 / 200 = 0.25.
    const std::uint64_t range = static_cast<std::uint64_t>(max_) - static_cast<std::uint64_t>(min_);
    const std::uint64_t offset = static_cast<std::uint64_t>(position_) - static_cast<std::uint64_t>(min_);
    if (range == 0) return 0;
    return static_cast<float>(static_cast<double>(offset) / static_cast<double>(range));
}

void TKxPaintProgressBar::paintEvent(QPaintEvent*) {
    if (!OnPaintProgress) return;
    QPainter canvas(this);
    OnPaintProgress(this, canvas, rect(), Ratio());
}
