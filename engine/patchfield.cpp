#include "patchfield.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr int Side = 2 * PatchField::Radius + 1;
// Pixels searched between two polls: a few milliseconds of work at most.
constexpr std::int64_t PollInterval = 256;
// A known pixel's weight in a distance; a masked pixel d steps deep weighs
// Certain / Falloff^d (at least 1), as in Wexler, Shechtman and Irani's completion.
constexpr int Certain = 64;
constexpr double Falloff = 1.3;
constexpr std::size_t SpreadCentres = 4096;
// How much a source pixel's distance from the covering patches' mean counts,
// against how well its own patch matches, when the final value is chosen: the
// mean alone favours the plainest pixels and flattens texture.
constexpr float ConsensusWeight = 0.5f;
// Per hole pixel in a vote: four channels, the weight, texture across and down.
constexpr std::size_t Sums = 7;

inline std::int32_t squaredDifference(QRgb a, QRgb b)
{
    const std::int32_t d0 = std::int32_t(a & 0xffu) - std::int32_t(b & 0xffu);
    const std::int32_t d1 = std::int32_t((a >> 8) & 0xffu) - std::int32_t((b >> 8) & 0xffu);
    const std::int32_t d2 = std::int32_t((a >> 16) & 0xffu) - std::int32_t((b >> 16) & 0xffu);
    const std::int32_t d3 = std::int32_t(a >> 24) - std::int32_t(b >> 24);
    return d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
}

// Marks, in flags of a line of n entries, the positions whose Side-wide window
// centred on them holds only set entries of good (stride apart).
template<typename Good>
void markWholeWindows(int n, Good good, std::uint8_t *flags, std::size_t stride)
{
    int run = 0;
    for (int i = 0; i < n; ++i) {
        run = good(i) ? run + 1 : 0;
        if (i - PatchField::Radius >= 0)
            flags[std::size_t(i - PatchField::Radius) * stride] = run >= Side ? 255 : 0;
    }
    for (int i = std::max(0, n - PatchField::Radius); i < n; ++i)
        flags[std::size_t(i) * stride] = 0;
}

// How much a difference in texture strength counts against one in colour.
constexpr std::int32_t TextureWeight = 4;

inline std::int32_t textureDifference(std::uint16_t a, std::uint16_t b)
{
    const std::int32_t d0 = std::int32_t(a & 0xffu) - std::int32_t(b & 0xffu);
    const std::int32_t d1 = std::int32_t(a >> 8) - std::int32_t(b >> 8);
    return TextureWeight * (d0 * d0 + d1 * d1);
}

// The same as summing w[k] * (squaredDifference(a[k], b[k]) +
// textureDifference(ea[k], eb[k])) over one patch row of Side = 7 pixels, four
// pixels at a time with SSE2, which every x86-64 has: pixels 0 to 3, then 3 to
// 6 with pixel 3 weighed 0. The sums are integers, so equal in any order.
static_assert(Side == 7 && TextureWeight == 4);

inline __m128i weightedPixels(const QRgb *a, const QRgb *b, const std::uint16_t *ea, const std::uint16_t *eb,
                              __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
    // Per pixel two partial sums of squares; adding each pair's neighbour
    // leaves each pixel's sum in its even lane.
    __m128i lowSums = _mm_madd_epi16(low, low);
    __m128i highSums = _mm_madd_epi16(high, high);
    lowSums = _mm_add_epi32(lowSums, _mm_shuffle_epi32(lowSums, _MM_SHUFFLE(2, 3, 0, 1)));
    highSums = _mm_add_epi32(highSums, _mm_shuffle_epi32(highSums, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i colour = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lowSums), _mm_castsi128_ps(highSums), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i ta = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(ea)), zero);
    const __m128i tb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(eb)), zero);
    const __m128i t = _mm_sub_epi16(ta, tb);
    const __m128i texture = _mm_slli_epi32(_mm_madd_epi16(t, t), 2);
    const __m128i total = _mm_add_epi32(colour, texture);
    // Weights below 2^7 and totals below 2^19: the products fit 32 bits.
    const __m128i even = _mm_mul_epu32(total, weights);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(total, 32), _mm_srli_epi64(weights, 32));
    return _mm_add_epi64(even, odd);
}

