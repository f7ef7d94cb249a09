#ifndef SOURCEPATCHFINDER_H
#define SOURCEPATCHFINDER_H

#include "cancelpoll.h"
#include "patchfield.h"
#include "point.h"

#include <QPoint>

#include <array>
#include <cstddef>
#include <vector>

class ScaleLevel;

// The whole patches of a level's source nearest a point, and among them the
// one that best continues a partly set patch: where a line meets a hole, the
// patch to copy to carry it on. A patch is whole when it lies in the source
// and holds no masked pixel.
class SourcePatchFinder
{
public:
    static constexpr int Radius = PatchField::Radius;

    // One set pixel of the patch to continue, relative to its centre.
    struct SetPixel
    {
        int dx = 0;
        int dy = 0;
        std::array<float, 3> colour{}; // blue, green, red: a QRgb's bytes from the lowest
    };

    // Lists at most `most` centres, the nearest `near` first.
    SourcePatchFinder(const ScaleLevel &level, QPoint near, std::size_t most, CancelPoll &poll = CancelPoll::never());

    bool isEmpty() const { return centres.empty(); }
    // The centre whose patch differs least from the set pixels (sum of squared
    // colour differences); the nearest of equal ones. Not for an empty finder.
    Point bestFor(const std::vector<SetPixel> &set) const;

private:
    const ScaleLevel &level;
    std::vector<Point> centres; // nearest first
};

#endif
