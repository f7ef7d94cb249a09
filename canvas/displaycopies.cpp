#include "displaycopies.h"

#include "blockaverage.h"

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
            out[x] = blockAverage(upper[x0], upper[x1], lower[x0], lower[x1]);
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

QImage reduced(const QImage &image, const QSize &size, const Cancelled &cancelled)
{
    const int width = image.width();
    const int height = image.height();
    const int outWidth = size.width();
    const int outHeight = size.height();
    if (image.isNull() || outWidth < 1 || outHeight < 1 || outWidth > width || outHeight > height)
        return QImage();
    // Measured in 1/outWidth of a source pixel, output column i covers
    // [i * width, (i + 1) * width) and source column s [s * outWidth, (s + 1) * outWidth):
    // the overlaps are whole numbers and each output's weights add up to width.
    // Rows likewise, so every output pixel is an area average, rounded once.
    std::vector<int> firstSource(static_cast<std::size_t>(outWidth));
    std::vector<int> firstWeight(std::size_t(outWidth) + 1);
    std::vector<quint32> columnWeights;
    for (int i = 0; i < outWidth; ++i) {
        const qint64 from = qint64(i) * width;
        const qint64 to = from + width;
        firstSource[std::size_t(i)] = int(from / outWidth);
        firstWeight[std::size_t(i)] = int(columnWeights.size());
        for (qint64 s = from / outWidth; s * outWidth < to; ++s)
            columnWeights.push_back(quint32(std::min(to, (s + 1) * outWidth) - std::max(from, s * outWidth)));
    }
    firstWeight[std::size_t(outWidth)] = int(columnWeights.size());

    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32;
    QImage out(size, format);
    if (out.isNull())
        return out;
    out.setColorSpace(image.colorSpace());
    const double perTotal = 1.0 / (double(width) * double(height));
    // A source row's sums across (each at most 255 * width) and an output row's
    // sums down, per channel.
    std::vector<quint32> across(std::size_t(outWidth) * 4);
    std::vector<quint64> down(std::size_t(outWidth) * 4);
    const int bandOutRows = std::max(1, int(qint64(bandRows(width)) * outHeight / height));
    for (int j0 = 0; j0 < outHeight; j0 += bandOutRows) {
        if (cancelled && cancelled())
            return QImage();
        const int j1 = std::min(outHeight, j0 + bandOutRows);
        const int top = int(qint64(j0) * height / outHeight);
        const int bottom = int((qint64(j1) * height + outHeight - 1) / outHeight);
        // Read where it is when the painter's format already; the rows converted otherwise.
        const bool direct = image.format() == format;
        const QImage band = direct ? image : drawable(image.copy(0, top, width, bottom - top));
        const int bandTop = direct ? 0 : top;
        if (band.isNull())
            return QImage();
        int acrossRow = -1; // the source row across holds; shared by two output rows at most
        for (int j = j0; j < j1; ++j) {
            std::fill(down.begin(), down.end(), 0);
            const qint64 from = qint64(j) * height;
            const qint64 to = from + height;
            for (qint64 r = from / outHeight; r * outHeight < to; ++r) {
                if (r != acrossRow) {
                    const auto *line = reinterpret_cast<const QRgb *>(band.constScanLine(int(r) - bandTop));
                    quint32 *sums = across.data();
                    for (int i = 0; i < outWidth; ++i, sums += 4) {
                        const QRgb *source = line + firstSource[std::size_t(i)];
                        const quint32 *weight = columnWeights.data() + firstWeight[std::size_t(i)];
                        const int count = firstWeight[std::size_t(i) + 1] - firstWeight[std::size_t(i)];
                        quint32 a = 0, red = 0, green = 0, blue = 0;
                        for (int k = 0; k < count; ++k) {
                            const QRgb p = source[k];
                            a += weight[k] * (p >> 24);
                            red += weight[k] * ((p >> 16) & 0xff);
                            green += weight[k] * ((p >> 8) & 0xff);
                            blue += weight[k] * (p & 0xff);
                        }
                        sums[0] = a, sums[1] = red, sums[2] = green, sums[3] = blue;
                    }
                    acrossRow = int(r);
                }
                const quint64 rowWeight = quint64(std::min(to, (r + 1) * outHeight) - std::max(from, r * outHeight));
                for (std::size_t c = 0; c < down.size(); ++c)
                    down[c] += rowWeight * across[c];
            }
            auto *outLine = reinterpret_cast<QRgb *>(out.scanLine(j));
            const quint64 *sums = down.data();
            for (int i = 0; i < outWidth; ++i, sums += 4) {
                const auto average = [perTotal](quint64 value) { return QRgb(double(value) * perTotal + 0.5); };
                outLine[i] = average(sums[0]) << 24 | average(sums[1]) << 16 | average(sums[2]) << 8 | average(sums[3]);
            }
        }
    }
    return out;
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
