/*
 * Converts points and rectangles between widget and image coordinates, and works out the zoom, the
 * centring offsets and the geometry of the resize frame. The functions keep no state: a caller
 * gets the offsets from viewOffsets() and passes them on with the same zoom, or the results do not
 * match. A handle's index is the link between handleRects(), handleAt(), handleCursor() and
 * dragHandle(), so all four must agree on the order. Dragging may turn a frame inside out, which
 * normalizedFrame() undoes.
 */
#include "viewgeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ViewGeometry {

namespace {

// One standard wheel notch (120) changes the zoom by 0.12, the zoom commands' step.
constexpr double ZoomPerWheelUnit = 0.001;

// An image larger than the canvas starts at 0, never at a negative offset. A canvas of 500 and an
// image of 300 at zoom 1.5 show 450 and leave 25 in front.
int offsetAlong(int canvasExtent, int imageExtent, float zoom)
{
    const double shown = imageExtent * double(zoom);
    return canvasExtent > shown ? int((canvasExtent - shown) * 0.5) : 0;
}

} // namespace

float wheelZoom(float zoom, int angleDelta)
{
    // A zoom that fitZoom() set below the minimum jumps up to it even when the wheel turns down:
    // 0.1 with -120 gives -0.02, hence 0.25.
    const float turned = zoom + angleDelta * ZoomPerWheelUnit;
    if (turned < MinimumZoom)
        return MinimumZoom;
    if (turned > MaximumZoom)
        return MaximumZoom;
    return turned;
}

float fitZoom(const QSize &imageSize, const QSize &viewportSize)
{
    // Also keeps the divisions below from dividing by zero.
    if (imageSize.isEmpty() || viewportSize.isEmpty())
        return 1.0f;
    const double across = double(viewportSize.width()) / imageSize.width();
    const double down = double(viewportSize.height()) / imageSize.height();
    // The tighter direction decides: 3000 by 2000 in 1000 by 800 gives 1/3 across and 0.4 down, so
    // 1/3.
    float zoom = float(std::min({across, down, 1.0}));
    // The float may round up past the exact quotient, and a pixel too many brings
    // the scroll bars back.
    while (zoom > 0.0f) {
        const QSize shown = zoomedSize(imageSize, zoom);
        if (shown.width() <= viewportSize.width() && shown.height() <= viewportSize.height())
            break;
        zoom = std::nextafter(zoom, 0.0f);
    }
    return zoom;
}

int pyramidLevel(float zoom, int levelCount)
{
    if (levelCount <= 1 || zoom >= 1.0f)
        return 0;
    // Level k is at least 2^-k of the image, so it is large enough while 2^-k >= zoom.
    int level = 0;
    double scale = 1.0;
    // Looks at the next level before moving to it. At zoom 0.3 level 1 (0.5) is taken and level 2
    // (0.25) refused; at exactly 0.25 level 2 is taken, if there is one.
    while (level + 1 < levelCount && scale * 0.5 >= zoom) {
        scale *= 0.5;
        ++level;
    }
    return level;
}

QSize zoomedSize(const QSize &imageSize, float zoom)
{
    return QSize(int(imageSize.width() * double(zoom)), int(imageSize.height() * double(zoom)));
}

QPoint viewOffsets(const QSize &canvasSize, const QSize &imageSize, float zoom)
{
    return QPoint(offsetAlong(canvasSize.width(), imageSize.width(), zoom),
                  offsetAlong(canvasSize.height(), imageSize.height(), zoom));
}

QTransform imageToWidget(const QPoint &offsets, float zoom)
{
    QTransform transform;
    // Translating before scaling keeps the offsets in widget pixels: with offsets (25,0) and zoom
    // 2, image point (10,10) lands on (45,20). The other order would double the offsets too.
    transform.translate(offsets.x(), offsets.y());
    transform.scale(zoom, zoom);
    return transform;
}

QPoint widgetToImage(const QPoint &widgetPoint, const QPoint &offsets, float zoom)
{
    // qRound() now rounds negative halves away from zero; points left of or above
    // the image must round up like the others, or the pen lands a pixel further out.
    const auto roundHalfUp = [zoom](int v) { return int(std::floor(v / double(zoom) + 0.5)); };
    // The result is not clamped to the image. At zoom 2, a distance of 3 gives 1.5 and rounds to
    // 2, while -1 gives -0.5 and rounds to 0.
    const QPoint p = widgetPoint - offsets;
    return QPoint(roundHalfUp(p.x()), roundHalfUp(p.y()));
}

QRect shownImage(const QSize &imageSize, const QPoint &offsets, float zoom)
{
    return QRect(offsets, zoomedSize(imageSize, zoom));
}

QRect imageBorder(const QSize &imageSize, const QPoint &offsets, float zoom)
{
    // Meant for drawRect(), whose line falls one pixel beyond the width: an image on columns 25 to
    // 474 gets its lines on 24 and 475.
    return shownImage(imageSize, offsets, zoom).adjusted(-1, -1, 0, 0);
}

