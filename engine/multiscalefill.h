#ifndef MULTISCALEFILL_H
#define MULTISCALEFILL_H

#include "cancelpoll.h"
#include "maskclusters.h"
#include "regionfill.h"
#include "scalelevel.h"

#include <QRect>

#include <cstdint>
#include <optional>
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
//
// Parts of the mask far enough apart that no level of one sees the other are
// filled one after the other, each in the rectangle around it alone, so that
// the memory follows the hole and not the rectangle spanning its parts.
class MultiScaleFill
{
public:
    MultiScaleFill(const FillRequest &request, FillObserver &observer);

    // Nothing when the method cannot work on the request (no whole patch in the
    // source, nothing masked): the exact method fills it then. Throws
    // CancelPoll::Canceled when the observer cancels between two searches.
    std::optional<FillResult> run();

private:
    // One part of the hole and the rectangles it is worked on in.
    struct Part
    {
        MaskCluster cluster;
        QRect source; // in the image
        QRect work;   // in the image: the part's surroundings and its source
        bool alone = true; // the only part: every masked pixel of work is filled
    };

    // With shared, the source is shared with other parts.
    Part partFor(const MaskCluster &cluster, const QRect &source, bool shared) const;
    bool buildLevels(const Part &part);
    // Marks the known pixels of band (image coordinates) the user excluded in
    // masked, the band's flags.
    void markExcluded(const QRect &band, std::uint8_t *masked) const;
    int roundsAt(std::size_t level) const;
    bool refine(std::uint32_t seed, std::vector<Point> *sources);
    // Counts work done and reports whole percents; true when the observer cancels.
    bool advance(std::int64_t units);

    const FillRequest &request;
    FillObserver &observer;
    CancelPoll poll; // the stages between the searches, which poll through advance()
    std::vector<ScaleLevel> levels; // finest first; the refinement drops each once done
    std::size_t coarsest = 0;
    // Progress: the masked pixels of the parts done and of all, and the units of
    // the part being filled.
    std::int64_t pixelsBefore = 0;
    std::int64_t pixelsHere = 1;
    std::int64_t pixelsInAll = 1;
    std::int64_t totalUnits = 1;
    std::int64_t doneUnits = 0;
    int reported = -1;
    FillStats stats;
    std::uint32_t generatorState = 0;
};

#endif
