#ifndef VISITSTATE_H
#define VISITSTATE_H

#include "neighbourset.h"
#include "point.h"

// What the scoring of one visit works on: the neighbours of the point being
// filled and the best candidate so far. Each thread that scores visits holds its
// own.
struct VisitState
{
    // Above every sum a candidate can reach, so that the first one scored wins.
    static constexpr int Unscored = 1 << 30;

    NeighbourSet neighbours;
    int bestScore = Unscored;
    Point bestPoint;
};

#endif
