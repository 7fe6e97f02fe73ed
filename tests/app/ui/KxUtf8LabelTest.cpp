/*
 * Checks what TKxUtf8Label makes of a UTF-8 caption, mainly through DisplayText, the text left
 * after decoding and shortening, and in two tests through the pixels it paints. Where a caption
 * has to fit just barely, the test measures it with QFontMetricsF in the label's own font, so the
 * expectations do not hang on one font's pixel widths. Where the place of the cut depends on the
 * font, the test sets two bounds instead: the shown text fits, and one piece more would not.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

#include "app/ui/controls/KxUtf8Label.h"

namespace {

// The size is in pixels, so the metrics do not follow the screen's resolution. Without
// antialiasing a glyph's pixels have the pen's plain colour and no blends, which a comparison by
// exact colour needs.
QFont LabelFont(bool antialiased = true) {
    QFont font("IPAGothic");
    font.setPixelSize(12);
    if (!antialiased) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A label in the test font, not sized by its text.
void Prepare(TKxUtf8Label& label, const std::string& caption) {
    label.setFont(LabelFont());
    label.SetAutoSize(false);
    label.SetCaption(caption);
}

// DrawChildren without DrawWindowBackground leaves the widget's own background out, so the white
// fill stays wherever the label paints nothing.
QImage Rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

qreal Width(const TKxUtf8Label& label, const QString& text) {
    return QFontMetricsF(label.font()).horizontalAdvance(text);
}

TEST(Utf8LabelTest, DrawsTheDecodedCaption) {
    TKxUtf8Label label;
    label.SetTransparent(true);
    const std::string caption = "/ホーム/動画/\xF0\xA0\xAE\xB7野家 & co.mp4";  // a character beyond the BMP
    Prepare(label, caption);
    label.resize(QSize(300, 20));
    const QString decoded = QString::fromUtf8(caption.c_str());
    EXPECT_EQ(label.DisplayText(), decoded);
    EXPECT_EQ(label.DisplayText().size(), 21);  // U+20BB7 is two UTF-16 units

    QImage expected(label.size(), QImage::Format_ARGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    painter.drawText(label.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, decoded);
    painter.end();
    EXPECT_EQ(Rendered(label), expected);
}

TEST(Utf8LabelTest, InvalidBytesShowAsReplacementCharacters) {
    TKxUtf8Label label;
    // The literal is in two pieces because \xFFb would be read as one hex escape. FF cannot occur
    // in UTF-8 and gives one U+FFFD; E3 81 is a three-byte character without its last byte, and
    // the two bytes together give one as well.
    Prepare(label,
            "a\xFF"
            "b\xE3\x81");
    label.resize(QSize(300, 20));
    EXPECT_EQ(label.DisplayText(), QString::fromUtf16(u"a\uFFFDb\uFFFD"));
}

TEST(Utf8LabelTest, AmpersandsAreShownAsTheyAre) {
    TKxUtf8Label label;
    EXPECT_FALSE(label.ShowAccelChar());
    label.setFont(LabelFont());
    label.SetCaption("R&D");
    const qreal width = Width(label, "R&D");
    // The label still sizes itself here, to the text's width rounded up to whole pixels. Had the &
    // been taken as a shortcut mark, the label would be only as wide as "RD".
    EXPECT_EQ(label.width(), static_cast<int>(std::ceil(width)));
}

TEST(Utf8LabelTest, PathEllipsisKeepsTheNameAndShortensTheMiddle) {
    TKxUtf8Label label;
    label.SetEllipsisPosition(epPathEllipsis);
    const QString path = "/home/user/ビデオ/とても長いフォルダの名前/clip.mp4";
    Prepare(label, path.toStdString());
    // The cast drops less than a pixel and 2 is added, so this text fits with at most two pixels
    // to spare.
    label.resize(QSize(static_cast<int>(Width(label, "/home/user/ビデオ/.../clip.mp4")) + 2, 20));
    const QString shown = label.DisplayText();
    ASSERT_TRUE(shown.endsWith(".../clip.mp4")) << shown.toStdString();
    // Taking off the 12 characters of ".../clip.mp4" leaves the kept start, which must be an
    // unchanged prefix of the path.
    const QString start = shown.chopped(QString(".../clip.mp4").size());
    EXPECT_TRUE(path.startsWith(start));
    EXPECT_LE(Width(label, shown), label.width());
    // As much of the start as fits.
    EXPECT_GT(Width(label, path.left(start.size() + 1) + ".../clip.mp4"), label.width());

    label.resize(static_cast<int>(Width(label, ".../cl...")) + 1, 20);
    EXPECT_EQ(label.DisplayText(), ".../cl...");  // the name alone does not fit: its end goes

    label.resize(1000, 20);
    EXPECT_EQ(label.DisplayText(), path);
}

TEST(Utf8LabelTest, EndEllipsisOnOneLineCutsCharacters) {
    TKxUtf8Label label;
    label.SetEllipsisPosition(epEndEllipsis);
    Prepare(label, "alpha beta gamma");
    label.resize(QSize(static_cast<int>(Width(label, "alpha be...")) + 1, 20));
    EXPECT_EQ(label.DisplayText(), "alpha be...");
    label.SetEllipsisPosition(epWordEllipsis);
    // On a single line the word position cuts inside "beta" too, just as the end position does.
    EXPECT_EQ(label.DisplayText(), "alpha be...");
    label.SetAutoSize(true);
    EXPECT_EQ(label.DisplayText(), "alpha beta gamma");
}

// The lines the text takes at the label's width, less room for "...".
qreal WrappedHeight(const TKxUtf8Label& label, const QString& text) {
    // The rectangle is far taller than any text here, so the width alone decides how many lines
    // there are.
    const QFontMetricsF metrics(label.font());
    return metrics
        .boundingRect(QRectF(0, 0, label.width() - metrics.horizontalAdvance("..."), 10000), Qt::TextWordWrap, text)
        .height();
}

// Two lines high: words go from the end, one per pass; a text without spaces loses characters.
TEST(Utf8LabelTest, WordWrappedEllipsisShortensUntilTheLinesFit) {
    struct Case {
        const char* what;
        TEllipsisPosition position;
        QString text;
        int width;
        QString cut;  // what follows the kept start in the text
    };
    const Case cases[] = {
        {"words", epEndEllipsis, "one two three four five six seven eight nine ten eleven twelve", 120, " "},
        {"Japanese", epWordEllipsis, "日本語の長い題名には空白がないので一文字ずつ短くしていくしかありません", 100, ""},
    };
    const int lineHeight = static_cast<int>(QFontMetricsF(LabelFont()).height());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKxUtf8Label label;
        label.SetWordWrap(true);
        label.SetEllipsisPosition(c.position);
        Prepare(label, c.text.toStdString());
        // High enough for two lines, too low for a third.
        label.resize(QSize(c.width, 2 * lineHeight + 2));
        const QString shown = label.DisplayText();
        ASSERT_TRUE(shown.endsWith("...")) << shown.toStdString();
        const QString kept = shown.chopped(3);
        ASSERT_TRUE(c.text.startsWith(kept));
        ASSERT_LT(kept.size(), c.text.size());
        // For the words the remainder must begin with a space, so whole words went. The empty cut
        // of the Japanese case matches any remainder.
        EXPECT_TRUE(c.text.mid(kept.size()).startsWith(c.cut));
        EXPECT_LE(WrappedHeight(label, shown), label.height());
        // One word, or one character, more would not fit.
        const qsizetype next = c.cut.isEmpty() ? kept.size() + 1 : c.text.indexOf(' ', kept.size() + 1);
        // With "one two" kept (7 characters), the search for a space starts at 8 and finds 13, so
        // the text tried is "one two three...".
        EXPECT_GT(WrappedHeight(label, c.text.left(next) + "..."), label.height());
    }
}

TEST(Utf8LabelTest, ADisabledLabelDrawsItsTextTwiceOnePixelApart) {
    TKxUtf8Label label;
    label.SetTransparent(true);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Light, Qt::red);
    palette.setColor(QPalette::Dark, Qt::blue);
    // WindowText and Dark are the same blue, so the enabled text and the upper copy of the
    // disabled one can be compared pixel by pixel.
    palette.setColor(QPalette::WindowText, Qt::blue);
    label.setPalette(palette);
    label.setFont(LabelFont(false));
    label.SetAutoSize(false);
    label.resize(80, 20);
    label.SetCaption("Ag 漢字");
    const QImage enabled = Rendered(label);
    label.setEnabled(false);
    const QImage disabled = Rendered(label);

    int glyphPixels = 0;
    for (int y = 0; y < enabled.height(); ++y) {
        for (int x = 0; x < enabled.width(); ++x) {
            const bool glyph = enabled.pixelColor(x, y) == QColor(Qt::blue);
            const bool shifted = x > 0 && y > 0 && enabled.pixelColor(x - 1, y - 1) == QColor(Qt::blue);
            glyphPixels += glyph;
            // Blue is asked first because the dark copy lies over the light one: a pixel in both
            // is blue, and red shows only where the copy moved right and down by one sticks out.
            const QColor expected = glyph ? QColor(Qt::blue) : shifted ? QColor(Qt::red) : QColor(Qt::white);
            ASSERT_EQ(disabled.pixelColor(x, y), expected) << x << "," << y;
        }
    }
    // Two blank images would pass the loop, so some text must have been drawn.
    EXPECT_GT(glyphPixels, 20);
}

}  // namespace
