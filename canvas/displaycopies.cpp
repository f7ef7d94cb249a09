#include "displaycopies.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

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

// Roughly a megabyte of 32-bit pixels.
constexpr int BandPixels = 1 << 18;

// Band by band, rows [y, y + rows) of image give the rows of the result from
// firstRow(y) on; copies them into result, made on the first band.
template<typename MakeBand, typename FirstRow>
QImage inBands(const QImage &image, int step, const Cancelled &cancelled, MakeBand makeBand, FirstRow firstRow)
{
    QImage result;
    for (int y = 0; y < image.height(); y += step) {
        if (cancelled && cancelled())
            return QImage();
        const QImage band = makeBand(image.copy(0, y, image.width(), std::min(step, image.height() - y)));
        if (band.isNull())
            return QImage();
        if (result.isNull()) {
            const int rows = firstRow(image.height() - 1) + 1;
            result = QImage(band.width(), rows, band.format());
            if (result.isNull())
                return result;
            result.setColorSpace(band.colorSpace());
        }
        const std::size_t bytes = std::size_t(band.bytesPerLine());
        for (int row = 0; row < band.height(); ++row)
            std::memcpy(result.scanLine(firstRow(y) + row), band.constScanLine(row), bytes);
    }
    return result;
}

} // namespace

int bandRows(int width)
{
    return std::max(2, BandPixels / std::max(width, 1)) & ~1;
}

bool needsConversion(const QImage &image)
{
    const QColorSpace space = image.colorSpace();
    return space.isValid() && space != QColorSpace(QColorSpace::SRgb);
}

QImage toScreen(const QImage &image, const Cancelled &cancelled)
{
    if (image.isNull() || !needsConversion(image))
        return QImage();
    // Pixel by pixel, so a band converts as it would within the whole.
    return inBands(
        image, bandRows(image.width()), cancelled,
        [](const QImage &band) {
            QImage converted = eightBitRgb(band);
            converted.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
            return drawable(converted);
        },
        [](int y) { return y; });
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
            const QRgb a = upper[x0], b = upper[x1], c = lower[x0], d = lower[x1];
            // Per channel: the four bytes' sum, rounded to nearest.
            QRgb sum = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const unsigned channel = ((a >> shift) & 0xff) + ((b >> shift) & 0xff) + ((c >> shift) & 0xff)
                    + ((d >> shift) & 0xff);
                sum |= QRgb((channel + 2) / 4) << shift;
            }
            out[x] = sum;
        }
    }
    return half;
}

QImage halvedInBands(const QImage &image, const Cancelled &cancelled)
{
    // Bands of an even number of rows halve as within the whole; an odd last row
    // is the image's own last row there too.
    return inBands(image, bandRows(image.width()), cancelled, [](const QImage &band) { return halved(band); },
                   [](int y) { return y / 2; });
}

QImage reduced(const QImage &image, const QSize &size)
{
    return drawable(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::vector<QImage> buildLevels(const QImage &image, int minimumExtent, const std::atomic<bool> *cancel)
{
    const Cancelled cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::vector<QImage> levels;
    if (image.isNull())
        return levels;
    levels.push_back(toScreen(image, cancelled));
    // Halvings of the unconverted photo would show it in the wrong colours.
    if (levels.front().isNull() && needsConversion(image))
        return {};
    QImage level = levels.front().isNull() ? image : levels.front();
    while (std::max(level.width(), level.height()) > minimumExtent && !cancelled()) {
        level = halvedInBands(level, cancelled);
        if (level.isNull())
            break;
        levels.push_back(level);
    }
    return levels;
}

} // namespace DisplayCopies
