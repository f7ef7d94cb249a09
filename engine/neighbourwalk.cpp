#include "neighbourwalk.h"

#include "sharedaccess.h"
#include "targetcell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void NeighbourWalk::take(NeighbourSet &set, const Offset &offset, std::uint64_t cell)
{
    set.offset[set.count] = offset;
    set.colour[set.count] = TargetCell::colour(cell);
    set.source[set.count] = TargetCell::source(cell);
    ++set.count;
}

int NeighbourWalk::gather(const Point &p, NeighbourSet &set)
{
    set.count = 0;
    const unsigned width = unsigned(ws.targetWidth);
    const unsigned height = unsigned(ws.targetHeight);
    // The list starts with (0, 0), the point itself.
    take(set, Offset{0, 0}, SharedAccess::read(cells[std::size_t(p.y) * width + p.x]));
    const Offset *offsets = ws.offsets.data();
    const int size = ws.offsets.size();
    for (int e = 1; e < size; ++e) {
        const int qx = p.x + offsets[e].dx;
        const int qy = p.y + offsets[e].dy;
        if (unsigned(qx) >= width || unsigned(qy) >= height)
            continue;
        const std::uint64_t cell = SharedAccess::read(cells[std::size_t(qy) * width + qx]);
        if (!TargetCell::known(cell))
            continue;
        take(set, offsets[e], cell);
        if (set.count == NeighbourSet::Capacity)
            return e + 1;
    }
    if (ws.offsets.complete())
        return size;
    gatherBeyondList(p, set);
    return Everywhere;
}

bool NeighbourWalk::looked(const Point &p, int reach, const Point &q) const
{
    if (reach == Everywhere)
        return true;
    const Offset d{q.x - p.x, q.y - p.y};
    if (std::abs(d.dx) > ws.offsets.maxDx() || std::abs(d.dy) > ws.offsets.maxDy())
        return false;
    // The list is sorted, so the entries examined are those up to the last one.
    return !OffsetList::precedes(ws.offsets[reach - 1], d);
}

// The offset list stops at a radius on large regions. Past it, search squares of
// doubling size: once a square holds enough known pixels beyond the list's radius,
// the nearest of them (in list order) are exactly the ones the full list would
// have given, since every offset of the square's inscribed disc lies in it.
void NeighbourWalk::gatherBeyondList(const Point &p, NeighbourSet &set)
{
    const int need = NeighbourSet::Capacity - set.count;
    const qint64 covered = ws.offsets.coveredLengthSq();
    const int maxDx = ws.offsets.maxDx();
    const int maxDy = ws.offsets.maxDy();
    const int x0 = std::max(-maxDx, -p.x);
    const int x1 = std::min(maxDx, ws.targetWidth - 1 - p.x);
    const int y0 = std::max(-maxDy, -p.y);
    const int y1 = std::min(maxDy, ws.targetHeight - 1 - p.y);
    // Squared distance to the farthest corner of the area that may hold neighbours.
    const qint64 cornerSq = std::max(qint64(x0) * x0, qint64(x1) * x1) + std::max(qint64(y0) * y0, qint64(y1) * y1);
    qint64 radius = 2 * qint64(std::sqrt(double(covered))) + 2;
    for (;;) {
        found.clear();
        const qint64 radiusSq = radius * radius;
        const int ly0 = int(std::max<qint64>(y0, -radius));
        const int ly1 = int(std::min<qint64>(y1, radius));
        const int lx0 = int(std::max<qint64>(x0, -radius));
        const int lx1 = int(std::min<qint64>(x1, radius));
        for (int dy = ly0; dy <= ly1; ++dy) {
            const std::size_t row = std::size_t(p.y + dy) * ws.targetWidth + p.x;
            for (int dx = lx0; dx <= lx1; ++dx) {
                const qint64 lengthSq = qint64(dx) * dx + qint64(dy) * dy;
                if (lengthSq > covered && lengthSq <= radiusSq
                    && TargetCell::known(SharedAccess::read(cells[row + dx])))
                    found.push_back({dx, dy});
            }
        }
        const bool whole = radiusSq >= cornerSq;
        if (int(found.size()) >= need || whole)
            break;
        radius *= 2;
    }
    const int taken = std::min<int>(need, int(found.size()));
    std::partial_sort(found.begin(), found.begin() + taken, found.end(), OffsetList::precedes);
    for (int j = 0; j < taken; ++j) {
        const std::size_t q = std::size_t(p.y + found[j].dy) * ws.targetWidth + p.x + found[j].dx;
        take(set, found[j], SharedAccess::read(cells[q]));
    }
}
