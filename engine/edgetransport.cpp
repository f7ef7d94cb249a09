#include "edgetransport.h"

#include "cancelpoll.h"
#include "point.h"
#include "scalelevel.h"
#include "sourcepatchfinder.h"
#include "tiledvalues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr int Channels = 6;
using Values = StartValues;

// How far a pixel takes values from, and from how far around it the direction
// of its lines is measured, in steps of the level.
constexpr int Reach = 4;
constexpr int DirectionReach = 3;
// How narrowly the weights follow a line: with a clear direction, a pixel one
// step off the line through the pixel being set weighs a twentieth of one on it.
constexpr float Narrowness = 10.0f;
// Below this, the colours' variation counts as noise without a direction
// (sums of squared channel differences over the direction's window).
constexpr float DirectionFloor = 100.0f;
// Enough to lose the rings' creases: each sweep blurs a thin line a little.
constexpr int SmoothingSweeps = 3;
// A line is continued before the rest when, in the direction's window, the
// colours change this much across it (root mean square of the part of the
// gradients along one direction, per channel, in levels per step), that
// direction holds this share of all the variation, as along a line and not in
// texture, and the line meets the hole's edge at most 60 degrees from square
// (the cosine between the line and the edge's normal). Weaker edges (blur, the
// rims of bokeh) are left to the rings: continuing every edge grows branches
// into the sky (velmend-bench-quality: at strength 10 the median PSNR gain was
// 0.3 to 1.3 dB lower over three seeds; at 30 the ladybird's stem broke).
constexpr float LineStrength = 20.0f;
constexpr float LineShare = 0.7f;
constexpr float LineEntry = 0.5f;
// A continued line is copied from among this many source patches, the
// nearest the hole: enough for a coarse level's source, bounded for a whole
// photo's.
constexpr std::size_t LinePatches = 20000;
// A pixel set from its surroundings, in the cancel poll's units.
constexpr std::int64_t PointSteps = 64;

// A pixel's colour and texture as the start works on them.
Values valuesOf(QRgb p, std::uint16_t texture)
{
    return {float(p & 0xffu), float((p >> 8) & 0xffu), float((p >> 16) & 0xffu), float(p >> 24),
            float(texture & 0xffu), float(texture >> 8)};
}

// Sums of the products of colour gradients: the structure tensor.
struct Tensor
{
    float xx = 0;
    float xy = 0;
    float yy = 0;
};

// The unit vector across the lines a tensor describes, and how much one
// direction dominates (0 for none, towards 1 for a clear line).
struct Across
{
    float x = 1;
    float y = 0;
    float coherence = 0;
};

Across acrossLines(const Tensor &t)
{
    Across a;
    const float half = (t.xx - t.yy) / 2;
    const float root = std::sqrt(half * half + t.xy * t.xy);
    if (root <= 0)
        return a;
    // The eigenvector of the larger eigenvalue.
    const float angle = std::atan2(t.xy, half) / 2;
    a.x = std::cos(angle);
    a.y = std::sin(angle);
    const float spread = 2 * root, total = t.xx + t.yy;
    a.coherence = spread / std::sqrt(total * total + DirectionFloor);
    return a;
}