int strokeMargin(int penWidth)
{
    return penWidth / 2 + 2;
}

int strokeReach(int penWidth, float zoom)
{
    return int(strokeMargin(penWidth) * double(zoom));
}

QRectF penOutline(const QPoint &widgetPoint, const QPoint &offsets, float zoom, int penWidth)
{
    // A round pen at image point p covers the pixels whose centres lie within half
    // its width of p's top-left corner, so the circle is centred on that corner.
    const QPoint p = widgetToImage(widgetPoint, offsets, zoom);
    const double z = zoom;
    const QPointF centre(p.x() * z + offsets.x(), p.y() * z + offsets.y());
    const double radius = penWidth * z / 2;
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

QRect imageRectToWidget(const QRect &imageRect, const QPoint &offsets, float zoom)
{
    const double z = zoom;
    const int left = int(imageRect.left() * z + offsets.x());
    const int top = int(imageRect.top() * z + offsets.y());
    // The width is scaled by itself, so it does not depend on the position, and an empty rectangle
    // stays empty. Columns 1 to 3 at zoom 1.5 become 1 to 4. The 64-bit difference cannot
    // overflow.
    const int right = left + int((qint64(imageRect.right()) - imageRect.left() + 1) * z) - 1;
    const int bottom = top + int((qint64(imageRect.bottom()) - imageRect.top() + 1) * z) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect widgetRectToImage(const QRect &widgetRect, const QPoint &offsets, float zoom)
{
    const double z = zoom;
    const int left = int((widgetRect.left() - offsets.x()) / z);
    const int top = int((widgetRect.top() - offsets.y()) / z);
    // A width below one image pixel becomes 0 and the rectangle empty: 3 widget pixels at zoom 4
    // give right = left - 1.
    const int right = left + int((qint64(widgetRect.right()) - widgetRect.left() + 1) / z) - 1;
    const int bottom = top + int((qint64(widgetRect.bottom()) - widgetRect.top() + 1) / z) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

Handles handleRects(int left, int top, int right, int bottom, int handleSize)
{
    const int s = handleSize;
    const int cx = left + (right - left + 1) / 2;
    const int cy = top + (bottom - top + 1) / 2;
    // The corners are inclusive, hence the + 1: with right 99 and size 10 the handle covers 90 to
    // 99.
    const int farX = right - s + 1;
    const int farY = bottom - s + 1;
    return {QRect(left, top, s, s), QRect(cx, top, s, s),   QRect(farX, top, s, s),
            QRect(left, cy, s, s),  QRect(farX, cy, s, s),  QRect(left, farY, s, s),
            QRect(cx, farY, s, s),  QRect(farX, farY, s, s)};
}

int handleAt(const Handles &handles, const QPoint &point)
{
    // On a small frame the handles overlap, and the lowest index wins.
    for (int i = 0; i < HandleCount; ++i) {
        if (handles[i].contains(point))
            return i;
    }
    return -1;
}

bool onFrameEdge(const QRect &rect, const QPoint &point)
{
    const int x = point.x();
    const int y = point.y();
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    const bool withinX = l <= x && x <= r;
    const bool withinY = t <= y && y <= b;
    // Each band ends with its side, so the outer corners are left out: for a frame starting at
    // (100,100), (97,100) hits but (97,97) does not.
    return (withinX && t - 5 <= y && y <= t + 5) || (withinX && b - 5 <= y && y <= b + 5)
        || (withinY && l - 5 <= x && x <= l + 5) || (withinY && r - 5 <= x && x <= r + 5);
}

Qt::CursorShape handleCursor(int handle)
{
    static constexpr Qt::CursorShape cursors[HandleCount] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
    // The -1 that handleAt() returns for no handle gets the plain arrow.
    return handle >= 0 && handle < HandleCount ? cursors[handle] : Qt::ArrowCursor;
}

QRect dragHandle(const QRect &rect, int handle, const QPoint &point)
{
    QRect r = rect;
    switch (handle) {
    case 0: r.setLeft(point.x()); r.setTop(point.y()); break;
    case 1: r.setTop(point.y()); break;
    case 2: r.setRight(point.x()); r.setTop(point.y()); break;
    case 3: r.setLeft(point.x()); break;
    case 4: r.setRight(point.x()); break;
    case 5: r.setLeft(point.x()); r.setBottom(point.y()); break;
    case 6: r.setBottom(point.y()); break;
    case 7: r.setRight(point.x()); r.setBottom(point.y()); break;
    default: break;
    }
    return r;
}

QRect normalizedFrame(const QRect &rect)
{
    int left = rect.left();
    int right = rect.right();
    int top = rect.top();
    int bottom = rect.bottom();
    // An empty rectangle, with right = left - 1, is not inverted and stays as it is. Left 50 and
    // right 20 become 20 and 50.
    if (right < left - 1)
        std::swap(left, right);
    if (bottom < top - 1)
        std::swap(top, bottom);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace ViewGeometry
