#ifndef PATCHFIELD_H
#define PATCHFIELD_H

#include "cancelpoll.h"
#include "point.h"
#include "randomgenerator.h"
#include "scalelevel.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

// The matches of one scale of a coarse-to-fine fill: for each masked pixel, the
// centre of the source patch that best resembles the patch around it (its
// known pixels and the current estimate of the others). Matches improve by
// taking a neighbour's match shifted by one, and by random tries in windows
// that shrink by half around the best so far; a vote then sets every masked
// pixel from all the matched patches that cover it.
class PatchField
{
public:
    static constexpr int Radius = 3; // patches of 7 x 7 pixels

    // Called every few hundred pixels with the number of pixels searched since
    // the last call; true asks the search to stop.
    using Poll = std::function<bool(std::int64_t done)>;

    explicit PatchField(ScaleLevel &level, CancelPoll &poll = CancelPoll::never());

    // Positions where a whole patch lies in the source and holds no masked pixel.
    static std::int64_t validCentreCount(const ScaleLevel &level, CancelPoll &poll = CancelPoll::never());
    bool hasCentres() const { return centreCount > 0; }

    // The pixels with a match: the masked ones and the known ones within a
    // patch's reach of them.
    std::size_t size() const { return points.size(); }

    // Starts each pixel from its own position where that is a valid centre and
    // from one nearby or at random where it is not; the level's masked pixels
    // hold a start estimate already.
    void startAnywhere(RandomGenerator &rng, CancelPoll &poll = CancelPoll::never());
    // Starts from the next coarser level's matches, doubled.
    void startFromCoarser(const PatchField &coarser, RandomGenerator &rng, CancelPoll &poll = CancelPoll::never());

    // One pass over the hole, forwards or backwards; false when poll asked to stop.
    bool search(RandomGenerator &rng, bool backwards, const Poll &poll);
    // Sets each masked pixel to the weighted mean of the patches covering it.
    void vote(CancelPoll &poll = CancelPoll::never());
    // For each masked pixel (row by row), of the source pixels the covering patches propose,
    // the one nearest their weighted mean, counting how well its patch matches:
    // a real pixel of the photo, not a blend.
    std::vector<Point> chooseSources(CancelPoll &poll = CancelPoll::never()) const;

    std::int64_t scorings() const { return scoringCount; }

    // Marks in centres (one per pixel of level) the pixels of centreArea on
    // which a patch of known pixels only is centred; the patch may reach past
    // centreArea, as context. Returns how many.
    static std::int64_t markCentres(const ScaleLevel &level, const QRect &centreArea,
                                    std::vector<std::uint8_t> &centres, CancelPoll &poll = CancelPoll::never());

private:
    bool isCentre(int x, int y) const;
    // The index of the point at (x, y), or -1.
    std::int32_t holeAt(int x, int y) const;
    Point validNear(Point p, RandomGenerator &rng) const;
    // Sum of squared channel differences between the patch around t and the one
    // around s, or a value above limit once it passes limit.
    std::int32_t distance(Point t, Point s, std::int32_t limit) const;
    std::int32_t patchWeight(Point t) const;
    // Per hole pixel, the weighted sums of the covering patches' colours and
    // textures; and per match, its distance per unit of weight.
    void accumulate(std::vector<float> &sums, std::vector<float> &perPixel, CancelPoll &poll) const;

    ScaleLevel &level;
    std::vector<std::uint8_t> centres; // 255 where a source patch may be centred
    std::int64_t centreCount = 0;
    QRect centreBounds; // encloses every valid centre
    std::vector<Point> points;                // row by row
    std::vector<std::uint8_t> pointIsHole;    // one per point
    std::vector<std::int32_t> holePoints;     // indices of the masked points
    std::vector<Point> matches;               // one per point
    std::vector<std::int32_t> distances;      // of each match, as last scored
    QRect holeArea;                           // the hole's bounds grown by two Radius, within the level
    std::vector<std::int32_t> holeIndex;      // over holeArea: index in points, or -1
    // Over holeArea: how much each pixel counts in a distance, the most for known
    // pixels and less the deeper a masked pixel lies in the hole, so that the
    // layout is taken from the hole's edge inwards.
    std::vector<std::uint8_t> confidence;
    std::vector<Point> someCentres; // valid centres spread over the source, for starts that have none near
    mutable std::int64_t scoringCount = 0;
};

// Called for every candidate and every pixel of a vote: inline, with the
// bounds tested as one unsigned comparison each.
inline bool PatchField::isCentre(int x, int y) const
{
    return unsigned(x) < unsigned(level.width) && unsigned(y) < unsigned(level.height) && centres[level.index(x, y)];
}

inline std::int32_t PatchField::holeAt(int x, int y) const
{
    const unsigned dx = unsigned(x - holeArea.left()), dy = unsigned(y - holeArea.top());
    if (dx >= unsigned(holeArea.width()) || dy >= unsigned(holeArea.height()))
        return -1;
    return holeIndex[std::size_t(dy) * std::size_t(holeArea.width()) + dx];
}

#endif