class Transport
{
public:
    Transport(ScaleLevel &level, EdgeTransport::Order fillOrder, CancelPoll &poll)
        : level(level), fillOrder(fillOrder), poll(poll)
    {
    }
    void run();

private:
    int depthAt(int x, int y) const
    {
        return area.contains(x, y) ? depth[inArea(x, y)] : 0;
    }
    std::size_t inArea(int x, int y) const
    {
        return std::size_t(y - area.top()) * std::size_t(area.width()) + std::size_t(x - area.left());
    }
    Values &valueAt(int x, int y) { return values.at(x, y); }
    const Values &valueAt(int x, int y) const { return values.at(x, y); }
    bool isSet(int x, int y) const { return work.contains(x, y) && (!area.contains(x, y) || set[inArea(x, y)]); }
    // Whether (x, y) counts as set for a pixel of the ring at depth d: set by
    // an earlier ring, or known, or copied along a line.
    bool setBefore(int x, int y, int d) const
    {
        if (!work.contains(x, y))
            return false;
        if (!area.contains(x, y))
            return true;
        const std::size_t i = inArea(x, y);
        return set[i] && (copied[i] || depth[i] < d);
    }
    // Known, or copied from the photo along a line: real colours, whose
    // gradients show lines.
    bool isReal(int x, int y) const
    {
        return work.contains(x, y) && (!area.contains(x, y) || depth[inArea(x, y)] == 0 || copied[inArea(x, y)]);
    }
    Tensor tensorAround(Point p, int d);
    // The structure tensor over the direction's window around p, of the
    // gradients whose pixel and four neighbours are all usable; counts them.
    template<typename Usable>
    Tensor wholeGradients(Point p, Usable usable, int *count) const;
    // Sets p from the pixels within reach set before it; returns how it weighed them.
    Across transport(Point p);
    void runRings();
    void runLinesFirst();
    // How clearly a line runs into the hole at the unset pixel p, 0 for none.
    float lineEntry(Point p) const;
    // Copies the source patch that best continues the set pixels around p into its unset ones.
    void copyAlongLine(Point p, const SourcePatchFinder &finder);
    // The weighted mean of the values at p + each offset that lies in work.
    Values weightedMean(Point p, const std::vector<Point> &offsets, const Across &across, int before);
    // The value at (x, y) between pixels, from the four around it; false when
    // one of them lies outside work or was not set before depth before.
    bool sample(float x, float y, int before, Values *value) const;
    // The mean of the values along the line through p, up to reach steps either
    // way, nearer ones weighing more; false when there is none.
    bool lineMean(Point p, const Across &across, int reach, int before, Values *mean) const;
    // The mean over the offsets, weighted towards the line, mixed with the mean
    // along the line itself as far as the direction is clear. The first alone
    // drifts off a slanting line by a fraction of a pixel a ring.
    Values alongLines(Point p, const std::vector<Point> &offsets, const Across &across, int reach, int before);
    // Orders the masked pixels by depth, keeping row order within a depth.
    void sortByDepth();
    void smooth();
    void store();

    ScaleLevel &level;
    const EdgeTransport::Order fillOrder;
    CancelPoll &poll;
    QRect area;             // the masked pixels' bounds grown by one
    std::vector<int> depth; // over area
    std::vector<std::uint8_t> set;    // over area: known, or set since
    std::vector<std::uint8_t> copied; // over area: copied along a line
    QRect work;             // area grown by what a pixel reads
    TiledValues values;     // over work, near the hole
    std::vector<Point> order;   // the masked pixels, in the order they were set
    std::vector<Point> ball;    // the offsets a pixel takes values from
    std::vector<Across> lines;  // per pixel of order, how it was set
};

void Transport::run()
{
    depth = level.depths(&area, poll);
    if (depth.empty())
        return;
    const int margin = std::max(Reach, DirectionReach + 1);
    work = area.adjusted(-margin, -margin, margin, margin).intersected(QRect(0, 0, level.width, level.height));
    values.reset(work);
    // Every pixel a masked one reads lies within margin + 1 of it (a sample
    // between pixels reaches one further).
    const auto load = [this](const QRect &tile) {
        for (int y = tile.top(); y <= tile.bottom(); ++y) {
            for (int x = tile.left(); x <= tile.right(); ++x) {
                const std::size_t i = level.index(x, y);
                valueAt(x, y) = valuesOf(level.pixels[i], level.texture[i]);
            }
        }
    };
    const int reach = margin + 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        poll.step(area.width());
        for (int x = area.left(); x <= area.right(); ++x) {
            if (level.masked[level.index(x, y)] != ScaleLevel::ToFill)
                continue;
            poll.step(16);
            order.push_back({x, y});
            values.cover(std::max(x - reach, work.left()), std::max(y - reach, work.top()),
                         std::min(x + reach, work.right()), std::min(y + reach, work.bottom()), load);
        }
    }
    sortByDepth();
    for (int dy = -Reach; dy <= Reach; ++dy)
        for (int dx = -Reach; dx <= Reach; ++dx)
            if ((dx || dy) && dx * dx + dy * dy <= Reach * Reach)
                ball.push_back({dx, dy});

    set.resize(depth.size());
    for (std::size_t i = 0; i < depth.size(); ++i)
        set[i] = depth[i] == 0;
    copied.assign(depth.size(), 0);
    lines.reserve(order.size());
    if (fillOrder == EdgeTransport::Order::LinesFirst)
        runLinesFirst();
    else
        runRings();
    smooth();
    store();
}

