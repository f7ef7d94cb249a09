#include "displaycopies.h"

#include "blockaverage.h"

#include <QColorSpace>

#include <algorithm>

namespace DisplayCopies {

namespace {

// Straight alpha keeps the colour transform away from premultiplied values.
QImage eightBitRgb(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage drawable(const QImage &image)
{
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

bool needsConversion(const QImage &image)
{
    const QColorSpace space = image.colorSpace();
    return space.isValid() && space != QColorSpace(QColorSpace::SRgb);
}

QImage toScreen(const QImage &image)
{
    if (image.isNull() || !needsConversion(image))
        return QImage();
    QImage converted = eightBitRgb(image);
    converted.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return drawable(converted);
}

QImage halved(const QImage &image)
{
    const QImage source = drawable(image);
    const int width = source.width();
    const int height = source.height();
    const int halfWidth = (width + 1) / 2;
    const int halfHeight = (height + 1) / 2;
    QImage half(halfWidth, halfHeight, source.format());
    half.setColorSpace(source.colorSpace());
    for (int y = 0; y < halfHeight; ++y) {
        const int y0 = 2 * y;
        const int y1 = std::min(y0 + 1, height - 1);
        const auto *upper = reinterpret_cast<const QRgb *>(source.constScanLine(y0));
        const auto *lower = reinterpret_cast<const QRgb *>(source.constScanLine(y1));
        auto *out = reinterpret_cast<QRgb *>(half.scanLine(y));
        for (int x = 0; x < halfWidth; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(x0 + 1, width - 1);
            out[x] = blockAverage(upper[x0], upper[x1], lower[x0], lower[x1]);
        }
    }
    return half;
}

QImage reduced(const QImage &image, const QSize &size)
{
    return drawable(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::vector<QImage> buildLevels(const QImage &image, int minimumExtent, const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::vector<QImage> levels;
    if (image.isNull())
        return levels;
    levels.push_back(toScreen(image));
    QImage level = levels.front().isNull() ? image : levels.front();
    while (std::max(level.width(), level.height()) > minimumExtent && !cancelled()) {
        level = halved(level);
        levels.push_back(level);
    }
    return levels;
}

} // namespace DisplayCopies
