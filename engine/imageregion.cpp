#include "imageregion.h"

#include "cancelpoll.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ImageRegion {

namespace {

bool isPremultiplied(const QImage &image)
{
    return image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
}

// The part of a region that lies in an image, as 32-bit lines holding what
// QImage::pixel() gives once alpha is or-ed in (premultiplied values for a
// premultiplied image). The formats photos and masks come in most are read where
// they lie: a camera-size source region is tens of megabytes, too much to copy
// and convert first. Any other format is converted.
struct ArgbLines
{
    QImage image;    // the image itself, or a converted copy of the part
    QRect part;      // the part of the region in the image; empty when disjoint
    QPoint origin;   // where part's top left corner lies in image
    QRgb alpha = 0;  // what RGB32's unused byte reads as

    const QRgb *line(int y) const
    {
        return reinterpret_cast<const QRgb *>(image.constScanLine(origin.y() + y)) + origin.x();
    }
};

ArgbLines argbLines(const QImage &image, const QRect &region)
{
    ArgbLines lines;
    lines.part = region.intersected(image.rect());
    if (lines.part.isEmpty())
        return lines;
    switch (image.format()) {
    case QImage::Format_RGB32:
        lines.alpha = 0xff000000u;
        Q_FALLTHROUGH();
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        lines.image = image;
        lines.origin = lines.part.topLeft();
        return lines;
    default:
        break;
    }
    lines.image = image.copy(lines.part).convertToFormat(isPremultiplied(image) ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_ARGB32);
    // QImage reports a failed allocation as a null image; reading zeros instead
    // would fill with colours that are not in the photo.
    if (lines.image.isNull())
        throw std::bad_alloc();
    return lines;
}

} // namespace

void readPixels(const QImage &image, const QRect &region, QRgb *pixels)
{
    const qsizetype width = region.width();
    std::memset(pixels, 0, sizeof(QRgb) * std::size_t(width) * std::size_t(region.height()));
    const ArgbLines lines = argbLines(image, region);
    if (lines.part.isEmpty())
        return;
    QRgb *first = pixels + (lines.part.top() - region.top()) * width + (lines.part.left() - region.left());
    for (int y = 0; y < lines.part.height(); ++y) {
        const QRgb *line = lines.line(y);
        QRgb *out = first + y * width;
        for (int x = 0; x < lines.part.width(); ++x)
            out[x] = line[x] | lines.alpha;
    }
}

void readMask(const QImage &mask, const QRect &imageRect, const QRect &region, std::uint8_t *flags)
{
    const qsizetype width = region.width();
    std::memset(flags, 0, std::size_t(width) * std::size_t(region.height()));
    const QRect inImage = region.intersected(imageRect);
    if (mask.format() == QImage::Format_Alpha8) {
        // The window's own masks: one byte a pixel, read where they lie.
        const QRect part = inImage.intersected(mask.rect());
        if (part.isEmpty())
            return;
        std::uint8_t *first = flags + (part.top() - region.top()) * width + (part.left() - region.left());
        for (int y = 0; y < part.height(); ++y) {
            const std::uint8_t *line = mask.constScanLine(part.top() + y) + part.left();
            std::uint8_t *out = first + y * width;
            for (int x = 0; x < part.width(); ++x)
                out[x] = line[x] ? 255 : 0;
        }
        return;
    }
    const ArgbLines lines = argbLines(mask, inImage);
    if (lines.part.isEmpty())
        return;
    std::uint8_t *first = flags + (lines.part.top() - region.top()) * width + (lines.part.left() - region.left());
    for (int y = 0; y < lines.part.height(); ++y) {
        const QRgb *line = lines.line(y);
        std::uint8_t *out = first + y * width;
        for (int x = 0; x < lines.part.width(); ++x)
            out[x] = (line[x] | lines.alpha) ? 255 : 0;
    }
}

bool holdsMaskValue(const QImage &mask, const QRect &imageRect, const QRect &region, bool masked, CancelPoll &poll)
{
    const QRect inImage = region.intersected(imageRect);
    if (inImage.isEmpty())
        return false;
    // About a megabyte of flags a band.
    const int bandRows = std::max(1, (1 << 20) / inImage.width());
    const std::uint8_t wanted = masked ? 255 : 0;
    std::vector<std::uint8_t> flags;
    for (int top = inImage.top(); top <= inImage.bottom(); top += bandRows) {
        const QRect band(inImage.left(), top, inImage.width(), std::min(bandRows, inImage.bottom() - top + 1));
        flags.resize(std::size_t(band.width()) * std::size_t(band.height()));
        readMask(mask, imageRect, band, flags.data());
        if (std::find(flags.begin(), flags.end(), wanted) != flags.end())
            return true;
        poll.step(std::int64_t(flags.size()));
    }
    return false;
}

} // namespace ImageRegion
