#include "maskmorphology.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace MaskMorphology {

namespace {

// Answers "is there a marked pixel in row y between x0 and x1?" for the rows of
// a region, keeping the running counts of only the 2r + 1 rows a disc spans.
class RowCounts
{
public:
    RowCounts(const QImage &mask, const QRect &region, int radius, bool countPainted)
        : mask(mask), region(region), countPainted(countPainted), rows(2 * radius + 1),
          counts(std::size_t(rows) * std::size_t(region.width() + 1)), rowOfSlot(std::size_t(rows), -1)
    {
    }

    // Marked pixels in row y (image coordinates, within the region) from x0 to x1,
    // both clamped to the region.
    int marked(int y, int x0, int x1)
    {
        const int *row = countsOf(y);
        const int first = std::max(x0, region.left()) - region.left();
        const int last = std::min(x1, region.right()) - region.left();
        return first > last ? 0 : row[last + 1] - row[first];
    }

private:
    const int *countsOf(int y)
    {
        const std::size_t slot = std::size_t(y % rows);
        int *row = counts.data() + slot * std::size_t(region.width() + 1);
        if (rowOfSlot[slot] != y) {
            const auto *pixels = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            row[0] = 0;
            for (int x = 0; x < region.width(); ++x)
                row[x + 1] = row[x] + ((pixels[region.left() + x] != 0) == countPainted ? 1 : 0);
            rowOfSlot[slot] = y;
        }
        return row;
    }

    const QImage &mask;
    QRect region;
    bool countPainted;
    int rows;
    std::vector<int> counts;
    std::vector<int> rowOfSlot;
};

// Whether a pixel of the wanted kind (painted or not) lies within a disc of
// radius around a point, for the points of area. Reads a copy of the area grown
// by the radius, so that the mask may be written meanwhile.
class DiscReach
{
public:
    DiscReach(const QImage &mask, const QRect &area, int radius, bool countPainted)
        : region(area.adjusted(-radius, -radius, radius, radius).intersected(mask.rect())),
          before(mask.copy(region)), local(QPoint(0, 0), region.size()),
          counts(before, local, radius, countPainted), widths(std::size_t(radius) + 1)
    {
        for (int dy = 0; dy <= radius; ++dy)
            widths[std::size_t(dy)] = int(std::floor(std::sqrt(double(radius) * radius - double(dy) * dy)));
    }

    // Image coordinates; whether to paint a pixel, or to clear it.
    bool near(int x, int y)
    {
        x -= region.left();
        y -= region.top();
        const int radius = int(widths.size()) - 1;
        for (int dy = -radius; dy <= radius; ++dy) {
            const int row = y + dy;
            if (row < 0 || row >= local.height())
                continue;
            const int w = widths[std::size_t(std::abs(dy))];
            if (counts.marked(row, x - w, x + w) > 0)
                return true;
        }
        return false;
    }

    const QRect region; // the area grown by the radius, within the image

private:
    const QImage before;
    const QRect local;
    RowCounts counts;
    std::vector<int> widths; // the disc's half-width at each vertical distance
};

} // namespace

QRect grow(QImage &mask, const QRect &area, int radius, QRgb paint)
{
    const QRect painted = area.intersected(mask.rect());
    if (painted.isEmpty() || radius <= 0)
        return painted;
    DiscReach reach(mask, painted, radius, true);
    const QRect &region = reach.region;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = region.left(); x <= region.right(); ++x)
            if (!out[x] && reach.near(x, y))
                out[x] = paint;
    }
    return region;
}

QRect shrink(QImage &mask, const QRect &area, int radius)
{
    const QRect painted = area.intersected(mask.rect());
    if (painted.isEmpty() || radius <= 0)
        return painted;
    DiscReach reach(mask, painted, radius, false);
    for (int y = painted.top(); y <= painted.bottom(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = painted.left(); x <= painted.right(); ++x)
            if (out[x] && reach.near(x, y))
                out[x] = 0;
    }
    return painted;
}

} // namespace MaskMorphology
