/*
 * Converts points, rectangles and whole images between a photo's stored pixel layout and its
 * upright view. The upright direction mirrors and flips in stored coordinates first, then makes a
 * quarter turn clockwise if the sides swap; toStored() undoes these steps in reverse order.
 * turnedUpright() follows the same order on pixels, so coordinates and images agree.
 */
#include "orientation.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>

Orientation::Orientation(QImageIOHandler::Transformations transformation, const QSize &stored)
    : turn(transformation), stored(stored)
{
}

QImageIOHandler::Transformations Orientation::fromTag(int tag)
{
    switch (tag) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    // Tag 1 and values outside 1 to 8 mean no change.
    default: return QImageIOHandler::TransformationNone;
    }
}

QPoint Orientation::toUpright(const QPoint &point) const
{
    int x = point.x();
    int y = point.y();
    // Rotate180 sets both the mirror and the flip bit, and Rotate270 adds the quarter turn, so
    // these tests cover every case.
    if (turn & QImageIOHandler::TransformationMirror)
        x = stored.width() - 1 - x;
    if (turn & QImageIOHandler::TransformationFlip)
        y = stored.height() - 1 - y;
    // In a 4x3 stored image turned by 90 degrees, (0,0) becomes (2,0), the top right of the 3x4
    // view.
    return swapsSides() ? QPoint(stored.height() - 1 - y, x) : QPoint(x, y);
}

QPoint Orientation::toStored(const QPoint &point) const
{
    int x = point.x();
    int y = point.y();
    if (swapsSides()) {
        // Kept because x is overwritten before y is worked out from it.
        const int upright = x;
        x = y;
        y = stored.height() - 1 - upright;
    }
    if (turn & QImageIOHandler::TransformationMirror)
        x = stored.width() - 1 - x;
    if (turn & QImageIOHandler::TransformationFlip)
        y = stored.height() - 1 - y;
    return QPoint(x, y);
}

QRect Orientation::toUpright(const QRect &rect) const
{
    const QPoint a = toUpright(rect.topLeft());
    const QPoint b = toUpright(rect.bottomRight());
    // Turning can exchange the corners, so they are sorted again; QRect's corners are inclusive,
    // which keeps the pixel count unchanged.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QImage Orientation::turnedUpright(const QImage &storedPixels) const
{
    if (isNone())
        return storedPixels;
    QImage turned = storedPixels.mirrored(turn & QImageIOHandler::TransformationMirror,
                                          turn & QImageIOHandler::TransformationFlip);
    if (swapsSides())
        turned = turned.transformed(QTransform().rotate(90));
    if (turned.isNull())
        return turned;
    // Colour space, resolution and texts are set again on the new image; horizontal and vertical
    // resolution trade places with the sides.
    turned.setColorSpace(storedPixels.colorSpace());
    turned.setDotsPerMeterX(swapsSides() ? storedPixels.dotsPerMeterY() : storedPixels.dotsPerMeterX());
    turned.setDotsPerMeterY(swapsSides() ? storedPixels.dotsPerMeterX() : storedPixels.dotsPerMeterY());
    for (const QString &key : storedPixels.textKeys())
        turned.setText(key, storedPixels.text(key));
    return turned;
}
