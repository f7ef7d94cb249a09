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
        if (depth % 8 == 0) {
            std::memcpy(image.scanLine(to.y) + bytes * std::size_t(to.x),
                        image.constScanLine(from.y) + bytes * std::size_t(from.x), bytes);
        } else {
            image.setPixel(to.x, to.y, uint(image.pixelIndex(from.x, from.y)));
        }
    }
}

void markTargets(const FillPatch &patch, QImage &map)
{
    for (const Point &p : patch.targets)
        map.scanLine(p.y)[p.x] = 255;
}
