/*
 * Turns an image file into a one-byte-per-pixel mask and writes such a mask back as a grey image.
 * load() decides each pixel with isMasked(), stores 255 or 0 in mask, and in the same pass gathers
 * the bounding rectangle into bounds. fits() compares the size of mask with a photo's, so it means
 * something only after a load. Failures return false with the explanation in reason.
 */
#include "maskfile.h"

#include "imagefile.h"
#include "maskgeometry.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows converted at a time: a whole 100-megapixel mask in 32 bits would take
// 400 MB for a moment; a band of rows takes a few.
constexpr int BandRows = 64;

// Both tests must pass: opaque pure red counts, since its brightest channel is 255, while white at
// alpha 100 does not.
bool isMasked(QRgb v)
{
    return qAlpha(v) >= 128 && std::max({qRed(v), qGreen(v), qBlue(v)}) >= 128;
}

} // namespace

bool MaskFile::fits(const QSize &photoSize, QString *reason) const
{
    if (mask.size() == photoSize)
        return true;
    *reason = QStringLiteral("the mask is %1x%2 but the photo is %3x%4")
                  .arg(mask.width()).arg(mask.height()).arg(photoSize.width()).arg(photoSize.height());
    return false;
}

bool MaskFile::load(const QString &path, QString *reason)
{
    QImage file;
    if (!ImageFile::read(path, &file, reason))
        return false;
    mask = QImage(file.size(), QImage::Format_Alpha8);
    if (mask.isNull()) {
        *reason = QStringLiteral("not enough memory for the mask");
        return false;
    }
    int left = MaskGeometry::EmptyLow, top = MaskGeometry::EmptyLow;
    int right = MaskGeometry::EmptyHigh, bottom = MaskGeometry::EmptyHigh;
    // Both formats hold a QRgb per pixel, and RGB32 has its alpha at 255, so rows are read in
    // place and band stays null.
    const bool direct = file.format() == QImage::Format_ARGB32 || file.format() == QImage::Format_RGB32;
    for (int bandTop = 0; bandTop < file.height(); bandTop += BandRows) {
        // The last band may be shorter: a height of 150 gives 64, 64 and 22 rows.
        const int rows = std::min(BandRows, file.height() - bandTop);
        const QImage band = direct ? QImage()
                                   : file.copy(0, bandTop, file.width(), rows).convertToFormat(QImage::Format_ARGB32);
        if (!direct && band.isNull()) {
            *reason = QStringLiteral("not enough memory for the mask");
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            const int y = bandTop + row;
            const QRgb *in = reinterpret_cast<const QRgb *>(direct ? file.constScanLine(y) : band.constScanLine(row));
            uchar *out = mask.scanLine(y);
            int first = -1, last = -1;
            for (int x = 0; x < file.width(); ++x) {
                const bool masked = isMasked(in[x]);
                out[x] = masked ? 255 : 0;
                if (masked) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            if (first >= 0) {
                left = std::min(left, first);
                right = std::max(right, last);
                top = std::min(top, y);
                // Rows are visited downwards, so the latest masked row is the lowest and needs no
                // max.
                bottom = y;
            }
        }
    }
    // Both corners are inclusive: a single masked pixel gives a 1x1 rectangle. With nothing
    // masked, the corners keep their MaskGeometry starting values.
    bounds = QRect(QPoint(left, top), QPoint(right, bottom));
    return true;
}

bool MaskFile::save(const QImage &mask, const QString &path, QString *reason)
{
    QImage grey(mask.size(), QImage::Format_Grayscale8);
    if (grey.isNull()) {
        *reason = QStringLiteral("not enough memory for the mask");
        return false;
    }
    // Copies width bytes per row, so mask must have 8 bits per pixel; going row by row keeps scan
    // line padding out of it.
    for (int y = 0; y < mask.height(); ++y)
        std::memcpy(grey.scanLine(y), mask.constScanLine(y), std::size_t(mask.width()));
    // Through the photos' own save, which replaces a file only once the new one is
    // wholly on the disk.
    return ImageFile::write(grey, path, ImageFile::WriteOptions::FormatDefault, reason);
}
