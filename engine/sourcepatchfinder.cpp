#include "sourcepatchfinder.h"

#include "scalelevel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

SourcePatchFinder::SourcePatchFinder(const ScaleLevel &level, QPoint near, std::size_t most) : level(level)
{
    const QRect &source = level.source;
    const int side = 2 * Radius + 1;
    if (source.width() < side || source.height() < side || most == 0)
        return;
    // Masked pixels counted over the source, to tell a whole patch in one look.
    const std::size_t w = std::size_t(source.width()) + 1;
    std::vector<std::int32_t> maskedBefore(w * (std::size_t(source.height()) + 1), 0);
    for (int y = 0; y < source.height(); ++y) {
        std::int32_t row = 0;
        for (int x = 0; x < source.width(); ++x) {
            row += level.masked[level.index(source.left() + x, source.top() + y)] != 0;
            maskedBefore[(std::size_t(y) + 1) * w + std::size_t(x) + 1] = maskedBefore[std::size_t(y) * w + std::size_t(x) + 1] + row;
        }
    }
    const auto maskedIn = [&maskedBefore, w](int x0, int y0, int x1, int y1) { // [x0, x1) x [y0, y1)
        return maskedBefore[std::size_t(y1) * w + std::size_t(x1)] - maskedBefore[std::size_t(y0) * w + std::size_t(x1)]
            - maskedBefore[std::size_t(y1) * w + std::size_t(x0)] + maskedBefore[std::size_t(y0) * w + std::size_t(x0)];
    };
    // Nearest first, ties in row order: the same list on every run.
    std::vector<std::pair<std::int64_t, Point>> listed;
    for (int y = Radius; y < source.height() - Radius; ++y) {
        for (int x = Radius; x < source.width() - Radius; ++x) {
            if (maskedIn(x - Radius, y - Radius, x + Radius + 1, y + Radius + 1))
                continue;
            const Point c{source.left() + x, source.top() + y};
            const std::int64_t dx = c.x - near.x(), dy = c.y - near.y();
            listed.push_back({dx * dx + dy * dy, c});
        }
    }
    const auto nearer = [](const std::pair<std::int64_t, Point> &a, const std::pair<std::int64_t, Point> &b) {
        return a.first != b.first ? a.first < b.first : (a.second.y != b.second.y ? a.second.y < b.second.y : a.second.x < b.second.x);
    };
    if (listed.size() > most) {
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
            if (sum >= best)
                break;
        }
        if (sum < best) {
            best = sum;
            bestCentre = c;
        }
    }
    return bestCentre;
}
