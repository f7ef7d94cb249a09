#include "imageregion.h"

#include <cstring>
#include <new>

namespace ImageRegion {

namespace {

bool isPremultiplied(const QImage &image)
{
    return image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
}

// The part of region that lies in image, as a 32-bit copy holding what
// QImage::pixel() gives: premultiplied values for a premultiplied image. Null
// when disjoint.
QImage argbPart(const QImage &image, const QRect &region, QRect *part)
{
    *part = region.intersected(image.rect());
    if (part->isEmpty())
        return QImage();
    const QImage::Format format = isPremultiplied(image) ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_ARGB32;
    QImage copy = image.copy(*part);
    if (copy.format() != format)
        copy = copy.convertToFormat(format);
    // QImage reports a failed allocation as a null image; reading zeros instead
    // would fill with colours that are not in the photo.
    if (copy.isNull())
        throw std::bad_alloc();
    return copy;
}

} // namespace

void readPixels(const QImage &image, const QRect &region, QRgb *pixels)
{
    const qsizetype width = region.width();
    std::memset(pixels, 0, sizeof(QRgb) * std::size_t(width) * std::size_t(region.height()));
    QRect part;
    const QImage copy = argbPart(image, region, &part);
    if (copy.isNull())
        return;
    const int dx = part.left() - region.left();
    const int dy = part.top() - region.top();
    for (int y = 0; y < copy.height(); ++y) {
        std::memcpy(pixels + (y + dy) * width + dx, copy.constScanLine(y),
                    sizeof(QRgb) * std::size_t(copy.width()));
    }
}

void readMask(const QImage &mask, const QRect &imageRect, const QRect &region, std::uint8_t *flags)
{
    const qsizetype width = region.width();
    std::memset(flags, 0, std::size_t(width) * std::size_t(region.height()));
    QRect part;
    const QImage copy = argbPart(mask, region.intersected(imageRect), &part);
    if (copy.isNull())
        return;
    const int dx = part.left() - region.left();
    const int dy = part.top() - region.top();
    for (int y = 0; y < copy.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(copy.constScanLine(y));
        std::uint8_t *out = flags + (y + dy) * width + dx;
        for (int x = 0; x < copy.width(); ++x)
            out[x] = line[x] ? 255 : 0;
    }
}

} // namespace ImageRegion
