#include "maskgeometry.h"

namespace MaskGeometry {

QRect maskBounds(const QImage &mask)
{
    int left = EmptyLow;
    int top = EmptyLow;
    int right = EmptyHigh;
    int bottom = EmptyHigh;
    if (mask.isNull())
        return QRect(QPoint(left, top), QPoint(right, bottom));

    // Painted means a non-zero ARGB value; converting keeps that for every format.
    const QImage argb = mask.format() == QImage::Format_ARGB32
        ? mask
        : mask.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb any = 0;
        for (int x = 0; x < width; ++x)
            any |= line[x];
        if (!any)
            continue;
        int first = 0;
        while (!line[first])
            ++first;
        int last = width - 1;
        while (!line[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect sourceRectAround(const QRect &maskBounds, const QSize &imageSize)
{
    const qint64 left = maskBounds.left();
    const qint64 top = maskBounds.top();
    const qint64 right = maskBounds.right();
    const qint64 bottom = maskBounds.bottom();
    const qint64 grow = std::max<qint64>((right - left + 1) / 2, 50);

    const qint64 newLeft = left - grow > 0 ? left - grow : 0;
    const qint64 newTop = top - 5 > 0 ? top - 5 : 0;
    const qint64 newRight = right + grow < imageSize.width() ? right + grow : imageSize.width();
    const qint64 newBottom = bottom + 5 < imageSize.height() ? bottom + 5 : imageSize.height();
    return QRect(QPoint(int(newLeft), int(newTop)), QPoint(int(newRight), int(newBottom)));
}

} // namespace MaskGeometry