inline __m128i fourWeights(const std::uint8_t *w)
{
    std::int32_t bytes;
    std::memcpy(&bytes, w, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

inline std::int32_t weightedRowDistance(const QRgb *a, const QRgb *b, const std::uint16_t *ea, const std::uint16_t *eb,
                                        const std::uint8_t *w)
{
    const __m128i notFirst = _mm_set_epi32(-1, -1, -1, 0);
    const __m128i firstFour = weightedPixels(a, b, ea, eb, fourWeights(w));
    const __m128i lastThree = weightedPixels(a + 3, b + 3, ea + 3, eb + 3, _mm_and_si128(fourWeights(w + 3), notFirst));
    const __m128i sums = _mm_add_epi64(firstFour, lastThree);
    return std::int32_t(_mm_cvtsi128_si64(_mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums))));
}

} // namespace

std::int64_t PatchField::markCentres(const ScaleLevel &level, const QRect &centreArea,
                                     std::vector<std::uint8_t> &centres, CancelPoll &poll)
{
    const std::size_t size = level.pixels.size();
    centres.assign(size, 0);
    if (centreArea.isEmpty())
        return 0;
    // Rows first: where a whole patch row is known; then columns of those.
    const QRect area = centreArea.adjusted(-Radius, -Radius, Radius, Radius).intersected(QRect(0, 0, level.width, level.height));
    std::vector<std::uint8_t> rows(size, 0);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        poll.step(area.width());
        const std::uint8_t *masked = level.masked.data() + level.index(area.left(), y);
        markWholeWindows(area.width(), [masked](int i) { return !masked[i]; }, rows.data() + level.index(area.left(), y),
                         1);
    }
    const std::size_t stride = std::size_t(level.width);
    for (int x = area.left(); x <= area.right(); ++x) {
        // Down a column each read misses the cache.
        poll.step(8 * std::int64_t(area.height()));
        const std::uint8_t *column = rows.data() + level.index(x, area.top());
        markWholeWindows(area.height(), [column, stride](int i) { return column[std::size_t(i) * stride] != 0; },
                         centres.data() + level.index(x, area.top()), stride);
    }
    std::int64_t count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        poll.step(area.width());
        for (int x = area.left(); x <= area.right(); ++x) {
            std::uint8_t &c = centres[level.index(x, y)];
            if (!centreArea.contains(x, y))
                c = 0;
            count += c != 0;
        }
    }
    return count;
}

