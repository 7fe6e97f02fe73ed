/*
 * Shows a UTF-8 caption, decoded whenever it is measured or drawn. The setters store their value
 * and go through Changed, which first fits the widget to the text and then asks for a repaint.
 * Auto-size and shortening exclude each other: AdjustBounds works only with auto-size, DisplayText
 * shortens only without it. TextFlags feeds both the rectangle measurements and drawText, so
 * wrapping and mnemonics are measured as they are drawn.
 */
#include "app/ui/controls/KxUtf8Label.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "platform/text/Encoding.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

// Drops the last character, both halves of a surrogate pair together.
void ChopCharacter(QString& text) {
    // Cutting half of a pair would leave an invalid character; the size test keeps the index from
    // going below zero.
    const bool pair = text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate();
    text.chop(pair ? 2 : 1);
}

// The text, or as much of its start as fits before "...".
QString EndShortened(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString start = text;
    while (!start.isEmpty()) {
        ChopCharacter(start);
        // If nothing fits, the start runs empty and "..." is returned even when it is wider than
        // the label.
        if (metrics.horizontalAdvance(start + kEllipsis) <= width) break;
    }
    return start + kEllipsis;
}

// "..." in place of the end of what comes before the last "/" element, as much of that start kept
// as fits; a last element that alone does not fit is cut at its end.
QString PathShortened(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const qsizetype slash = text.lastIndexOf('/');
    if (slash < 0) return EndShortened(text, metrics, width);
    // The last element keeps its slash: "/a/b/film.mp4" splits into "/a/b" and "/film.mp4", and
    // after one cut reads "/a/.../film.mp4".
    const QString last = text.mid(slash);
    if (metrics.horizontalAdvance(kEllipsis + last) > width) return EndShortened(kEllipsis + last, metrics, width);
    QString start = text.left(slash);
    while (!start.isEmpty()) {
        ChopCharacter(start);
        if (metrics.horizontalAdvance(start + kEllipsis + last) <= width) break;
    }
    return start + kEllipsis + last;
}

}  // namespace

TKxCustomUtf8Label::TKxCustomUtf8Label(QWidget* parent) : QWidget(parent) {}

void TKxCustomUtf8Label::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    Changed();
}

void TKxCustomUtf8Label::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Changed();
}

void TKxCustomUtf8Label::SetLayout(TTextLayout layout) {
    layout_ = layout;
    Changed();
}

void TKxCustomUtf8Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    Changed();
}

void TKxCustomUtf8Label::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    Changed();
}

void TKxCustomUtf8Label::SetShowAccelChar(bool showAccelChar) {
    showAccelChar_ = showAccelChar;
    Changed();
}

void TKxCustomUtf8Label::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Changed();
}

void TKxCustomUtf8Label::SetEllipsisPosition(TEllipsisPosition position) {
    ellipsisPosition_ = position;
    Changed();
}

void TKxCustomUtf8Label::Changed() {
    AdjustBounds();
    update();
}

int TKxCustomUtf8Label::TextFlags() const {
    int flags = static_cast<int>(HorizontalAlignment(alignment_));
    flags |= layout_ == tlBottom ? Qt::AlignBottom : layout_ == tlCenter ? Qt::AlignVCenter : Qt::AlignTop;
    if (wordWrap_) flags |= Qt::TextWordWrap;
    if (showAccelChar_) flags |= Qt::TextShowMnemonic;
    // Shortened texts are measured without tab stops.
    if (ellipsisPosition_ == epNone || autoSize_) flags |= Qt::TextExpandTabs;
    return flags;
}

QString TKxCustomUtf8Label::Decoded() const { return QString::fromStdWString(platform::Utf8ToWide(caption_)); }

QString TKxCustomUtf8Label::DisplayText() const {
    const QString text = Decoded();
    if (ellipsisPosition_ == epNone || autoSize_) return text;
    return Shortened(text);
}

QString TKxCustomUtf8Label::Shortened(const QString& text) const {
    const QFontMetricsF metrics(font());
    // A path is shortened on one line here even when WordWrap is on.
    if (ellipsisPosition_ == epPathEllipsis) return PathShortened(text, metrics, width());
    if (wordWrap_) return WordsShortened(text);
    return EndShortened(text, metrics, width());
}

QString TKxCustomUtf8Label::WordsShortened(const QString& text) const {
    const QFontMetricsF metrics(font());
    // Measured a "..." narrower, so that the last line keeps room for it.
    const QRectF narrowed(0, 0, width() - metrics.horizontalAdvance(kEllipsis), std::numeric_limits<int>::max());
    QString working = text;
    QString display = text;
    for (;;) {
        const qreal height = metrics.boundingRect(narrowed, TextFlags(), display).height();
        // Stops when the text fits, when it is down to one line, or when nothing is left to cut,
        // so the loop ends even in a label lower than one line.
        if (height <= this->height() || height <= metrics.height() || working.isEmpty()) return display;
        // Cuts are made in the text without dots, so they never pile up: "one two three" becomes
        // "one two...", then "one...", and with no blank left, "on...".
        const qsizetype cut = std::max(working.lastIndexOf(' '), working.lastIndexOf('\t'));
        if (cut >= 0) {
            working.truncate(cut);
        } else {
            ChopCharacter(working);
        }
        display = working + kEllipsis;
    }
}

void TKxCustomUtf8Label::AdjustBounds() {
    if (!autoSize_) return;
    QString text = Decoded();
    // An empty caption keeps the height of one line.
    if (text.isEmpty() || (showAccelChar_ && text == "&")) text += ' ';
    const QFontMetricsF metrics(font());
    const int unlimited = std::numeric_limits<int>::max() / 2;
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, wordWrap_ ? width() : unlimited, unlimited), TextFlags(), text);
    // Rounded up, since a fraction cut off would clip the last pixel column or row.
    const QSize size(wordWrap_ ? width() : static_cast<int>(std::ceil(bounds.width())),
                     static_cast<int>(std::ceil(bounds.height())));
    // Also ends the recursion: with WordWrap, setGeometry leads to resizeEvent and back here,
    // where the size now matches.
    if (size == this->size()) return;
    // A right-aligned label keeps its right edge.
    const int left = alignment_ == taRightJustify ? x() + width() - size.width() : x();
    setGeometry(left, y(), size.width(), size.height());
}

void TKxCustomUtf8Label::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    if (!transparent_) canvas.fillRect(rect(), palette().color(QPalette::Window));
    const QString text = DisplayText();
    const int flags = TextFlags();
    if (isEnabled()) {
        canvas.setPen(palette().color(QPalette::WindowText));
        canvas.drawText(rect(), flags, text);
        return;
    }
    canvas.setPen(palette().color(QPalette::Light));
    // The light copy goes first so that the dark text lies over it.
    canvas.drawText(rect().translated(1, 1), flags, text);
    canvas.setPen(palette().color(QPalette::Dark));
    canvas.drawText(rect(), flags, text);
}

void TKxCustomUtf8Label::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With wrapping the width decides the height; without it the text's size does not depend on
    // the label's width.
    if (wordWrap_) AdjustBounds();
}

void TKxCustomUtf8Label::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font changes the measured size as well as the look.
    if (event->type() == QEvent::FontChange) Changed();
}
