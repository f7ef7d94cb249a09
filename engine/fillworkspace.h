#ifndef FILLWORKSPACE_H
#define FILLWORKSPACE_H

#include "differencetable.h"
#include "hugepageallocator.h"
#include "knownmap.h"
#include "offsetlist.h"
#include "point.h"
#include "targetcell.h"
#include "visitstate.h"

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

    // On a camera-size photo the source arrays are tens of megabytes each, so
    // they take huge pages where the system gives them: faulting them in page by
    // page took longer than the visits of a small hole.
    template<class T>
    using Buffer = std::vector<T, HugePageAllocator<T>>;

    // Row-major, index y * width + x.
    // What the visits read and write of each target pixel (TargetCell): its
    // colour, and where it was last synthesised from or whether it is known.
    Buffer<std::uint64_t> targetCells;
    KnownMap targetKnown; // which of them are known, kept with them
    Buffer<std::uint8_t> targetMask; // 255 where masked (always inside the image)
    Buffer<QRgb> sourcePixels;
    Buffer<std::uint8_t> sourceAllowed; // 255 where the pixel may be copied from

    std::vector<Point> fillOrder; // masked target points, then shuffled and extended
    Buffer<Point> sourcePoints;   // allowed source points, row-major

    OffsetList offsets;
    DifferenceTable differenceTable;

    // Of source point c, which lies inside the source region.
    bool allowed(const Point &c) const { return sourceAllowed[std::size_t(c.y) * sourceWidth + c.x]; }
    QRgb sourcePixel(const Point &c) const { return sourcePixels[std::size_t(c.y) * sourceWidth + c.x]; }

    // Scores candidate c (a source point) against the visit's neighbour set and
    // keeps it when it beats the visit's bestScore strictly. This is the plain
    // reference scoring; the fill uses a faster scorer that must choose exactly the
    // same points. It reads only the source buffers and the difference table, so
    // visits on several threads may use it at once.
    void tryCandidate(VisitState &visit, const Point &c) const;
};

#endif
