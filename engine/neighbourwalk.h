#ifndef NEIGHBOURWALK_H
#define NEIGHBOURWALK_H

#include "fillworkspace.h"
#include "knownmap.h"

#include <climits>
#include <cstdint>
#include <vector>

// Gathers the neighbour set of the point being visited: the first 16 known
// pixels of the target region in the order of the offset list, the point itself
// first. It reads the target's cells (TargetCell) and its map of known pixels with
// SharedAccess, and says how far it looked, so that a walk made ahead of time can
// be checked against a pixel written since. Each thread walks with its own.
class NeighbourWalk
{
public:
    // A walk that went past the offset list: it may have looked anywhere.
    static constexpr int Everywhere = INT_MAX;

    // Entries of the offset list read one by one before the rest is searched in
    // the map of known pixels: where most pixels around are known, reading up
    // to this many costs less than a search of the map.
    static constexpr int DirectEntries = 1024;

    // cells: one TargetCell per target pixel, row-major; known: which of them are known.
    NeighbourWalk(const FillWorkspace &ws, const std::uint64_t *cells, const KnownMap &known)
        : ws(ws), cells(cells), known(known)
    {
    }

    // Fills set for point p, which counts as known. Returns how many entries of
    // the offset list it examined, or Everywhere.
    int gather(const Point &p, NeighbourSet &set);

    // Whether a walk from p that returned reach looked at the pixel q.
    bool looked(const Point &p, int reach, const Point &q) const;

private:
    static void take(NeighbourSet &set, const Offset &offset, std::uint64_t cell);
    int gatherFromMap(const Point &p, NeighbourSet &set, const Offset &after);

    const FillWorkspace &ws;
    const std::uint64_t *cells;
    const KnownMap &known;
    std::vector<Offset> found; // the offsets a search of the map collects
};

#endif
