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

// The scan line of image row y from column x on.
template<class T>
const T *lineAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const T *>(image.constScanLine(y)) + x;
}

// A camera-size source region is tens of megabytes: the formats photos and masks
// come in most are read straight from their scan lines, without the copy and
// conversion argbPart() makes. Returns false for every other format.
bool readPixelsInPlace(const QImage &image, const QRect &part, QRgb *pixels, qsizetype width)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // What the conversion to 32-bit ARGB gives: RGB32's alpha byte set.
    const QRgb alpha = format == QImage::Format_RGB32 ? 0xff000000u : 0u;
    for (int y = 0; y < part.height(); ++y) {
        const QRgb *line = lineAt<QRgb>(image, part.left(), part.top() + y);
        QRgb *out = pixels + y * width;
        for (int x = 0; x < part.width(); ++x)
            out[x] = line[x] | alpha;
    }
    return true;
}

bool readMaskInPlace(const QImage &mask, const QRect &part, std::uint8_t *flags, qsizetype width)
{
    const QImage::Format format = mask.format();
    if (format == QImage::Format_Alpha8) {
        for (int y = 0; y < part.height(); ++y) {
            const std::uint8_t *line = lineAt<std::uint8_t>(mask, part.left(), part.top() + y);
            std::uint8_t *out = flags + y * width;
            for (int x = 0; x < part.width(); ++x)
                out[x] = line[x] ? 255 : 0;
        }
        return true;
    }
    if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < part.height(); ++y) {
        const QRgb *line = lineAt<QRgb>(mask, part.left(), part.top() + y);
        std::uint8_t *out = flags + y * width;
        for (int x = 0; x < part.width(); ++x)
            out[x] = line[x] ? 255 : 0;
    }
    return true;
}

} // namespace

void readPixels(const QImage &image, const QRect &region, QRgb *pixels)
{
    const qsizetype width = region.width();
    std::memset(pixels, 0, sizeof(QRgb) * std::size_t(width) * std::size_t(region.height()));
    if (const QRect part = region.intersected(image.rect()); !part.isEmpty()
        && readPixelsInPlace(image, part, pixels + (part.top() - region.top()) * width + (part.left() - region.left()),
                             width))
        return;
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
    if (const QRect part = region.intersected(imageRect).intersected(mask.rect()); !part.isEmpty()
        && readMaskInPlace(mask, part, flags + (part.top() - region.top()) * width + (part.left() - region.left()),
                           width))
        return;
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
