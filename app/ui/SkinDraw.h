#pragma once

#include <string>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include "app/ui/SkinTables.h"
#include "app/ui/controls/KxButtonState.h"
#include "platform/gui/VirtualList.h"

// How the skinned windows paint skin pictures. A picture holds `count` equal cells, stacked on axis
// 0 (vertically) or lying side by side on axis 1; any other axis makes the whole picture one cell.
// Nine-slice drawing keeps the corners of a cell unscaled and stretches (edge mode 0) or tiles
// (edge mode 1) the edges and the centre; any other edge mode draws nothing. Pictures are scaled
// nearest-neighbour; a slice that is empty in the picture or on the canvas is left out.

// The cell in picture pixels; empty for an empty picture or a count of 0. The index is not checked.
QRectF GetImageCellRect(const QImage& image, int axis, int count, int index);

// The cell stretched into the destination.
void DrawImageCell(QPainter& graphics, const QImage& image, const QRectF& dest, int axis, int count, int index);

void DrawNineSlice(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                   int edgeMode, int axis, int count, int index);
// The eight border slices inside the destination; what lies under the centre stays.
void DrawNineSliceBorder(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                         int edgeMode, int axis, int count, int index);
// The eight border slices around the destination, outside it by the margins.
void DrawNineSliceAround(QPainter& graphics, const QImage& image, const QRectF& dest, const TSizingMargins& margins,
                         int edgeMode, int axis, int count, int index);

// Repeats the source part unscaled over the destination, cut at its edges. The painter's clip
// and hints are as before afterwards. An empty source draws nothing.
void TileImage(QPainter& graphics, const QImage& image, const QRectF& dest, const QRectF& source);

// The same with the picture and margins of a skin key. A key without a picture raises
// "イメージが読み込まれていません。".
void DrawSkinImage(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis, int count,
                   int index);
void DrawSkinFrame(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis, int count,
                   int index);
void DrawSkinFrameAround(QPainter& graphics, const std::string& key, const QRect& rect, int edgeMode, int axis,
                         int count, int index);

// A rectangle with rounded top corners of the radius and square bottom corners.
QRegion MakeRoundRectRegion(float x, float y, float width, float height, float radius);

// The docked windows' background: the skin colour "Panel_Bg" with DrawStripes.
void DrawStripedPanel(QPainter& graphics, const QRectF& rect);
// White lines of alpha 128, 2 pixels wide, every 4 pixels from the top, over the whole width.
void DrawStripes(QPainter& graphics, const QRectF& rect);

// A list header's paint event: when the background is asked for, the section in light grey with
// its last row and column a darker grey. Other elements are left to the header.
void DrawListHeaderBackground(TVirtualList* sender, THeaderPaintInfo& paintInfo, THeaderPaintElements elements);

// The cell of a button's skin picture for its state.
int ButtonStateToIndex(TKxButtonState state);
