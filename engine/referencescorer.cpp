/*
 * Tries a visit's candidates one by one, listed or random, until the count runs out or the best
 * score reaches zero.
 */
#include "referencescorer.h"

int ReferenceScorer::tryCandidates(Scratch &, VisitState &visit, const Point *points, int count) const
{
    int scored = 0;
    for (int k = 0; k < count && visit.bestScore != 0; ++k) {
        if (ws.allowed(points[k])) {
            ws.tryCandidate(visit, points[k]);
            ++scored;
        }
    }
    return scored;
}

int ReferenceScorer::tryRandomCandidates(Scratch &, VisitState &visit, RandomGenerator &rng, int maxCount) const
{
    // Must not be zero, since each draw is reduced modulo it; FillRun::setUp() fails when there is
    // no source point.
    const std::uint32_t n = std::uint32_t(ws.sourcePoints.size());
    int scored = 0;
    for (; scored < maxCount && visit.bestScore != 0; ++scored)
        ws.tryCandidate(visit, ws.sourcePoints[rng.draw() % n]);
    return scored;
}
