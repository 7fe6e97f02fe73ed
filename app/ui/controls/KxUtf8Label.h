#pragma once

#include <QString>
#include <QWidget>

#include "platform/gui/Alignment.h"
#include "platform/text/AnsiString.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// A label whose caption holds UTF-8 bytes (a path that may hold any character), decoded when it is
// drawn; invalid bytes show as U+FFFD. Without AutoSize a text too long for the label is shortened
// with "..." by EllipsisPosition: a path loses the middle before its last "/" element, end and
// word ellipsis cut characters on one line and, with WordWrap, whole words from the end until the
// lines fit. A disabled label draws its text in the palette's Light colour one pixel right and
// down, then in its Dark colour.
class TKxCustomUtf8Label : public QWidget {
public:
    explicit TKxCustomUtf8Label(QWidget* parent = nullptr);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);
    // The label takes the size of its text (with WordWrap: the height, keeping its width).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    // "&x" underlines x. Off by default: the captions are paths, which may hold "&".
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool showAccelChar);
    // Without it the label fills its background with the palette's Window colour.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    TEllipsisPosition EllipsisPosition() const { return ellipsisPosition_; }
    void SetEllipsisPosition(TEllipsisPosition position);

    // The text as it is drawn: decoded, and shortened to fit.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString Decoded() const;
    int TextFlags() const;
    QString Shortened(const QString& text) const;
    QString WordsShortened(const QString& text) const;
    void Changed();
    void AdjustBounds();

    AnsiString caption_;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool showAccelChar_ = false;
    bool transparent_ = false;
    TEllipsisPosition ellipsisPosition_ = epNone;
};

class TKxUtf8Label : public TKxCustomUtf8Label {
public:
    using TKxCustomUtf8Label::TKxCustomUtf8Label;
};
