#ifndef MULTISCALEFILL_H
#define MULTISCALEFILL_H

#include "regionfill.h"
#include "scalelevel.h"

#include <QRect>

#include <cstdint>
#include <vector>

// The coarse-to-fine fill (FillMethod::MultiScale). The photo and mask are
// halved until the hole is at most 16 pixels deep (or the source would hold
// too few whole patches). There the clear lines that run into the hole are
// continued first by copied patches and the rest is carried in from its edge
// (EdgeTransport), and patch search and voting build texture on it that fits
// the layout around; every finer level refines the doubled matches of the level
// below, so the layout found at a coarse scale, where whole textures and their
// boundaries are visible at once, carries to the finest. Each masked pixel
// finally takes the value of one real source pixel, as the exact fill's do.
class MultiScaleFill
{
public:
    MultiScaleFill(const FillRequest &request, FillObserver &observer);

    FillResult run();

private:
    bool buildLevels(const QRect &work);
    int roundsAt(std::size_t level) const;
    bool refine(std::vector<Point> *sources);
    // Counts work done and reports whole percents; true when the observer cancels.
    bool advance(std::int64_t units);
    FillResult exactFill() const;

    const FillRequest &request;
    FillObserver &observer;
    std::vector<ScaleLevel> levels; // finest first; the refinement drops each once done
    std::size_t coarsest = 0;
    std::int64_t totalUnits = 1;
    std::int64_t doneUnits = 0;
    int reported = -1;
    FillStats stats;
    std::uint32_t generatorState = 0;
};

#endif