PatchField::PatchField(ScaleLevel &level, CancelPoll &poll) : level(level)
{
    centreCount = markCentres(level, level.source, centres, poll);
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int holeLeft = INT_MAX, holeTop = INT_MAX, holeRight = INT_MIN, holeBottom = INT_MIN;
    const std::int64_t every = centreCount / std::int64_t(SpreadCentres) + 1;
    std::int64_t seen = 0;
    for (int y = 0; y < level.height; ++y) {
        poll.step(level.width);
        for (int x = 0; x < level.width; ++x) {
            const std::size_t i = level.index(x, y);
            if (centres[i]) {
                if (seen++ % every == 0)
                    someCentres.push_back({x, y});
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            if (level.masked[i] == ScaleLevel::ToFill) {
                holeLeft = std::min(holeLeft, x);
                holeRight = std::max(holeRight, x);
                holeTop = std::min(holeTop, y);
                holeBottom = std::max(holeBottom, y);
            }
        }
    }
    if (centreCount)
        centreBounds = QRect(QPoint(left, top), QPoint(right, bottom));
    if (holeLeft > holeRight)
        return;

    // The field covers the masked pixels and the known ones within a patch's
    // reach of them: every patch that overlaps the hole votes, so the hole's
    // edge agrees with what lies around it.
    holeArea = QRect(QPoint(holeLeft, holeTop), QPoint(holeRight, holeBottom))
                   .adjusted(-2 * Radius, -2 * Radius, 2 * Radius, 2 * Radius)
                   .intersected(QRect(0, 0, level.width, level.height));
    const std::size_t areaWidth = std::size_t(holeArea.width());
    const auto inArea = [this, areaWidth](int x, int y) {
        return std::size_t(y - holeArea.top()) * areaWidth + std::size_t(x - holeArea.left());
    };
    std::vector<std::uint8_t> near(areaWidth * std::size_t(holeArea.height()), 0);
    for (int y = holeTop; y <= holeBottom; ++y) {
        poll.step(holeRight - holeLeft + 1);
        for (int x = holeLeft; x <= holeRight; ++x) {
            if (level.masked[level.index(x, y)] != ScaleLevel::ToFill)
                continue;
            poll.step(Side * Side);
            for (int v = std::max(y - Radius, 0); v <= std::min(y + Radius, level.height - 1); ++v)
                for (int u = std::max(x - Radius, 0); u <= std::min(x + Radius, level.width - 1); ++u)
                    near[inArea(u, v)] = 1;
        }
    }
    holeIndex.assign(near.size(), -1);
    for (int y = holeArea.top(); y <= holeArea.bottom(); ++y) {
        poll.step(holeArea.width());
        for (int x = holeArea.left(); x <= holeArea.right(); ++x) {
            if (!near[inArea(x, y)])
                continue;
            holeIndex[inArea(x, y)] = std::int32_t(points.size());
            points.push_back({x, y});
            const bool masked = level.masked[level.index(x, y)] == ScaleLevel::ToFill;
            pointIsHole.push_back(masked ? 1 : 0);
            if (masked)
                holePoints.push_back(std::int32_t(points.size() - 1));
        }
    }
    QRect depthArea;
    const std::vector<int> depth = level.depths(&depthArea, poll);
    confidence.assign(holeIndex.size(), Certain);
    for (std::int32_t i : holePoints) {
        poll.step(8);
        const Point &p = points[std::size_t(i)];
        const int d = depth[std::size_t(p.y - depthArea.top()) * std::size_t(depthArea.width())
                            + std::size_t(p.x - depthArea.left())];
        confidence[inArea(p.x, p.y)] = std::uint8_t(std::max(1L, std::lround(Certain * std::pow(Falloff, -d))));
    }
}

std::int64_t PatchField::validCentreCount(const ScaleLevel &level, CancelPoll &poll)
{
    std::vector<std::uint8_t> centres;
    return markCentres(level, level.source, centres, poll);
}

Point PatchField::validNear(Point p, RandomGenerator &rng) const
{
    if (isCentre(p.x, p.y))
        return p;
    const Point clamped{std::clamp(p.x, centreBounds.left(), centreBounds.right()),
                        std::clamp(p.y, centreBounds.top(), centreBounds.bottom())};
    if (isCentre(clamped.x, clamped.y))
        return clamped;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int x = centreBounds.left() + int(rng.draw() % std::uint32_t(centreBounds.width()));
        const int y = centreBounds.top() + int(rng.draw() % std::uint32_t(centreBounds.height()));
        if (isCentre(x, y))
            return {x, y};
    }
    // A source with few valid centres among its bounds.
    return someCentres[rng.draw() % std::uint32_t(someCentres.size())];
}

std::int32_t PatchField::distance(Point t, Point s, std::int32_t limit) const
{
    ++scoringCount;
    const QRgb *pixels = level.pixels.data();
    const std::uint16_t *textures = level.texture.data();
    const std::size_t areaWidth = std::size_t(holeArea.width());
    // Target patches are centred on masked pixels, so they lie in holeArea.
    const std::uint8_t *weights = confidence.data();
    std::int32_t sum = 0;
    const bool inside = t.x >= Radius && t.y >= Radius && t.x + Radius < level.width && t.y + Radius < level.height;
    if (inside) {
        for (int dy = -Radius; dy <= Radius; ++dy) {
            const std::size_t ta = level.index(t.x - Radius, t.y + dy);
            const std::size_t sa = level.index(s.x - Radius, s.y + dy);
            const QRgb *a = pixels + ta;
            const QRgb *b = pixels + sa;
            const std::uint16_t *ea = textures + ta;
            const std::uint16_t *eb = textures + sa;
            const std::uint8_t *w =
                weights + std::size_t(t.y + dy - holeArea.top()) * areaWidth + std::size_t(t.x - Radius - holeArea.left());
            sum += weightedRowDistance(a, b, ea, eb, w);
            if (sum > limit)
                return sum;
        }
        return sum;
    }
    // At the photo's edge the patch has only its part inside.
    for (int dy = -Radius; dy <= Radius; ++dy) {
        const int ty = t.y + dy;
        if (ty < 0 || ty >= level.height)
            continue;
        for (int dx = -Radius; dx <= Radius; ++dx) {
            const int tx = t.x + dx;
            if (tx < 0 || tx >= level.width)
                continue;
            const std::int32_t w =
                weights[std::size_t(ty - holeArea.top()) * areaWidth + std::size_t(tx - holeArea.left())];
            const std::size_t ti = level.index(tx, ty);
            const std::size_t si = level.index(s.x + dx, s.y + dy);
            sum += w * (squaredDifference(pixels[ti], pixels[si]) + textureDifference(textures[ti], textures[si]));
        }
        if (sum > limit)
            return sum;
    }
    return sum;
}

