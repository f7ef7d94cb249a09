#include "fastscorer.h"

#include "scoringkernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

// x mod n through a 64-bit reciprocal, exact for every 32-bit x and n > 0.
inline std::uint32_t fastRemainder(std::uint32_t x, std::uint64_t inverse, std::uint32_t n)
{
    const std::uint64_t low = inverse * x;
    return std::uint32_t((static_cast<unsigned __int128>(low) * n) >> 64);
}

using namespace ScoringKernels;

} // namespace

bool FastScorer::supports(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Portable:
        return true;
#if VELMEND_HAVE_X86_KERNELS
    case Kernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni")
            && __builtin_cpu_supports("bmi2");
#else
    case Kernel::Avx2:
    case Kernel::Avx512:
        return false;
#endif
    }
    return false;
}

FastScorer::Kernel FastScorer::bestKernel()
{
    for (Kernel kernel : {Kernel::Avx512, Kernel::Avx2}) {
        if (supports(kernel))
            return kernel;
    }
    return Kernel::Portable;
}

FastScorer::FastScorer(Kernel kernel) : kernel(kernel)
{
    // A kernel the processor cannot run falls back to the next narrower one.
    if (this->kernel == Kernel::Avx512 && !supports(Kernel::Avx512))
        this->kernel = Kernel::Avx2;
    if (this->kernel == Kernel::Avx2 && !supports(Kernel::Avx2))
        this->kernel = Kernel::Portable;
    multiplier[0] = 1;
    increment[0] = 0;
    for (std::size_t k = 1; k < multiplier.size(); ++k) {
        multiplier[k] = multiplier[k - 1] * 1103515245u;
        increment[k] = increment[k - 1] * 1103515245u + 12345u;
    }
    powerMultiplier[0] = 1103515245u;
    powerIncrement[0] = 12345u;
    for (std::size_t bit = 1; bit < std::size(powerMultiplier); ++bit) {
        powerMultiplier[bit] = powerMultiplier[bit - 1] * powerMultiplier[bit - 1];
        powerIncrement[bit] = powerIncrement[bit - 1] * powerMultiplier[bit - 1] + powerIncrement[bit - 1];
    }
    for (int m = 0; m < 2 * Lanes; ++m) {
        for (int draw = 0; draw < 2; ++draw) {
            laneMultiplier[draw][m] = multiplier[std::size_t(2 * m + 1 + draw)];
            laneIncrement[draw][m] = increment[std::size_t(2 * m + 1 + draw)];
        }
    }

}

namespace {

// Points whose cells are worked out between two counts on the cancel poll.
constexpr std::size_t PointBlock = std::size_t(1) << 14;

} // namespace

void FastScorer::countPreparation(const FillWorkspace &ws, CancelPoll &poll)
{
    for (int y = 0; y < ws.sourceHeight; ++y)
        poll.step(ws.sourceWidth);
    for (std::size_t first = 0; first < ws.sourcePoints.size(); first += PointBlock)
        poll.step(std::int64_t(std::min(PointBlock, ws.sourcePoints.size() - first)));
}

