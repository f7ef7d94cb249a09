#include "edgetransport.h"

#include "point.h"
#include "scalelevel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Colour and texture as the transport averages them.
constexpr int Channels = 6;
using Values = std::array<float, Channels>;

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

// Values over a rectangle, kept only in the tiles that were asked for: a thin
// stroke across a whole photo touches a small part of its bounds.
class TiledValues
{
public:
    void reset(const QRect &bounds)
    {
        rect = bounds;
        tilesAcross = (bounds.width() + TileSide - 1) / TileSide;
        tiles.clear();
        tiles.resize(std::size_t(tilesAcross) * std::size_t((bounds.height() + TileSide - 1) / TileSide));
    }
    // Makes the tiles that hold [x0, x1] x [y0, y1] (within the bounds) and
    // calls fresh with the pixel rectangle of each one it makes, to fill it.
    template<typename Fresh>
    void cover(int x0, int y0, int x1, int y1, Fresh fresh)
    {
        for (int ty = (y0 - rect.top()) / TileSide; ty <= (y1 - rect.top()) / TileSide; ++ty) {
            for (int tx = (x0 - rect.left()) / TileSide; tx <= (x1 - rect.left()) / TileSide; ++tx) {
                std::unique_ptr<Values[]> &tile = tiles[std::size_t(ty) * std::size_t(tilesAcross) + std::size_t(tx)];
                if (tile)
                    continue;
                tile = std::make_unique<Values[]>(TileSide * TileSide);
                fresh(QRect(rect.left() + tx * TileSide, rect.top() + ty * TileSide, TileSide, TileSide).intersected(rect));
            }
        }
    }
    // (x, y) must lie in a tile made by cover().
    Values &at(int x, int y) { return tileOf(x, y)[index(x, y)]; }
    const Values &at(int x, int y) const { return tileOf(x, y)[index(x, y)]; }

private:
    static constexpr int TileSide = 32;

    Values *tileOf(int x, int y) const
    {
        const int dx = x - rect.left(), dy = y - rect.top();
        return tiles[std::size_t(dy / TileSide) * std::size_t(tilesAcross) + std::size_t(dx / TileSide)].get();
    }
    int index(int x, int y) const { return ((y - rect.top()) % TileSide) * TileSide + (x - rect.left()) % TileSide; }

    QRect rect;
    int tilesAcross = 0;
    std::vector<std::unique_ptr<Values[]>> tiles;
};

class Transport
{
public:
    explicit Transport(ScaleLevel &level) : level(level) {}
    void run();

private:
    int depthAt(int x, int y) const
    {
        if (!area.contains(x, y))
            return 0;
        return depth[std::size_t(y - area.top()) * std::size_t(area.width()) + std::size_t(x - area.left())];
    }
    Values &valueAt(int x, int y) { return values.at(x, y); }
    const Values &valueAt(int x, int y) const { return values.at(x, y); }
    // Whether (x, y) was set before the ring at depth d.
    bool setBefore(int x, int y, int d) const { return work.contains(x, y) && depthAt(x, y) < d; }
    Tensor tensorAround(Point p, int d);
    // Sets p from the pixels within reach set before it; returns how it weighed them.
    Across transport(Point p);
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
    void smooth();
    void store();

    ScaleLevel &level;
    QRect area;             // the masked pixels' bounds grown by one
    std::vector<int> depth; // over area
    QRect work;             // area grown by what a pixel reads
    TiledValues values;     // over work, near the hole
    std::vector<Point> order;   // the masked pixels, ring by ring from the edge
    std::vector<Point> ball;    // the offsets a pixel takes values from
    std::vector<Across> lines;  // per pixel of order, how it was set
};

void Transport::run()
{
    depth = level.depths(&area);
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
                const QRgb p = level.pixels[i];
                const std::uint16_t e = level.texture[i];
                valueAt(x, y) = {float(p & 0xffu), float((p >> 8) & 0xffu), float((p >> 16) & 0xffu),
                                 float(p >> 24), float(e & 0xffu), float(e >> 8)};
            }
        }
    };
    const int reach = margin + 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!level.masked[level.index(x, y)])
                continue;
            order.push_back({x, y});
            values.cover(std::max(x - reach, work.left()), std::max(y - reach, work.top()),
                         std::min(x + reach, work.right()), std::min(y + reach, work.bottom()), load);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](const Point &a, const Point &b) { return depthAt(a.x, a.y) < depthAt(b.x, b.y); });
    for (int dy = -Reach; dy <= Reach; ++dy)
        for (int dx = -Reach; dx <= Reach; ++dx)
            if ((dx || dy) && dx * dx + dy * dy <= Reach * Reach)
                ball.push_back({dx, dy});

    lines.reserve(order.size());
    for (const Point &p : order)
        lines.push_back(transport(p));
    smooth();
    store();
}

Tensor Transport::tensorAround(Point p, int d)
{
    // From the colours set so far: the known ones and the rings before p's.
    Tensor t;
    for (int y = p.y - DirectionReach; y <= p.y + DirectionReach; ++y) {
        for (int x = p.x - DirectionReach; x <= p.x + DirectionReach; ++x) {
            if (!setBefore(x, y, d))
                continue;
            // Only whole gradients: one with a component left out would
            // turn the lines along the hole's edge.
            if (!setBefore(x - 1, y, d) || !setBefore(x + 1, y, d) || !setBefore(x, y - 1, d) || !setBefore(x, y + 1, d))
                continue;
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
    for (int sweep = 0; sweep < SmoothingSweeps; ++sweep)
        for (std::size_t k = 0; k < order.size(); ++k)
            valueAt(order[k].x, order[k].y) = alongLines(order[k], around, lines[k], 1, any);
}

void Transport::store()
{
    for (const Point &p : order) {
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

void EdgeTransport::fill(ScaleLevel &level)
{
    Transport(level).run();
}
