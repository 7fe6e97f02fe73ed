#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

struct TMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The designer's placement of the controls of one container (a form or a panel), kept when the
// container is resized. Controls are registered with their rectangle in the container's design
// size and either an alignment or anchors:
// - Aligned controls take their room from the edges in the order top, bottom, left, right (within
//   one alignment, in registration order), keeping their current height (top, bottom) or width
//   (left, right); client controls fill what is left. Margins keep space around an aligned
//   control. Hidden controls take no room.
// - Anchored controls keep their distance to the anchored edges: right alone keeps the distance
//   to the right edge, left and right stretch the control, neither keeps its centre at the same
//   fraction of the container. The same holds vertically.
// The layout watches its container and applies itself on every resize before the container's own
// resize handling (a form's FormResize), when a registered control is shown or hidden, and when a
// control asks for it (QWidget::updateGeometry, as a splitter does after resizing its neighbour).
// A layout made with `new` belongs to its container and goes with it.
class TFormLayout : public QObject {
public:
    TFormLayout(QWidget* container, QSize designSize);

    // Places the control at its design rectangle now.
    void Add(QWidget* control, const QRect& designRect, TAlign align = alNone, unsigned anchors = akLeft | akTop,
             TMargins margins = {});
    void SetDesignRect(QWidget* control, const QRect& designRect);

    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> control;
        QRect designRect;
        TAlign align;
        unsigned anchors;
        TMargins margins;
    };

    QRect Anchored(const Item& item, QSize size) const;

    QWidget* container_;
    QSize designSize_;
    std::vector<Item> items_;
};