void FastScorer::prepare(const FillWorkspace &ws, CellLookup lookup, CancelPoll &poll)
{
    this->ws = &ws;
    const int width = ws.sourceWidth;
    const int height = ws.sourceHeight;
    stride = width + 2 * Padding;
    // Each cell written once: on a camera-size source these are tens of megabytes.
    cells.resize(std::size_t(stride) * std::size_t(height + 2 * Padding));
    const std::size_t band = std::size_t(stride) * Padding;
    std::fill_n(cells.begin(), band + Padding, Blocked);
    // How many allowed source pixels have each value of each channel.
    std::array<std::array<std::uint32_t, 256>, 3> histogram{};
    QRgb alphas = 0xffffffffu;
    for (int y = 0; y < height; ++y) {
        std::uint32_t *row = cells.data() + std::size_t(y + Padding) * stride + Padding;
        const std::size_t from = std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const QRgb c = ws.sourcePixels[from + x];
            const bool allowed = ws.sourceAllowed[from + x];
            row[x] = allowed ? c & 0x00ffffffu : Blocked;
            alphas &= allowed ? c : 0xffffffffu;
            histogram[0][qRed(c)] += allowed;
            histogram[1][qGreen(c)] += allowed;
            histogram[2][qBlue(c)] += allowed;
        }
        // This row's right padding and the next row's left one.
        std::fill_n(row + width, 2 * Padding, Blocked);
        poll.step(width);
    }
    std::fill(cells.end() - std::ptrdiff_t(band + Padding), cells.end(), Blocked);
    opaque = qAlpha(alphas) == 255;
    pointCells.resize(ws.sourcePoints.size());
    for (std::size_t first = 0; first < ws.sourcePoints.size(); first += PointBlock) {
        const std::size_t end = std::min(first + PointBlock, ws.sourcePoints.size());
        for (std::size_t i = first; i < end; ++i)
            pointCells[i] = cellOf(ws.sourcePoints[i]);
        poll.step(std::int64_t(end - first));
    }
    pointCount = std::uint32_t(ws.sourcePoints.size());
    cellsWorkedOut = false;
    if (lookup == CellLookup::Map
        || (lookup == CellLookup::Auto && pointCells.size() * sizeof(std::int32_t) > PointListCachedBytes)) {
        pointMap.build(pointCells.data(), pointCount, width);
        cellsWorkedOut = lookup == CellLookup::Map || pointMap.workedOutShare() >= MinWorkedOutShare;
    }
    // Cells far larger than the caches: each read of a random candidate's is a
    // miss to memory.
    const bool cellsUncached = lookup == CellLookup::Map || cells.size() * sizeof(std::uint32_t) > FetchAheadCellBytes;
    fetchesAhead = cellsWorkedOut && kernel == Kernel::Avx512 && cellsUncached;
    groupsRows = cellsUncached;
    pointCountInverse = ~std::uint64_t(0) / pointCount + 1;
    pointCountReciprocal = 1.0 / pointCount;
    for (int v = 0; v < 256; ++v) {
        const int cost = ws.differenceTable(v);
        costLow[v] = std::uint8_t(cost & 0xff);
        costHigh[v] = std::uint8_t(cost >> 8);
    }
    // The cost rises with the difference, so each step table's entry bounds the
    // costs of the differences it stands for.
    for (int i = 0; i < 16; ++i) {
        costHighSteps[i] = costHigh[i];
        costHighSteps[16 + i] = costHigh[4 * i];
        costHighSteps[32 + i] = costHigh[16 * i];
    }
    // How much each value of each channel costs against the allowed source
    // pixels, summed over them: a neighbour whose colour is rare in the source
    // rejects random candidates early.
    for (int channel = 0; channel < 3; ++channel) {
        for (int n = 0; n < 256; ++n) {
            double sum = 0;
            for (int v = 0; v < 256; ++v)
                sum += double(histogram[std::size_t(channel)][std::size_t(v)]) * ws.differenceTable(n - v);
            expectedCost[std::size_t(channel)][std::size_t(n)] = float(sum / double(pointCount));
        }
    }
}

void FastScorer::beginVisit(Scratch &scratch, const VisitState &visit) const
{
    const NeighbourSet &set = visit.neighbours;
    scratch.withinPadding = true;
    // A candidate's sum is the same in any order of its neighbours, so they are
    // added in the order that drops most candidates soonest: the costliest
    // against a typical source pixel first. Each goes to the place of its rank,
    // counted without branches (the order of near-equal costs is a coin toss),
    // among keys made unique by the neighbour's index in their low bits.
    std::uint32_t key[NeighbourSet::Capacity] = {};
    const int count = std::max(0, set.count - 1);
    for (int i = 0; i < count; ++i) {
        const Offset &o = set.offset[i + 1];
        if (std::abs(o.dx) > Padding || std::abs(o.dy) > Padding)
            scratch.withinPadding = false;
        key[i] = orderKey(set, i);
    }
    if (!scratch.withinPadding) {
        scratch.left = scratch.right = scratch.up = scratch.down = 0;
        for (int i = 1; i < set.count; ++i) {
            scratch.left = std::max(scratch.left, -set.offset[i].dx);
            scratch.right = std::max(scratch.right, set.offset[i].dx);
            scratch.up = std::max(scratch.up, -set.offset[i].dy);
            scratch.down = std::max(scratch.down, set.offset[i].dy);
        }
    }
    if (groupsRows)
        groupByRows(set, count, key);
    for (int i = 0; i < count; ++i) {
        int rank = 0;
        for (int j = 0; j < NeighbourSet::Capacity; ++j)
            rank += key[j] > key[i];
        const Offset &o = set.offset[i + 1];
        scratch.cellOffset[rank] = o.dy * stride + o.dx;
        scratch.colour[rank] = set.colour[i + 1] & 0x00ffffffu;
    }
    scratch.count = count;
}

