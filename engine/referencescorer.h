#ifndef REFERENCESCORER_H
#define REFERENCESCORER_H

#include "candidatescorer.h"
#include "fillworkspace.h"

// The plain scoring: FillWorkspace::tryCandidate() on every candidate in turn.
// The fast scorer is held to it by the tests, and the benchmarks measure it.
class ReferenceScorer
{
public:
    struct Scratch
    {
    };

    explicit ReferenceScorer(const FillWorkspace &ws) : ws(ws) {}

    void beginVisit(Scratch &, const VisitState &) const {}
    int tryCandidates(Scratch &, VisitState &visit, const Point *points, int count) const;
    int tryRandomCandidates(Scratch &, VisitState &visit, RandomGenerator &rng, int maxCount) const;
    QRgb chosenColour(const Scratch &, const VisitState &visit) const { return ws.sourcePixel(visit.bestPoint); }
    bool looksAhead() const { return false; }
    void foresee(Scratch &, const NeighbourSet &, std::uint32_t) const {}

private:
    const FillWorkspace &ws;
};

static_assert(CandidateScorer<ReferenceScorer>);

#endif