void Transport::sortByDepth()
{
    // Counting sort: stable, and linear in the pixels of a photo-sized hole.
    std::vector<std::size_t> starts;
    for (const Point &p : order) {
        const std::size_t d = std::size_t(depthAt(p.x, p.y));
        if (d >= starts.size())
            starts.resize(d + 1, 0);
        ++starts[d];
    }
    std::size_t first = 0;
    for (std::size_t &s : starts)
        first += std::exchange(s, first);
    std::vector<Point> sorted(order.size());
    for (const Point &p : order) {
        poll.step(4);
        sorted[starts[std::size_t(depthAt(p.x, p.y))]++] = p;
    }
    order = std::move(sorted);
}

void Transport::runRings()
{
    for (const Point &p : order) {
        poll.step(PointSteps);
        lines.push_back(transport(p));
        set[inArea(p.x, p.y)] = 1;
    }
}

void Transport::runLinesFirst()
{
    const SourcePatchFinder finder(level, area.center(), LinePatches, poll);
    if (finder.isEmpty()) {
        runRings();
        return;
    }
    const std::vector<Point> rings = std::move(order);
    order.clear();
    order.reserve(rings.size());
    // The front pixels a line runs into, clearest first. An entry is stale
    // once its pixel is set or its stamp has moved on.
    struct Entry
    {
        float clarity;
        std::uint32_t stamp;
        Point p;
        // Equal clarities in row order: the choice does not hang on when an entry was pushed.
        bool operator<(const Entry &o) const
        {
            if (clarity != o.clarity)
                return clarity < o.clarity;
            return p.y != o.p.y ? p.y > o.p.y : p.x > o.p.x;
        }
    };
    std::priority_queue<Entry> lineFront;
    std::vector<std::uint32_t> stamps(depth.size(), 0);
    const auto weigh = [&](Point q) {
        if (!area.contains(q.x, q.y))
            return;
        const std::size_t i = inArea(q.x, q.y);
        if (set[i])
            return;
        ++stamps[i];
        bool front = false;
        for (int dy = -1; dy <= 1 && !front; ++dy)
            for (int dx = -1; dx <= 1 && !front; ++dx)
                front = isSet(q.x + dx, q.y + dy);
        if (!front)
            return;
        if (const float clarity = lineEntry(q); clarity > 0)
            lineFront.push({clarity, stamps[i], q});
    };
    for (const Point &p : rings) {
        if (depthAt(p.x, p.y) == 1) {
            poll.step(PointSteps);
            weigh(p);
        }
    }
    // A copied patch changes the lines seen by the pixels whose window reaches
    // it; a transported pixel, which is no real colour, only whether its
    // neighbours lie on the front and which way the front faces.
    const int copyReach = DirectionReach + 1 + SourcePatchFinder::Radius;
    std::size_t nextInRings = 0;
    while (order.size() < rings.size()) {
        std::optional<Point> onLine;
        while (!lineFront.empty() && !onLine) {
            const Entry e = lineFront.top();
            lineFront.pop();
            const std::size_t i = inArea(e.p.x, e.p.y);
            if (!set[i] && stamps[i] == e.stamp)
                onLine = e.p;
        }
        Point p;
        int reach = 1;
        if (onLine) {
            // A copy weighs many patches of the source and its reach afresh.
            poll.step(CancelPoll::Interval / 16);
            p = *onLine;
            copyAlongLine(p, finder);
            reach = copyReach;
        } else {
            poll.step(PointSteps);
            while (set[inArea(rings[nextInRings].x, rings[nextInRings].y)])
                ++nextInRings;
            p = rings[nextInRings];
            lines.push_back(transport(p));
            set[inArea(p.x, p.y)] = 1;
            order.push_back(p);
        }
        for (int y = p.y - reach; y <= p.y + reach; ++y)
            for (int x = p.x - reach; x <= p.x + reach; ++x)
                weigh({x, y});
    }
}

