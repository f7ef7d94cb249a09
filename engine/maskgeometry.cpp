/*
 * Finds the smallest rectangle around a mask's painted pixels, and widens such a rectangle into a
 * source area. The scan narrows down from the EmptyLow and EmptyHigh starting values, so a null
 * mask, an area outside it, a failed conversion and a mask with nothing painted all return that
 * same starting rectangle.
 */
#include "maskgeometry.h"

namespace MaskGeometry {

QRect maskBounds(const QImage &mask)
{
    return maskBounds(mask, mask.rect());
}

QRect maskBounds(const QImage &mask, const QRect &area)
{
    int left = EmptyLow;
    int top = EmptyLow;
    int right = EmptyHigh;
    int bottom = EmptyHigh;
    const QRect scanned = area.intersected(mask.rect());
    if (mask.isNull() || scanned.isEmpty())
        return QRect(QPoint(left, top), QPoint(right, bottom));

    // Painted means a non-zero ARGB value; converting keeps that for every format.
    const QImage argb = mask.format() == QImage::Format_ARGB32
        ? mask
        : mask.copy(scanned).convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) // no memory for the copy
        return QRect(QPoint(left, top), QPoint(right, bottom));
    // Coordinates within argb, which is either the whole mask or the scanned part.
    const QPoint origin = mask.format() == QImage::Format_ARGB32 ? QPoint() : scanned.topLeft();
    const int width = scanned.width();
    for (int y = scanned.top(); y <= scanned.bottom(); ++y) {
        // Points at the scanned area's first column, so x below counts from scanned.left() whether
        // argb is the whole mask or the copy.
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y - origin.y()))
            + (scanned.left() - origin.x());
        QRgb any = 0;
        for (int x = 0; x < width; ++x)
            any |= line[x];
        if (!any)
            continue;
        // Both searches need no bounds check: any is non-zero, so the row holds a painted pixel.
        int first = 0;
        while (!line[first])
            ++first;
        int last = width - 1;
        while (!line[last])
            --last;
        left = std::min(left, scanned.left() + first);
        right = std::max(right, scanned.left() + last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect sourceRectAround(const QRect &maskBounds, const QSize &imageSize)
{
    // In 64 bits, since the width and the grown edges could overflow int for extreme bounds.
    const qint64 left = maskBounds.left();
    const qint64 top = maskBounds.top();
    const qint64 right = maskBounds.right();
    const qint64 bottom = maskBounds.bottom();
    // Half the mask's width, at least 50: columns 100 to 299 grow by 100 each side, a
    // 10-pixel-wide mask by 50.
    const qint64 grow = std::max<qint64>((right - left + 1) / 2, 50);

    const qint64 newLeft = left - grow > 0 ? left - grow : 0;
    const qint64 newTop = top - 5 > 0 ? top - 5 : 0;
    const qint64 newRight = right + grow < imageSize.width() ? right + grow : imageSize.width();
    const qint64 newBottom = bottom + 5 < imageSize.height() ? bottom + 5 : imageSize.height();
    return QRect(QPoint(int(newLeft), int(newTop)), QPoint(int(newRight), int(newBottom)));
}

} // namespace MaskGeometry