std::int32_t PatchField::patchWeight(Point t) const
{
    std::int32_t sum = 0;
    for (int y = std::max(t.y - Radius, 0); y <= std::min(t.y + Radius, level.height - 1); ++y)
        for (int x = std::max(t.x - Radius, 0); x <= std::min(t.x + Radius, level.width - 1); ++x)
            sum += confidence[std::size_t(y - holeArea.top()) * std::size_t(holeArea.width())
                              + std::size_t(x - holeArea.left())];
    return sum;
}

void PatchField::startAnywhere(RandomGenerator &rng, CancelPoll &poll)
{
    matches.resize(points.size());
    distances.assign(points.size(), INT32_MAX);
    for (std::size_t i = 0; i < points.size(); ++i) {
        poll.step(16);
        matches[i] = validNear(points[i], rng);
    }
}

void PatchField::startFromCoarser(const PatchField &coarser, RandomGenerator &rng, CancelPoll &poll)
{
    matches.resize(points.size());
    distances.assign(points.size(), INT32_MAX);
    for (std::size_t i = 0; i < points.size(); ++i) {
        poll.step(16);
        const Point &p = points[i];
        // Every masked pixel lies in a masked block of the coarser level; a
        // known pixel near the hole mostly lies in that level's field too.
        const std::int32_t j = coarser.holeAt(p.x / 2, p.y / 2);
        if (j < 0) {
            matches[i] = validNear(p, rng);
            continue;
        }
        const Point c = coarser.matches[std::size_t(j)];
        matches[i] = validNear({2 * c.x + (p.x & 1), 2 * c.y + (p.y & 1)}, rng);
    }
    vote(poll);
}

bool PatchField::search(RandomGenerator &rng, bool backwards, const Poll &poll)
{
    const std::size_t n = points.size();
    const int step = backwards ? -1 : 1;
    const int widest = std::max(centreBounds.width(), centreBounds.height());
    for (std::size_t k = 0; k < n; ++k) {
        if (k % PollInterval == 0 && poll(k ? PollInterval : 0))
            return false;
        const std::size_t i = backwards ? n - 1 - k : k;
        const Point p = points[i];
        Point best = matches[i];
        std::int32_t bestDistance = distance(p, best, INT32_MAX);
        const auto consider = [&](Point c) {
            if (c == best || !isCentre(c.x, c.y))
                return;
            const std::int32_t d = distance(p, c, bestDistance);
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        };
        // The neighbours just searched, their matches shifted along.
        const std::int32_t across = holeAt(p.x - step, p.y);
        if (across >= 0)
            consider({matches[std::size_t(across)].x + step, matches[std::size_t(across)].y});
        const std::int32_t along = holeAt(p.x, p.y - step);
        if (along >= 0)
            consider({matches[std::size_t(along)].x, matches[std::size_t(along)].y + step});
        for (int radius = widest; radius >= 1; radius /= 2) {
            const int span = 2 * radius + 1;
            const int x = best.x - radius + int(rng.draw() % std::uint32_t(span));
            const int y = best.y - radius + int(rng.draw() % std::uint32_t(span));
            consider({std::clamp(x, centreBounds.left(), centreBounds.right()),
                      std::clamp(y, centreBounds.top(), centreBounds.bottom())});
        }
        matches[i] = best;
        distances[i] = bestDistance;
    }
    // The pixels since the last poll in the loop: a whole interval when n is a multiple of it.
    return !poll(n ? std::int64_t((n - 1) % PollInterval + 1) : 0);
}