float Transport::lineEntry(Point p) const
{
    // The lines of the real colours only: the means set so far are blurred.
    int count = 0;
    const Tensor t = wholeGradients(p, [this](int x, int y) { return isReal(x, y); }, &count);
    if (count == 0)
        return 0;
    const float half = (t.xx - t.yy) / 2;
    const float oneWay = 2 * std::sqrt(half * half + t.xy * t.xy); // the larger eigenvalue less the smaller
    const float strength = std::sqrt(oneWay / float(3 * count));
    if (strength < LineStrength || oneWay < LineShare * (t.xx + t.yy))
        return 0;
    // The edge's normal: towards the set pixels around p.
    float nx = 0, ny = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (isSet(p.x + dx, p.y + dy)) {
                nx += float(dx);
                ny += float(dy);
            }
        }
    }
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length <= 0)
        return 0;
    const Across across = acrossLines(t);
    const float entry = std::abs(-across.y * nx + across.x * ny) / length;
    return entry < LineEntry ? 0 : strength * entry;
}

void Transport::copyAlongLine(Point p, const SourcePatchFinder &finder)
{
    const int r = SourcePatchFinder::Radius;
    std::vector<SourcePatchFinder::SetPixel> around;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (!isSet(p.x + dx, p.y + dy))
                continue;
            const Values &v = valueAt(p.x + dx, p.y + dy);
            around.push_back({dx, dy, {v[0], v[1], v[2]}});
        }
    }
    const Point from = finder.bestFor(around);
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int x = p.x + dx, y = p.y + dy;
            if (!area.contains(x, y) || set[inArea(x, y)])
                continue;
            const std::size_t source = level.index(from.x + dx, from.y + dy);
            valueAt(x, y) = valuesOf(level.pixels[source], level.texture[source]);
            const std::size_t i = inArea(x, y);
            set[i] = 1;
            copied[i] = 1;
            order.push_back({x, y});
            lines.emplace_back(); // not smoothed
        }
    }
}

Tensor Transport::tensorAround(Point p, int d)
{
    // From the colours set so far: the known ones and the rings before p's.
    int count = 0;
    return wholeGradients(p, [this, d](int x, int y) { return setBefore(x, y, d); }, &count);
}

template<typename Usable>
Tensor Transport::wholeGradients(Point p, Usable usable, int *count) const
{
    Tensor t;
    for (int y = p.y - DirectionReach; y <= p.y + DirectionReach; ++y) {
        for (int x = p.x - DirectionReach; x <= p.x + DirectionReach; ++x) {
            // Only whole gradients: one with a component left out would
            // turn the lines along the hole's edge.
            if (!usable(x, y) || !usable(x - 1, y) || !usable(x + 1, y) || !usable(x, y - 1) || !usable(x, y + 1))
                continue;
            ++*count;
            for (std::size_t c = 0; c < 3; ++c) {
                const float gx = (valueAt(x + 1, y)[c] - valueAt(x - 1, y)[c]) / 2;
                const float gy = (valueAt(x, y + 1)[c] - valueAt(x, y - 1)[c]) / 2;
                t.xx += gx * gx;
                t.xy += gx * gy;
                t.yy += gy * gy;
            }
        }
    }
    return t;
}

Across Transport::transport(Point p)
{
    // A pixel at depth d has a neighbour at depth d - 1, set before it; a hole
    // without any known pixel starts from black.
    const int d = depthAt(p.x, p.y);
    const Across across = acrossLines(tensorAround(p, d));
    valueAt(p.x, p.y) = alongLines(p, ball, across, Reach, d);
    return across;
}

