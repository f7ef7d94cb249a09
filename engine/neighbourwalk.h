#ifndef NEIGHBOURWALK_H
#define NEIGHBOURWALK_H

#include "fillworkspace.h"

#include <climits>
#include <cstdint>
#include <vector>

// Gathers the neighbour set of the point being visited: walks the offset list
// from its start and takes the first 16 known pixels of the target region, the
// point itself first. It reads the target's cells (TargetCell) with
// SharedAccess, and says how far it looked, so that a walk made ahead of time can
// be checked against a pixel written since. Each thread walks with its own.
class NeighbourWalk
{
public:
    // A walk that went past the offset list: it may have looked anywhere.
    static constexpr int Everywhere = INT_MAX;

    // cells: one TargetCell per target pixel, row-major.
    NeighbourWalk(const FillWorkspace &ws, const std::uint64_t *cells) : ws(ws), cells(cells) {}

    // Fills set for point p, which counts as known. Returns how many entries of
    // the offset list it examined, or Everywhere.
    int gather(const Point &p, NeighbourSet &set);

    // Whether a walk from p that returned reach looked at the pixel q.
    bool looked(const Point &p, int reach, const Point &q) const;

private:
    static void take(NeighbourSet &set, const Offset &offset, std::uint64_t cell);
    void gatherBeyondList(const Point &p, NeighbourSet &set);

    const FillWorkspace &ws;
    const std::uint64_t *cells;
    std::vector<Offset> found; // the offsets a walk past the list collects
};

#endif