void PatchField::accumulate(std::vector<float> &sums, std::vector<float> &perPixel, CancelPoll &poll) const
{
    const std::size_t n = points.size();
    // A match's weight falls with its distance per pixel, on the scale of the
    // level's typical distance, so that poor matches barely blur good ones.
    perPixel.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        poll.step(Side * Side);
        perPixel[i] = distances[i] == INT32_MAX ? 0.0f : float(distances[i]) / float(patchWeight(points[i]));
    }
    std::vector<float> sorted = perPixel;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n * 3 / 4), sorted.end());
    const float spread = std::max(sorted[n * 3 / 4], 1.0f);
    sums.assign(n * Sums, 0.0f);
    const QRgb *pixels = level.pixels.data();
    for (std::size_t i = 0; i < n; ++i) {
        // Seven channels for each pixel of the patch.
        poll.step(4 * Side * Side);
        const Point p = points[i];
        const Point s = matches[i];
        // Patches centred near the hole's edge, where more is known, count more.
        const float weight = std::exp(-std::min(perPixel[i] / (2.0f * spread), 30.0f))
            * float(confidence[std::size_t(p.y - holeArea.top()) * std::size_t(holeArea.width())
                               + std::size_t(p.x - holeArea.left())]);
        for (int dy = -Radius; dy <= Radius; ++dy) {
            for (int dx = -Radius; dx <= Radius; ++dx) {
                const std::int32_t j = holeAt(p.x + dx, p.y + dy);
                if (j < 0 || !pointIsHole[std::size_t(j)])
                    continue;
                const std::size_t from = level.index(s.x + dx, s.y + dy);
                const QRgb c = pixels[from];
                const std::uint16_t e = level.texture[from];
                float *sum = sums.data() + std::size_t(j) * Sums;
                sum[0] += weight * float(c & 0xffu);
                sum[1] += weight * float((c >> 8) & 0xffu);
                sum[2] += weight * float((c >> 16) & 0xffu);
                sum[3] += weight * float(c >> 24);
                sum[4] += weight;
                sum[5] += weight * float(e & 0xffu);
                sum[6] += weight * float(e >> 8);
            }
        }
    }
}

namespace {

QRgb meanColour(const float *sum)
{
    const auto channel = [sum](int c) {
        return std::uint32_t(std::clamp(int(std::lround(sum[c] / sum[4])), 0, 255));
    };
    return channel(3) << 24 | channel(2) << 16 | channel(1) << 8 | channel(0);
}

} // namespace

void PatchField::vote(CancelPoll &poll)
{
    std::vector<float> sums, perPixel;
    accumulate(sums, perPixel, poll);
    for (std::int32_t j : holePoints) {
        const float *sum = sums.data() + std::size_t(j) * Sums;
        const std::size_t i = level.index(points[std::size_t(j)].x, points[std::size_t(j)].y);
        level.pixels[i] = meanColour(sum);
        level.texture[i] = std::uint16_t(std::lround(sum[5] / sum[4])) | std::uint16_t(std::lround(sum[6] / sum[4]) << 8);
    }
}

std::vector<Point> PatchField::chooseSources(CancelPoll &poll) const
{
    std::vector<float> sums, perPixel;
    accumulate(sums, perPixel, poll);
    std::vector<Point> chosen(holePoints.size());
    const QRgb *pixels = level.pixels.data();
    for (std::size_t h = 0; h < holePoints.size(); ++h) {
        poll.step(2 * Side * Side);
        const std::size_t j = std::size_t(holePoints[h]);
        const Point q = points[j];
        const QRgb mean = meanColour(sums.data() + j * Sums);
        // Near the consensus, from a patch that matches well: the mean alone
        // would favour the plainest pixels, the match alone the noisiest.
        float bestScore = INFINITY;
        for (int dy = -Radius; dy <= Radius; ++dy) {
            for (int dx = -Radius; dx <= Radius; ++dx) {
                const std::int32_t i = holeAt(q.x - dx, q.y - dy);
                if (i < 0)
                    continue;
                const Point s{matches[std::size_t(i)].x + dx, matches[std::size_t(i)].y + dy};
                if (!level.source.contains(s.x, s.y))
                    continue; // context around a source patch, not to be copied
                const float score = ConsensusWeight * float(squaredDifference(pixels[level.index(s.x, s.y)], mean))
                    + perPixel[std::size_t(i)];
                if (score < bestScore) {
                    bestScore = score;
                    chosen[h] = s;
                }
            }
        }
    }
    return chosen;
}
