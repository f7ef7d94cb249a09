#ifndef VIEWGEOMETRY_H
#define VIEWGEOMETRY_H

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <Qt>

#include <array>

// Pure coordinate mapping between the canvas (widget) and the image it shows, and
// the zoom's limits. Every product or quotient with the zoom factor is taken in
// double precision from the float factor; conversions to int truncate toward zero,
// except stroke points, which round to nearest. Nothing else in the program
// multiplies by the zoom.
namespace ViewGeometry {

constexpr int HandleCount = 8;
using Handles = std::array<QRect, HandleCount>;

// The wheel stays within these; the zoom commands switch themselves off beyond them.
constexpr float MinimumZoom = 0.25f;
constexpr float MaximumZoom = 4.0f;

// The zoom after turning the wheel by angleDelta units (120 a notch, which changes
// the zoom by 0.12, the zoom commands' step), kept within the limits.
float wheelZoom(float zoom, int angleDelta);

// The largest zoom at which the whole image, truncated as zoomedSize() does, fits in
// viewportSize, but never above 1 (a small image is not enlarged). It may go below
// MinimumZoom for an image too large to fit there; 1 for an empty image or viewport.
float fitZoom(const QSize &imageSize, const QSize &viewportSize);

// Which level of a pyramid of halvings (level 0 the image, each level half the one
// before, rounded up) to show at zoom: the smallest level still at least as large
// as the image on screen, so it is only ever scaled down, by less than half.
int pyramidLevel(float zoom, int levelCount);

// The image's size on screen, truncated: the least size of the canvas.
QSize zoomedSize(const QSize &imageSize, float zoom);

// Offsets that centre an image of imageSize, shown at zoom, in a canvas of canvasSize.
QPoint viewOffsets(const QSize &canvasSize, const QSize &imageSize, float zoom);

// What a painter on the canvas needs to draw in image coordinates.
QTransform imageToWidget(const QPoint &offsets, float zoom);

// Stroke points: subtract the offsets, divide by the zoom, round half up.
QPoint widgetToImage(const QPoint &widgetPoint, const QPoint &offsets, float zoom);

// Where the image is shown on the canvas, and the one-pixel border drawn just
// outside it.
QRect shownImage(const QSize &imageSize, const QPoint &offsets, float zoom);
QRect imageBorder(const QSize &imageSize, const QPoint &offsets, float zoom);

// How far a stroke reaches around its segment's box, in image pixels: half the
// pen and 2 pixels.
int strokeMargin(int penWidth);
// The same in widget pixels: how far around the box the canvas repaints.
int strokeReach(int penWidth, float zoom);

// The circle a pen of penWidth image pixels covers when it paints at the image
// point under widgetPoint, in widget coordinates.
QRectF penOutline(const QPoint &widgetPoint, const QPoint &offsets, float zoom, int penWidth);

// Image rectangle (inclusive corners) to widget rectangle, and back; both truncate,
// so a round trip at zoom != 1 may come back a pixel smaller or shifted.
QRect imageRectToWidget(const QRect &imageRect, const QPoint &offsets, float zoom);
QRect widgetRectToImage(const QRect &widgetRect, const QPoint &offsets, float zoom);

// The eight resize handles of a widget rectangle given by its inclusive corners:
// 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
// 7 bottom-right. Corner handles lie inside the frame; side handles start at the
// middle of their side.
Handles handleRects(int left, int top, int right, int bottom, int handleSize);

// Index of the first handle (in index order) that contains point, or -1.
int handleAt(const Handles &handles, const QPoint &point);

// True on the 11-pixel band centred on any side of rect; an inverted rect has none.
bool onFrameEdge(const QRect &rect, const QPoint &point);

Qt::CursorShape handleCursor(int handle);

// Sets the sides that handle moves to point (x for left/right, y for top/bottom).
// The result may be inverted when a side is dragged past its opposite.
QRect dragHandle(const QRect &rect, int handle, const QPoint &point);

// Puts an inverted rectangle right: swaps left and right where right < left - 1,
// and top and bottom likewise, keeping the dragged coordinates as they are
// (QRect::normalized() would move each swapped side by one pixel).
QRect normalizedFrame(const QRect &rect);

} // namespace ViewGeometry

#endif
