/*
 * Compares two images of equal size row by row and marks the pixels whose bytes differ. Both are
 * read in place when they share a format of at least 8 bits a pixel; otherwise each band of rows
 * is first converted. A row that matches as a whole is cleared at once, and only the others are
 * compared pixel by pixel.
 */
#include "changemap.h"

#include <algorithm>
#include <cstring>

namespace ChangeMap {

QImage between(const QImage &opened, const QImage &image)
{
    if (opened.isNull() || opened.size() != image.size())
        return QImage();
    QImage map(image.size(), QImage::Format_Grayscale8);
    if (map.isNull())
        return QImage();
    // Same format: stored bytes compare directly. Otherwise both are brought to
    // 32 bits a band at a time, so the copies stay small.
    const bool direct = opened.format() == image.format() && opened.depth() >= 8;
    const int bytes = direct ? opened.depth() / 8 : 4;
    constexpr int BandRows = 64;
    for (int top = 0; top < image.height(); top += BandRows) {
        // The last band may be shorter: 150 rows make bands of 64, 64 and 22.
        const int rows = std::min(BandRows, image.height() - top);
        QImage before, after;
        if (!direct) {
            const QRect band(0, top, image.width(), rows);
            before = opened.copy(band).convertToFormat(QImage::Format_ARGB32);
            after = image.copy(band).convertToFormat(QImage::Format_ARGB32);
            if (before.isNull() || after.isNull())
                return QImage();
        }
        for (int y = 0; y < rows; ++y) {
            const uchar *was = direct ? opened.constScanLine(top + y) : before.constScanLine(y);
            const uchar *is = direct ? image.constScanLine(top + y) : after.constScanLine(y);
            uchar *out = map.scanLine(top + y);
            // Counts the pixels' bytes only, leaving out any padding at the end of a scan line.
            const std::size_t length = std::size_t(image.width()) * std::size_t(bytes);
            if (std::memcmp(was, is, length) == 0) {
                std::memset(out, 0, std::size_t(image.width()));
                continue;
            }
            for (int x = 0; x < image.width(); ++x)
                out[x] = std::memcmp(was + x * bytes, is + x * bytes, std::size_t(bytes)) ? 255 : 0;
        }
    }
    return map;
}

} // namespace ChangeMap
