/*
 * Hands out one workspace per thread and holds the plain scorer, which sums colour differences
 * between a visit's neighbours and the source pixels lying at the same offsets around a candidate.
 */
#include "fillworkspace.h"

FillWorkspace &FillWorkspace::instance()
{
    // One per thread: the batch tool fills several photos at once.
    static thread_local FillWorkspace workspace;
    return workspace;
}

void FillWorkspace::tryCandidate(VisitState &visit, const Point &c) const
{
    const NeighbourSet &neighbours = visit.neighbours;
    const int bestScore = visit.bestScore;
    int sum = 0;
    for (int i = 0; i < neighbours.count; ++i) {
        const int qx = c.x + neighbours.offset[i].dx;
        const int qy = c.y + neighbours.offset[i].dy;
        // An unusable position adds a penalty but does not reject the candidate by itself. Entry 0
        // gets only this test; its colour is not compared.
        if (qx < 0 || qy < 0 || qx >= sourceWidth || qy >= sourceHeight
            || !sourceAllowed[std::size_t(qy) * sourceWidth + qx]) {
            sum += DifferenceTable::Unusable;
        } else if (i != 0) {
            const QRgb n = neighbours.colour[i];
            const QRgb s = sourcePixels[std::size_t(qy) * sourceWidth + qx];
            sum += differenceTable(qRed(n) - qRed(s)) + differenceTable(qGreen(n) - qGreen(s))
                + differenceTable(qBlue(n) - qBlue(s));
        }
        // Equality stops too, so the earlier of two tied candidates stays.
        if (sum >= bestScore)
            return;
    }
    visit.bestScore = sum;
    visit.bestPoint = c;
}