void FastScorer::groupByRows(const NeighbourSet &set, int count, std::uint32_t *key)
{
    // Each row ranks by its costliest neighbour, so the first neighbour's row
    // comes first; within a row the costliest comes first.
    std::uint32_t rowTop[NeighbourSet::Capacity] = {};
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j)
            rowTop[i] = set.offset[j + 1].dy == set.offset[i + 1].dy ? std::max(rowTop[i], key[j]) : rowTop[i];
    }
    // A row's costliest neighbour stands for it: rows below are counted by theirs.
    std::uint32_t rowsBelow[NeighbourSet::Capacity] = {};
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j)
            rowsBelow[i] += rowTop[j] == key[j] && rowTop[j] < rowTop[i];
    }
    for (int i = 0; i < count; ++i)
        key[i] |= rowsBelow[i] << OrderKeyBits;
}

std::uint32_t FastScorer::orderKey(const NeighbourSet &set, int i) const
{
    const QRgb n = set.colour[i + 1];
    const float cost = expectedCost[0][qRed(n)] + expectedCost[1][qGreen(n)] + expectedCost[2][qBlue(n)];
    return std::uint32_t(cost) << 4 | std::uint32_t(i);
}

void FastScorer::foresee(Scratch &scratch, const NeighbourSet &next, std::uint32_t draws) const
{
    scratch.ahead.draws = 0;
    if (!fetchesAhead || next.count < 2)
        return;
    // The neighbour beginVisit() will put first.
    int first = 0;
    for (int i = 1; i < next.count - 1; ++i) {
        if (orderKey(next, i) > orderKey(next, first))
            first = i;
    }
    const Offset &o = next.offset[first + 1];
    if (std::abs(o.dx) > Padding || std::abs(o.dy) > Padding)
        return;
    scratch.ahead.draws = draws;
    scratch.ahead.firstOffset = o.dy * stride + o.dx;
}

ScoringKernels::Neighbours FastScorer::neighbours(const Scratch &scratch) const
{
    return Neighbours{cells.data(), scratch.cellOffset, scratch.colour, scratch.count, costLow.data(), costHigh.data(),
                      costHighSteps.data(), ws->differenceTable.centre()};
}

void FastScorer::accept(Scratch &scratch, VisitState &visit, int score, std::int32_t cell) const
{
    visit.bestScore = score;
    const int y = cell / stride;
    visit.bestPoint = Point{cell - y * stride - Padding, y - Padding};
    scratch.bestColour = opaque ? cells[std::size_t(cell)] | 0xff000000u : ws->sourcePixel(visit.bestPoint);
}

void FastScorer::scoreFar(Scratch &scratch, VisitState &visit, const Point &c) const
{
    // Where all its neighbours fall within the padded cells, those say what the
    // reference's checks of the source's edges and allowed pixels would say.
    if (inCells(scratch, c))
        scoreOne(scratch, visit, cellOf(c));
    else
        scoreByReference(scratch, visit, c);
}

void FastScorer::scoreByReference(Scratch &scratch, VisitState &visit, const Point &c) const
{
    const int before = visit.bestScore;
    ws->tryCandidate(visit, c);
    if (visit.bestScore != before)
        scratch.bestColour = ws->sourcePixel(c);
}

bool FastScorer::inCells(const Scratch &scratch, const Point &c) const
{
    return c.x - scratch.left >= -Padding && c.x + scratch.right < ws->sourceWidth + Padding
        && c.y - scratch.up >= -Padding && c.y + scratch.down < ws->sourceHeight + Padding;
}

int FastScorer::scoreFarRandom(Scratch &scratch, VisitState &visit, RandomGenerator &rng, int maxCount) const
{
    // Deep in a large hole the neighbours lie far apart, and one by one each
    // candidate's reads of the point list and of its neighbours' cells missed
    // the caches in turn. The points are drawn a round at a time, and runs of
    // candidates whose neighbours all lie within the cells are scored sixteen
    // at a time; the others in between, in order, with the reference's checks.
    constexpr int Round = 64;
    const std::uint32_t start = rng.currentState();
    RandomGenerator drawing = rng;
    int scored = 0;
    while (scored < maxCount && visit.bestScore != 0) {
        Point points[Round];
        const int drawn = std::min(Round, maxCount - scored);
        for (int k = 0; k < drawn; ++k)
            points[k] = ws->sourcePoints[fastRemainder(drawing.draw(), pointCountInverse, pointCount)];
        std::int32_t batch[Lanes];
        int lanes = 0;
        int taken = 0; // of this round, scored or in the batch
        const auto flush = [&] {
            scored += lanes > 0 ? scoreBatch(scratch, visit, batch, lanes) : 0;
            lanes = 0;
            return visit.bestScore != 0;
        };
        for (; taken < drawn; ++taken) {
            const Point &c = points[taken];
            if (inCells(scratch, c)) {
                batch[lanes++] = cellOf(c);
                if (lanes == Lanes && !flush())
                    break;
                continue;
            }
            if (!flush())
                break;
            scoreByReference(scratch, visit, c);
            ++scored;
            if (visit.bestScore == 0)
                break;
        }
        if (taken == drawn && !flush())
            break;
    }
    rng.seed(start);
    rng.skip(std::uint32_t(2 * scored));
    return scored;
}

