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

// The half-width of the disc at each vertical distance 0..radius.
std::vector<int> discHalfWidths(int radius)
{
    std::vector<int> widths(std::size_t(radius) + 1);
    for (int dy = 0; dy <= radius; ++dy)
        widths[std::size_t(dy)] = int(std::floor(std::sqrt(double(radius) * radius - double(dy) * dy)));
    return widths;
}

// Whether a pixel counted by counts lies within the disc around (x, y).
bool withinReach(RowCounts &counts, const QRect &region, const std::vector<int> &widths, int x, int y)
{
    const int radius = int(widths.size()) - 1;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int row = y + dy;
        if (row < region.top() || row > region.bottom())
            continue;
        const int w = widths[std::size_t(std::abs(dy))];
        if (counts.marked(row, x - w, x + w) > 0)
            return true;
    }
    return false;
}

} // namespace

QRect grow(QImage &mask, const QRect &area, int radius, QRgb paint)
{
    const QRect painted = area.intersected(mask.rect());
    if (painted.isEmpty() || radius <= 0)
        return painted;
    const QRect region = painted.adjusted(-radius, -radius, radius, radius).intersected(mask.rect());
    // The source rows are read while later rows are written: a copy of the
    // region keeps the disc reading what was painted before this call.
    const QImage before = mask.copy(region);
    const QRect local(QPoint(0, 0), region.size());
    RowCounts counts(before, local, radius, true);
    const std::vector<int> widths = discHalfWidths(radius);
    for (int y = 0; y < local.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(mask.scanLine(region.top() + y)) + region.left();
        for (int x = 0; x < local.width(); ++x)
            if (!out[x] && withinReach(counts, local, widths, x, y))
                out[x] = paint;
    }
    return region;
}

QRect shrink(QImage &mask, const QRect &area, int radius)
{
    const QRect painted = area.intersected(mask.rect());
    if (painted.isEmpty() || radius <= 0)
        return painted;
    const QRect region = painted.adjusted(-radius, -radius, radius, radius).intersected(mask.rect());
    const QImage before = mask.copy(region);
    const QRect local(QPoint(0, 0), region.size());
    RowCounts counts(before, local, radius, false);
    const std::vector<int> widths = discHalfWidths(radius);
    for (int y = painted.top(); y <= painted.bottom(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = painted.left(); x <= painted.right(); ++x)
            if (out[x] && withinReach(counts, local, widths, x - region.left(), y - region.top()))
                out[x] = 0;
    }
    return painted;
}

} // namespace MaskMorphology
