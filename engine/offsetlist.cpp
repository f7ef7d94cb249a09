#include "offsetlist.h"

#include <algorithm>
#include <cmath>

std::int64_t OffsetList::fullSize() const
{
    return (2 * std::int64_t(extentX) + 1) * (2 * std::int64_t(extentY) + 1);
}

namespace {

// Every offset with |dx| <= extentX, |dy| <= extentY and dx² + dy² <= coveredSq,
// in the list's order.
std::vector<Offset> sortedOffsets(int extentX, int extentY, std::int64_t coveredSq, std::int64_t radius)
{
    // Generated row by row, top first, each row left to right; sorting by squared
    // length with the generation index as tie-break keeps that order within equal
    // lengths. Both fit one 64-bit key: the index is below 2^21 and the squared
    // length below 2^43.
    std::vector<Offset> generated;
    const int rowReach = int(std::min<std::int64_t>(extentY, radius));
    for (int dy = -rowReach; dy <= rowReach; ++dy) {
        const std::int64_t rest = coveredSq - std::int64_t(dy) * dy;
        int reach = int(std::min<std::int64_t>(extentX, std::int64_t(std::sqrt(double(rest)))));
        while (std::int64_t(reach + 1) * (reach + 1) <= rest && reach < extentX)
            ++reach;
        while (std::int64_t(reach) * reach > rest)
            --reach;
        for (int dx = -reach; dx <= reach; ++dx)
            generated.push_back({dx, dy});
    }
    std::vector<std::uint64_t> keys(generated.size());
    for (std::size_t i = 0; i < generated.size(); ++i) {
        const Offset &o = generated[i];
        const std::uint64_t lengthSq = std::uint64_t(std::int64_t(o.dx) * o.dx + std::int64_t(o.dy) * o.dy);
        keys[i] = lengthSq << 21 | i;
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Offset> sorted(generated.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        sorted[i] = generated[keys[i] & ((std::uint64_t(1) << 21) - 1)];
    return sorted;
}

} // namespace

void OffsetList::build(int end, int last, std::int64_t maxEntries)
{
    entries.clear();
    maxEntries = std::min(maxEntries, MaxEntries);
    extentX = std::max(end, 1) - 1;
    extentY = std::max(last, 1) - 1;

    if (fullSize() <= maxEntries) {
        isComplete = true;
        coveredSq = std::int64_t(extentX) * extentX + std::int64_t(extentY) * extentY;
        entries = sortedOffsets(extentX, extentY, coveredSq, std::int64_t(extentX) + extentY);
        return;
    }
    // A disc of this radius fits in maxEntries even where the extent does not
    // clip it.
    isComplete = false;
    const std::int64_t radius = std::max<std::int64_t>(1, std::int64_t(std::sqrt(double(maxEntries) / 4.0)));
    coveredSq = radius * radius;
    if (maxEntries != DefaultMaxEntries) {
        entries = sortedOffsets(extentX, extentY, coveredSq, radius);
        return;
    }
    // Most fills need the same disc, clipped at most by a narrow extent: sorted
    // once, it is only copied.
    static const std::vector<Offset> disc = sortedOffsets(int(radius), int(radius), coveredSq, radius);
    entries.reserve(disc.size());
    for (const Offset &o : disc) {
        if (std::abs(o.dx) <= extentX && std::abs(o.dy) <= extentY)
            entries.push_back(o);
    }
}
