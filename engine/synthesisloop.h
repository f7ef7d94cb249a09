#ifndef SYNTHESISLOOP_H
#define SYNTHESISLOOP_H

#include "candidatescorer.h"
#include "fillworkspace.h"
#include "randomgenerator.h"
#include "regionfill.h"

#include <cstdint>

struct VisitOutcome;

// The visits of a fill: for each point of the visiting order, poll for cancel,
// report progress, score the visit and write its choice. With a second core the
// next visit is scored ahead on another thread while the current one is scored
// here, and kept only if nothing it read or drew has changed since, so that
// every visit chooses what it would have chosen alone.
class SynthesisLoop
{
public:
    SynthesisLoop(FillWorkspace &ws, RandomGenerator &rng, FillObserver &observer, FillStats &stats);

    // Runs every visit of ws.fillOrder; false when the observer cancelled. Polls
    // and reports only on the calling thread; any thread it starts has ended when
    // it returns.
    template<CandidateScorer Scorer>
    bool run(const Scorer &scorer, SecondCore secondCore);

private:
    bool pollAndReport(std::int64_t i);
    void prefetchAround(const Point &p) const;
    void commit(const Point &p, const VisitOutcome &outcome);

    FillWorkspace &ws;
    RandomGenerator &rng;
    FillObserver &observer;
    FillStats &stats;
};

#endif