Values Transport::alongLines(Point p, const std::vector<Point> &offsets, const Across &across, int reach, int before)
{
    Values v = weightedMean(p, offsets, across, before);
    Values line;
    if (lineMean(p, across, reach, before, &line))
        for (std::size_t c = 0; c < Channels; ++c)
            v[c] = across.coherence * line[c] + (1 - across.coherence) * v[c];
    return v;
}

bool Transport::sample(float x, float y, int before, Values *value) const
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    if (!setBefore(x0, y0, before) || !setBefore(x0 + 1, y0, before) || !setBefore(x0, y0 + 1, before)
        || !setBefore(x0 + 1, y0 + 1, before))
        return false;
    const Values &a = valueAt(x0, y0), &b = valueAt(x0 + 1, y0), &c = valueAt(x0, y0 + 1), &e = valueAt(x0 + 1, y0 + 1);
    for (std::size_t k = 0; k < Channels; ++k)
        (*value)[k] = (1 - fy) * ((1 - fx) * a[k] + fx * b[k]) + fy * ((1 - fx) * c[k] + fx * e[k]);
    return true;
}

bool Transport::lineMean(Point p, const Across &across, int reach, int before, Values *mean) const
{
    // Along the line: across turned by a right angle.
    const float ux = -across.y, uy = across.x;
    Values sum{};
    float weights = 0;
    for (int t = 1; t <= reach; ++t) {
        for (int side = -1; side <= 1; side += 2) {
            Values v;
            if (!sample(float(p.x) + float(side * t) * ux, float(p.y) + float(side * t) * uy, before, &v))
                continue;
            const float w = 1.0f / float(t);
            for (std::size_t c = 0; c < Channels; ++c)
                sum[c] += w * v[c];
            weights += w;
        }
    }
    if (weights <= 0)
        return false;
    for (std::size_t c = 0; c < Channels; ++c)
        (*mean)[c] = sum[c] / weights;
    return true;
}

Values Transport::weightedMean(Point p, const std::vector<Point> &offsets, const Across &across, int before)
{
    const float sharpness = across.coherence * Narrowness * Narrowness / (2.0f * float(Reach * Reach));
    Values sum{};
    float weights = 0;
    for (const Point &o : offsets) {
        const int x = p.x + o.x, y = p.y + o.y;
        if (!setBefore(x, y, before))
            continue;
        const float off = across.x * float(o.x) + across.y * float(o.y);
        const float w = std::exp(-sharpness * off * off) / std::sqrt(float(o.x * o.x + o.y * o.y));
        const Values &v = valueAt(x, y);
        for (std::size_t c = 0; c < Channels; ++c)
            sum[c] += w * v[c];
        weights += w;
    }
    Values mean{};
    for (std::size_t c = 0; c < Channels; ++c)
        mean[c] = weights > 0 ? sum[c] / weights : 0.0f;
    return mean;
}

void Transport::smooth()
{
    // Along the lines each pixel was set by, so that the sweeps keep them.
    static const std::vector<Point> around = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    const int any = INT_MAX;
    for (int sweep = 0; sweep < SmoothingSweeps; ++sweep) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            poll.step(PointSteps / 4);
            if (!copied[inArea(order[k].x, order[k].y)]) // real colours already
                valueAt(order[k].x, order[k].y) = alongLines(order[k], around, lines[k], 1, any);
        }
    }
}

void Transport::store()
{
    for (const Point &p : order) {
        poll.step(4);
        const Values &v = valueAt(p.x, p.y);
        const auto rounded = [&v](std::size_t c, std::uint32_t most) {
            return std::uint32_t(std::clamp<long>(std::lround(v[c]), 0, long(most)));
        };
        const std::size_t i = level.index(p.x, p.y);
        level.pixels[i] = rounded(3, 255) << 24 | rounded(2, 255) << 16 | rounded(1, 255) << 8 | rounded(0, 255);
        level.texture[i] = std::uint16_t(rounded(4, 63) | rounded(5, 63) << 8);
    }
}

} // namespace

void EdgeTransport::fill(ScaleLevel &level, Order order, CancelPoll &poll)
{
    Transport(level, order, poll).run();
}
