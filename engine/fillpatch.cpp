/*
 * Copies pixels within an image from each source point to the target at the same index, and lets
 * that be undone. For an undo, storedValues() must run before applyPatch() overwrites the targets;
 * restoreValues() then needs the same patch and an image of the same depth, since the saved bytes
 * carry neither positions nor format.
 */
#include "fillpatch.h"

#include <cstring>
#include <new>

void applyPatch(QImage &image, const FillPatch &patch)
{
    if (patch.isEmpty())
        return;
    // The image may still share its pixels with another; taking its own copy of
    // them can fail, and then scanLine() would give null.
    if (!image.bits())
        throw std::bad_alloc();
    const int depth = image.depth();
    const std::size_t bytes = std::size_t(depth / 8);
    for (std::size_t i = 0; i < patch.targets.size(); ++i) {
        const Point &to = patch.targets[i];
        const Point &from = patch.sources[i];
        // Whole-byte pixels are copied raw, so alpha and palette indices pass unconverted; 1-bit
        // pixels share a byte and must go through their index.
        if (depth % 8 == 0) {
            std::memcpy(image.scanLine(to.y) + bytes * std::size_t(to.x),
                        image.constScanLine(from.y) + bytes * std::size_t(from.x), bytes);
        } else {
            image.setPixel(to.x, to.y, uint(image.pixelIndex(from.x, from.y)));
        }
    }
}

std::size_t bytesPerValue(const QImage &image)
{
    // At 32 bits a value takes 4 bytes; at 1 bit, 1 / 8 would give 0, so each index gets a whole
    // byte.
    return image.depth() >= 8 ? std::size_t(image.depth() / 8) : 1;
}

QByteArray storedValues(const QImage &image, const FillPatch &patch)
{
    const std::size_t bytes = bytesPerValue(image);
    // The loop writes every byte: 3 targets at 32 bits fill exactly 12.
    QByteArray values(qsizetype(bytes * patch.targets.size()), Qt::Uninitialized);
    char *out = values.data();
    for (const Point &p : patch.targets) {
        if (image.depth() >= 8)
            std::memcpy(out, image.constScanLine(p.y) + bytes * std::size_t(p.x), bytes);
        else
            *out = char(image.pixelIndex(p.x, p.y));
        out += bytes;
    }
    return values;
}

void restoreValues(QImage &image, const FillPatch &patch, const QByteArray &values)
{
    if (patch.isEmpty())
        return;
    if (!image.bits())
        throw std::bad_alloc();
    const std::size_t bytes = bytesPerValue(image);
    const char *in = values.constData();
    for (const Point &p : patch.targets) {
        if (image.depth() >= 8)
            std::memcpy(image.scanLine(p.y) + bytes * std::size_t(p.x), in, bytes);
        else
            image.setPixel(p.x, p.y, uint(uchar(*in)));
        in += bytes;
    }
}

void markTargets(const FillPatch &patch, QImage &map)
{
    // Writes one byte per pixel, so map must be 8 bits deep and cover every target; other pixels
    // keep their values.
    for (const Point &p : patch.targets)
        map.scanLine(p.y)[p.x] = 255;
}
