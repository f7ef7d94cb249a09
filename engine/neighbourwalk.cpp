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
    const int direct = std::min(size, DirectEntries);
    for (int e = 1; e < direct; ++e) {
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
    if (direct == size && ws.offsets.complete())
        return size;
    return gatherFromMap(p, set, offsets[direct - 1]);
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

// Where few pixels around p are known: the known pixels after the entry after,
// in list order, from the map, whether the list holds them or not. Search squares
// of doubling size: once a square holds enough of them within its inscribed
// disc, the first of them are exactly the ones a walk would have found, since
// every pixel nearer than that disc lies in the square.
int NeighbourWalk::gatherFromMap(const Point &p, NeighbourSet &set, const Offset &after)
{
    const int need = NeighbourSet::Capacity - set.count;
    const int maxDx = ws.offsets.maxDx();
    const int maxDy = ws.offsets.maxDy();
    const int x0 = std::max(-maxDx, -p.x);
    const int x1 = std::min(maxDx, ws.targetWidth - 1 - p.x);
    const int y0 = std::max(-maxDy, -p.y);
    const int y1 = std::min(maxDy, ws.targetHeight - 1 - p.y);
    // Squared distance to the farthest corner of the area that may hold neighbours.
    const qint64 cornerSq = std::max(qint64(x0) * x0, qint64(x1) * x1) + std::max(qint64(y0) * y0, qint64(y1) * y1);
    const qint64 afterSq = qint64(after.dx) * after.dx + qint64(after.dy) * after.dy;
    qint64 radius = 2 * qint64(std::sqrt(double(afterSq))) + 2;
    for (;;) {
        found.clear();
        const qint64 radiusSq = radius * radius;
        const int ly0 = int(std::max<qint64>(y0, -radius));
        const int ly1 = int(std::min<qint64>(y1, radius));
        const int lx0 = int(std::max<qint64>(x0, -radius));
        const int lx1 = int(std::min<qint64>(x1, radius));
        for (int dy = ly0; dy <= ly1; ++dy) {
            known.forEachKnown(p.y + dy, p.x + lx0, p.x + lx1, [&](int x) {
                const Offset d{x - p.x, dy};
                if (qint64(d.dx) * d.dx + qint64(dy) * dy <= radiusSq && OffsetList::precedes(after, d))
                    found.push_back(d);
            });
        }
        if (int(found.size()) >= need || radiusSq >= cornerSq)
            break;
        radius *= 2;
    }
    const int taken = std::min<int>(need, int(found.size()));
    std::partial_sort(found.begin(), found.begin() + taken, found.end(), OffsetList::precedes);
    for (int j = 0; j < taken; ++j) {
        const std::size_t q = std::size_t(p.y + found[j].dy) * ws.targetWidth + p.x + found[j].dx;
        take(set, found[j], SharedAccess::read(cells[q]));
    }
    if (set.count < NeighbourSet::Capacity)
        return ws.offsets.complete() ? ws.offsets.size() : Everywhere;
    // Within the list: the walk would have stopped at the last neighbour's entry.
    const Offset &last = found[std::size_t(taken) - 1];
    if (qint64(last.dx) * last.dx + qint64(last.dy) * last.dy > ws.offsets.coveredLengthSq())
        return Everywhere;
    const Offset *entries = ws.offsets.data();
    return int(std::lower_bound(entries, entries + ws.offsets.size(), last, OffsetList::precedes) - entries) + 1;
}
