/*
 * Lists usable patch centres in a level's source once, then searches that list for the centre
 * whose pixels best match a set of wanted colours. The constructor collects marked centres, keeps
 * at most the requested number nearest to a given point, and orders them by distance. bestFor then
 * scans them in that order, so the ordering also settles equal matches.
 */
#include "sourcepatchfinder.h"

#include "patchfield.h"
#include "scalelevel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

SourcePatchFinder::SourcePatchFinder(const ScaleLevel &level, QPoint near, std::size_t most, CancelPoll &poll)
    : level(level)
{
    // Centred Radius inside the source, a patch lies in it.
    std::vector<std::uint8_t> whole;
    const QRect inner = level.source.adjusted(Radius, Radius, -Radius, -Radius);
    // Either case leaves centres empty, and bestFor must not be called then, since it takes
    // centres.front().
    if (most == 0 || PatchField::markCentres(level, inner, whole, poll) == 0)
        return;
    // Nearest first, ties in row order: the same list on every run.
    std::vector<std::pair<std::int64_t, Point>> listed;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        poll.step(inner.width());
        for (int x = inner.left(); x <= inner.right(); ++x) {
            if (!whole[level.index(x, y)])
                continue;
            // Widened before squaring: an offset of 50000 squares to 2500000000, past a 32-bit
            // int.
            const std::int64_t dx = x - near.x(), dy = y - near.y();
            listed.push_back({dx * dx + dy * dy, Point{x, y}});
        }
    }
    const auto nearer = [](const std::pair<std::int64_t, Point> &a, const std::pair<std::int64_t, Point> &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.y != b.second.y ? a.second.y < b.second.y : a.second.x < b.second.x;
    };
    if (listed.size() > most) {
        // Puts the nearest entries in front but unordered, so the sort below is still needed.
        std::nth_element(listed.begin(), listed.begin() + std::ptrdiff_t(most), listed.end(), nearer);
        listed.resize(most);
    }
    std::sort(listed.begin(), listed.end(), nearer);
    centres.reserve(listed.size());
    for (const auto &entry : listed)
        centres.push_back(entry.second);
}

Point SourcePatchFinder::bestFor(const std::vector<SetPixel> &set) const
{
    double best = std::numeric_limits<double>::infinity();
    Point bestCentre = centres.front();
    for (const Point &c : centres) {
        double sum = 0;
        for (const SetPixel &p : set) {
            const QRgb s = level.pixels[level.index(c.x + p.dx, c.y + p.dy)];
            const float d0 = p.colour[0] - float(s & 0xffu);
            const float d1 = p.colour[1] - float((s >> 8) & 0xffu);
            const float d2 = p.colour[2] - float((s >> 16) & 0xffu);
            sum += double(d0 * d0 + d1 * d1 + d2 * d2);
            // Squares only add to the sum, so this centre can no longer win.
            if (sum >= best)
                break;
        }
        // Strictly less, so on a tie the earlier, nearer centre stays.
        if (sum < best) {
            best = sum;
            bestCentre = c;
        }
    }
    return bestCentre;
}
