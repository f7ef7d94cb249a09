#ifndef MASKCLUSTERS_H
#define MASKCLUSTERS_H

#include "cancelpoll.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

// The parts of a mask that can be filled apart from each other: its 8-connected
// pieces, merged while their grown bounds overlap. A fill that works on each part
// alone needs buffers for that part's surroundings, not for the rectangle that
// spans them all (two specks in opposite corners of a photo span the photo).
struct MaskCluster
{
    QRect bounds;            // encloses the part's masked pixels
    std::int64_t pixels = 0; // how many there are
};

namespace MaskClusters {

// How far around its bounds a part reaches; two parts whose reaches overlap are one.
using Reach = std::function<int(const QRect &bounds)>;

// The parts of the masked pixels within area (clipped to imageRect), as ImageRegion
// reads a mask, ordered by their bounds' top, then left. With more than maxPieces
// pieces the mask is one part: merging many pieces pairwise would take longer than
// the fill gains. Memory follows the mask's runs along rows, not area.
std::vector<MaskCluster> find(const QImage &mask, const QRect &imageRect, const QRect &area, const Reach &reach,
                              std::size_t maxPieces, CancelPoll &poll = CancelPoll::never());

} // namespace MaskClusters

#endif