void FastScorer::scoreOne(Scratch &scratch, VisitState &visit, std::int32_t cell) const
{
    const std::uint32_t *base = cells.data() + cell;
    const std::int32_t *table = ws->differenceTable.centre();
    const int best = visit.bestScore;
    int sum = 0;
    for (int i = 0; i < scratch.count; ++i) {
        sum += cellCost(table, scratch.colour[i], base[scratch.cellOffset[i]]);
        if (sum >= best)
            return;
    }
    accept(scratch, visit, sum, cell);
}

// Scores up to 16 cells in order; returns how many were scored before a perfect
// score ended the search.
int FastScorer::scoreBatch(Scratch &scratch, VisitState &visit, const std::int32_t *batch, int lanes) const
{
#if VELMEND_HAVE_X86_KERNELS
    if (kernel == Kernel::Avx512) {
        std::int32_t sums[Lanes];
        sumsAvx512(neighbours(scratch), batch, lanes, sums);
        for (int m = 0; m < lanes; ++m) {
            if (sums[m] < visit.bestScore) {
                accept(scratch, visit, sums[m], batch[m]);
                if (sums[m] == 0)
                    return m + 1;
            }
        }
        return lanes;
    }
#endif
    for (int m = 0; m < lanes; ++m) {
        scoreOne(scratch, visit, batch[m]);
        if (visit.bestScore == 0)
            return m + 1;
    }
    return lanes;
}

int FastScorer::tryCandidates(Scratch &scratch, VisitState &visit, const Point *points, int total) const
{
    int scored = 0;
    if (!scratch.withinPadding) {
        for (int k = 0; k < total && visit.bestScore != 0; ++k) {
            if (ws->allowed(points[k])) {
                scoreFar(scratch, visit, points[k]);
                ++scored;
            }
        }
        return scored;
    }
    // A blocked cell marks a point not allowed; its line is the one the first
    // neighbours mostly lie on, so the check costs no line of its own.
    for (int k = 0; k < total && visit.bestScore != 0;) {
        std::int32_t batch[Lanes];
        int lanes = 0;
        for (; k < total && lanes < Lanes; ++k) {
            batch[lanes] = cellOf(points[k]);
            lanes += cells[std::size_t(batch[lanes])] != Blocked;
        }
        if (lanes > 0)
            scored += scoreBatch(scratch, visit, batch, lanes);
    }
    return scored;
}

int FastScorer::tryRandomCandidates(Scratch &scratch, VisitState &visit, RandomGenerator &rng, int maxCount) const
{
    int scored = 0;
    if (!scratch.withinPadding)
        return scoreFarRandom(scratch, visit, rng, maxCount);
#if VELMEND_HAVE_X86_KERNELS
    if (kernel != Kernel::Portable && scratch.count > 0 && visit.bestScore > 0 && maxCount > 0
        && maxCount <= MaxSearchCandidates) {
        const Neighbours in = neighbours(scratch);
        const RandomDraws draws{pointCells.data(),
                                cellsWorkedOut ? pointMap.table() : nullptr,
                                pointMap.blockShift(),
                                pointMap.blockMask(),
                                pointCount,
                                pointCountReciprocal,
                                multiplier.data(),
                                increment.data(),
                                laneMultiplier,
                                laneIncrement,
                                powerMultiplier,
                                powerIncrement};
        std::uint32_t state = rng.currentState();
        int best = visit.bestScore;
        std::int32_t bestCell = -1;
        scored = kernel == Kernel::Avx512
            ? randomSearchAvx512(in, draws, maxCount, scratch.ahead, &state, &best, &bestCell)
            : randomSearchAvx2(in, draws, maxCount, &state, &best, &bestCell);
        rng.seed(state);
        if (bestCell >= 0)
            accept(scratch, visit, best, bestCell);
        return scored;
    }
#endif
    for (; scored < maxCount && visit.bestScore != 0; ++scored) {
        const std::uint32_t point = fastRemainder(rng.draw(), pointCountInverse, pointCount);
        scoreOne(scratch, visit, cellsWorkedOut ? pointMap.cellOf(point, pointCells.data()) : pointCells[point]);
    }
    return scored;
}
