#ifndef FILLWORKSPACE_H
#define FILLWORKSPACE_H

#include "differencetable.h"
#include "neighbourset.h"
#include "offsetlist.h"
#include "pixelstatus.h"
#include "point.h"

#include <QRgb>

#include <cstdint>
#include <vector>

// The working state of a fill. Each thread has one, reused by every run on that
// thread (one run at a time per thread, so it has no lock); each run replaces its
// buffers and empties its lists. The synthesis reads only these flat arrays,
// never the images.
class FillWorkspace
{
public:
    static FillWorkspace &instance();

    // Target region: the mask bounds grown by 50 pixels; source region: the source
    // rectangle. Sizes are 0 for an empty region.
    int targetWidth = 0;
    int targetHeight = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;

    // Row-major, index y * width + x.
    std::vector<QRgb> targetPixels;       // region colours; masked ones are overwritten
    std::vector<std::uint8_t> targetMask; // 255 where masked (always inside the image)
    std::vector<QRgb> sourcePixels;
    std::vector<std::uint8_t> sourceAllowed; // 255 where the pixel may be copied from
    std::vector<PixelStatus> status;

    std::vector<Point> fillOrder;    // masked target points, then shuffled and extended
    std::vector<Point> sourcePoints; // allowed source points, row-major

    OffsetList offsets;
    DifferenceTable differenceTable;

    NeighbourSet neighbours;
    int bestScore = 0;
    Point bestPoint;

    // Scores candidate c (a source point) against the neighbour set and keeps it
    // when it beats bestScore strictly. This is the plain reference scoring; the
    // fill uses a faster scorer that must choose exactly the same points.
    void tryCandidate(const Point &c);
};

#endif
