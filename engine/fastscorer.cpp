#include "fastscorer.h"

#include "scoringkernels.h"

#include <algorithm>
#include <cstdlib>

#if VELMEND_HAVE_X86_KERNELS
#define VELMEND_HAVE_AVX512_KERNEL 1
// GCC 12's AVX-512 intrinsics start from deliberately undefined registers, which
// its own uninitialised-value warnings then report at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
// Only the functions marked so use these instructions; everything else in the
// program stays plain x86-64, and the kernel is chosen at run time.
#define VELMEND_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vnni,bmi2")))
#else
#define VELMEND_HAVE_AVX512_KERNEL 0
#endif

namespace {

// x mod n through a 64-bit reciprocal, exact for every 32-bit x and n > 0.
inline std::uint32_t fastRemainder(std::uint32_t x, std::uint64_t inverse, std::uint32_t n)
{
    const std::uint64_t low = inverse * x;
    return std::uint32_t((static_cast<unsigned __int128>(low) * n) >> 64);
}

using namespace ScoringKernels;

#if VELMEND_HAVE_AVX512_KERNEL

#define VELMEND_AVX512_INLINE VELMEND_AVX512 __attribute__((always_inline)) inline

// The cost tables and constants of a scoring loop, held in registers.
struct CostKernel
{
    __m512i low0, low1, low2, low3, high0, high1, high2, high3;
    __m512i zero, ones, unusable, blockedBits;
};

VELMEND_AVX512_INLINE CostKernel loadCostKernel(const Neighbours &in)
{
    CostKernel k;
    k.low0 = _mm512_load_si512(in.costLow);
    k.low1 = _mm512_load_si512(in.costLow + 64);
    k.low2 = _mm512_load_si512(in.costLow + 128);
    k.low3 = _mm512_load_si512(in.costLow + 192);
    k.high0 = _mm512_load_si512(in.costHigh);
    k.high1 = _mm512_load_si512(in.costHigh + 64);
    k.high2 = _mm512_load_si512(in.costHigh + 128);
    k.high3 = _mm512_load_si512(in.costHigh + 192);
    k.zero = _mm512_setzero_si512();
    k.ones = _mm512_set1_epi8(1);
    k.unusable = _mm512_set1_epi32(DifferenceTable::Unusable);
    k.blockedBits = _mm512_set1_epi32(int(FastScorer::Blocked));
    return k;
}

// Cost of one neighbour colour n against 16 source cells: the table entries of the
// three absolute channel differences, or the unusable cost for a blocked cell.
VELMEND_AVX512_INLINE __m512i neighbourCost(const CostKernel &k, __m512i cell, __m512i n)
{
    // Per byte |n - cell|: blue, green, red, and 0 in the top byte of an unblocked
    // cell, whose cost T(0) is 0.
    const __m512i diff = _mm512_sub_epi8(_mm512_max_epu8(cell, n), _mm512_min_epu8(cell, n));
    const __mmask64 upperHalf = _mm512_movepi8_mask(diff);
    const __m512i low = _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(k.low0, diff, k.low1),
                                               _mm512_permutex2var_epi8(k.low2, diff, k.low3));
    const __m512i high = _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(k.high0, diff, k.high1),
                                                _mm512_permutex2var_epi8(k.high2, diff, k.high3));
    const __m512i cost = _mm512_add_epi32(_mm512_dpbusd_epi32(k.zero, low, k.ones),
                                          _mm512_slli_epi32(_mm512_dpbusd_epi32(k.zero, high, k.ones), 8));
    return _mm512_mask_mov_epi32(cost, _mm512_test_epi32_mask(cell, k.blockedBits), k.unusable);
}

VELMEND_AVX512_INLINE __mmask16 laneMask(int lanes)
{
    return lanes >= 16 ? __mmask16(0xffff) : lanes <= 0 ? __mmask16(0) : __mmask16((1u << lanes) - 1);
}

// Sums the neighbour costs of up to 16 candidate cells. A lane stops once its sum
// reaches limit; returns the lanes that never did, whose sums are then complete.
VELMEND_AVX512 unsigned scoreLanesAvx512(const Neighbours &in, const std::int32_t *candidates, int lanes,
                                         int limit, std::int32_t *sums)
{
    const CostKernel k = loadCostKernel(in);
    const __mmask16 valid = laneMask(lanes);
    const __m512i candidate = _mm512_maskz_loadu_epi32(valid, candidates);
    const __m512i bound = _mm512_set1_epi32(limit);
    __m512i sum = k.zero;
    __mmask16 alive = valid;
    for (int j = 0; j < in.count && alive; ++j) {
        const __m512i index = _mm512_add_epi32(candidate, _mm512_set1_epi32(in.cellOffset[j]));
        // Gathering every valid lane, not only the live ones, keeps the loads of the
        // next neighbour independent of this one's comparison.
        const __m512i cell = _mm512_mask_i32gather_epi32(k.zero, valid, index, in.cells, 4);
        const __m512i cost = neighbourCost(k, cell, _mm512_set1_epi32(int(in.colour[j])));
        sum = _mm512_mask_add_epi32(sum, alive, sum, cost);
        alive = _mm512_mask_cmplt_epi32_mask(alive, sum, bound);
    }
    _mm512_storeu_si512(sums, sum);
    return alive;
}

// The cells of 16 random candidates, lanes first..first+15 of a round drawn from
// state as the reference draws them one after another: lane m takes the states
// after steps 2m + 1 and 2m + 2.
VELMEND_AVX512_INLINE __m512i drawCells(const RandomDraws &draws, std::uint32_t state, int first)
{
    const __m512i s = _mm512_set1_epi32(int(state));
    const __m512i firstState = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_loadu_si512(draws.laneMultiplier[0] + first), s),
                                                _mm512_loadu_si512(draws.laneIncrement[0] + first));
    const __m512i secondState = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_loadu_si512(draws.laneMultiplier[1] + first), s),
                                                 _mm512_loadu_si512(draws.laneIncrement[1] + first));
    const __m512i mask15 = _mm512_set1_epi32(0x7fff);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi32(firstState, 16), mask15);
    const __m512i low = _mm512_and_si512(_mm512_srli_epi32(secondState, 16), mask15);
    const __m512i x = _mm512_or_si512(_mm512_slli_epi32(high, 15), low);

    // x mod n: a double quotient is off by at most one, which the two corrections mend.
    const __m512d r = _mm512_set1_pd(draws.reciprocal);
    const __m256i qLow = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_castsi512_si256(x)), r));
    const __m256i qHigh = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(x, 1)), r));
    const __m512i q = _mm512_inserti64x4(_mm512_castsi256_si512(qLow), qHigh, 1);
    const __m512i n = _mm512_set1_epi32(int(draws.pointCount));
    __m512i rest = _mm512_sub_epi32(x, _mm512_mullo_epi32(q, n));
    rest = _mm512_mask_add_epi32(rest, _mm512_cmplt_epi32_mask(rest, _mm512_setzero_si512()), rest, n);
    rest = _mm512_mask_sub_epi32(rest, _mm512_cmpge_epi32_mask(rest, n), rest, n);
    return _mm512_i32gather_epi32(rest, draws.pointCells, 4);
}

// The random candidate search. The candidates' cells are drawn ahead, 32 at a
// time, into a stream in the reference's order. Several registers of 16 lanes
// each work through the stream: a lane takes the next candidate, adds one
// neighbour's cost per step, and is refilled from the stream as soon as its
// candidate is settled. That keeps every lane busy, though most candidates are
// rejected after two or three neighbours.
//
// Candidates thus finish out of order, so the best is kept as the pair (score,
// candidate number): the reference ends with the first candidate of the lowest
// score, that is the smallest pair, among those below the score it started with.
// A lane is dropped once its partial sum shows its pair cannot be smaller than
// the best pair; one that adds all its neighbours is smaller and becomes the best.
// A perfect score ends the search at its candidate: later ones are never taken.
class RandomSearch
{
public:
    static constexpr int Round = 32;
    static constexpr int StreamCapacity = MaxSearchCandidates + Round; // and slack for a round

    VELMEND_AVX512_INLINE RandomSearch(const Neighbours &in, const RandomDraws &draws, int maxCount,
                                       std::uint32_t state, int best)
        : in(in), draws(draws), maxCount(maxCount), roundState(state), best(best, maxCount)
    {
    }

    // Returns how many candidates the reference would have scored.
    VELMEND_AVX512_INLINE int run()
    {
        const Constants c{loadCostKernel(in), _mm512_maskz_loadu_epi32(laneMask(in.count), in.cellOffset),
                          _mm512_maskz_loadu_epi32(laneMask(in.count), in.colour), _mm512_set1_epi32(in.count),
                          _mm512_set1_epi32(1), _mm512_set1_epi32(DifferenceTable::Unusable >> 8)};
        // Three registers of lanes in flight hide the latency of each one's loads.
        LaneSet a = emptyLanes(), b = emptyLanes(), d = emptyLanes();
        refill(a, 0xffff);
        refill(b, 0xffff);
        refill(d, 0xffff);
        while (a.live | b.live | d.live) {
            advance(c, a);
            advance(c, b);
            advance(c, d);
        }
        return best.scored(maxCount);
    }

    const SearchBest &found() const { return best; }

private:
    struct Constants
    {
        CostKernel k;
        __m512i offsets; // per neighbour
        __m512i colours;
        __m512i count;
        __m512i one;
        __m512i unusableUnits;
    };
    // Sixteen candidates in flight: each lane's cell, the neighbours added so far,
    // their sum, and the candidate's number in the stream.
    struct LaneSet
    {
        __m512i cell, step, sum, number;
        __mmask16 live;
    };

    VELMEND_AVX512_INLINE static LaneSet emptyLanes()
    {
        const __m512i zero = _mm512_setzero_si512();
        return LaneSet{zero, zero, zero, zero, 0};
    }

    // One neighbour's cost for every live lane; settles and refills lanes. The
    // sums here are lower bounds in units of 256: the high bytes of the table
    // entries, and 256 for an unusable position. That is enough to drop a lane; a
    // lane that adds every neighbour is then scored exactly.
    VELMEND_AVX512_INLINE void advance(const Constants &c, LaneSet &lanes)
    {
        if (!lanes.live)
            return;
        const __m512i offset = _mm512_permutexvar_epi32(lanes.step, c.offsets);
        const __m512i n = _mm512_permutexvar_epi32(lanes.step, c.colours);
        const __m512i source = _mm512_mask_i32gather_epi32(c.k.zero, lanes.live,
                                                            _mm512_add_epi32(lanes.cell, offset), in.cells, 4);
        const __m512i diff = _mm512_sub_epi8(_mm512_max_epu8(source, n), _mm512_min_epu8(source, n));
        const __mmask64 upperHalf = _mm512_movepi8_mask(diff);
        const __m512i high = _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(c.k.high0, diff, c.k.high1),
                                                    _mm512_permutex2var_epi8(c.k.high2, diff, c.k.high3));
        __m512i cost = _mm512_dpbusd_epi32(c.k.zero, high, c.k.ones);
        cost = _mm512_mask_mov_epi32(cost, _mm512_test_epi32_mask(source, c.k.blockedBits), c.unusableUnits);
        lanes.sum = _mm512_mask_add_epi32(lanes.sum, lanes.live, lanes.sum, cost);
        lanes.step = _mm512_mask_add_epi32(lanes.step, lanes.live, lanes.step, c.one);
        // Sums still allowed: below the best score, or equal to it for a candidate
        // drawn before the best one; in units of 256, rounded up.
        const __mmask16 earlier = _mm512_cmplt_epi32_mask(lanes.number, _mm512_set1_epi32(best.number));
        const __m512i bound = _mm512_mask_blend_epi32(earlier, _mm512_set1_epi32((best.score + 255) >> 8),
                                                      _mm512_set1_epi32((best.score + 256) >> 8));
        const __mmask16 rejected = _mm512_mask_cmpge_epi32_mask(lanes.live, lanes.sum, bound);
        const __mmask16 complete = _mm512_mask_cmpeq_epi32_mask(lanes.live, lanes.step, c.count);
        if (const __mmask16 candidates = complete & ~rejected)
            takeBetter(lanes, candidates);
        if (const __mmask16 finished = rejected | complete) {
            lanes.live = __mmask16(lanes.live & ~finished);
            refill(lanes, finished);
        }
    }

    VELMEND_AVX512_INLINE void drawUpTo(int wanted)
    {
        while (drawn < wanted && drawn < maxCount) {
            _mm512_store_si512(stream + drawn, drawCells(draws, roundState, 0));
            _mm512_store_si512(stream + drawn + 16, drawCells(draws, roundState, 16));
            roundState = draws.multiplier[2 * Round] * roundState + draws.increment[2 * Round];
            drawn += Round;
        }
    }

    // Puts the next candidates of the stream into the free lanes, lowest first.
    VELMEND_AVX512_INLINE void refill(LaneSet &lanes, __mmask16 free)
    {
        const int wanted = std::min(__builtin_popcount(free), best.limit - next);
        if (wanted <= 0)
            return;
        drawUpTo(next + wanted + Round);
        const __mmask16 taken = __mmask16(_pdep_u32((1u << wanted) - 1, free));
        const __m512i numbers = _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                                 _mm512_set1_epi32(next));
        lanes.cell = _mm512_mask_expandloadu_epi32(lanes.cell, taken, stream + next);
        lanes.number = _mm512_mask_expand_epi32(lanes.number, taken, numbers);
        lanes.step = _mm512_mask_mov_epi32(lanes.step, taken, _mm512_setzero_si512());
        lanes.sum = _mm512_mask_mov_epi32(lanes.sum, taken, _mm512_setzero_si512());
        lanes.live |= taken;
        next += wanted;
    }

    // Lanes whose lower bound stayed below the best pair: score them exactly.
    VELMEND_AVX512_INLINE void takeBetter(const LaneSet &lanes, unsigned better)
    {
        alignas(64) std::int32_t numbers[16], cells[16];
        _mm512_store_si512(numbers, lanes.number);
        _mm512_store_si512(cells, lanes.cell);
        best.takeLanes(in, numbers, cells, better);
    }

    const Neighbours &in;
    const RandomDraws &draws;
    const int maxCount;
    std::uint32_t roundState; // the state from which the next round is drawn
    SearchBest best;
    int drawn = 0;
    int next = 0; // the next candidate to take from the stream
    alignas(64) std::int32_t stream[StreamCapacity];
};

VELMEND_AVX512 int randomSearchAvx512(const Neighbours &in, const RandomDraws &draws, int maxCount,
                                      std::uint32_t *state, int *best, std::int32_t *bestCell)
{
    RandomSearch search(in, draws, maxCount, *state, *best);
    const int scored = search.run();
    return settleSearch(draws, scored, search.found(), state, best, bestCell);
}

#endif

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

void FastScorer::prepare(const FillWorkspace &ws)
{
    const int width = ws.sourceWidth;
    const int height = ws.sourceHeight;
    stride = width + 2 * Padding;
    cells.assign(std::size_t(stride) * std::size_t(height + 2 * Padding), Blocked);
    for (int y = 0; y < height; ++y) {
        std::uint32_t *row = cells.data() + std::size_t(y + Padding) * stride + Padding;
        const std::size_t from = std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            if (ws.sourceAllowed[from + x])
                row[x] = ws.sourcePixels[from + x] & 0x00ffffffu;
        }
    }
    pointCells.resize(ws.sourcePoints.size());
    for (std::size_t i = 0; i < ws.sourcePoints.size(); ++i)
        pointCells[i] = cellOf(ws.sourcePoints[i]);
    pointCount = std::uint32_t(ws.sourcePoints.size());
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
}

void FastScorer::beginVisit(const FillWorkspace &ws)
{
    const NeighbourSet &set = ws.neighbours;
    count = 0;
    withinPadding = true;
    for (int i = 1; i < set.count; ++i) {
        const Offset &o = set.offset[i];
        if (std::abs(o.dx) > Padding || std::abs(o.dy) > Padding)
            withinPadding = false;
        const QRgb n = set.colour[i];
        cellOffset[count] = o.dy * stride + o.dx;
        colour[count] = n & 0x00ffffffu;
        ++count;
    }
}

ScoringKernels::Neighbours FastScorer::neighbours(const FillWorkspace &ws) const
{
    return Neighbours{cells.data(), cellOffset, colour, count, costLow.data(), costHigh.data(),
                      costHighSteps.data(), ws.differenceTable.centre()};
}

void FastScorer::accept(FillWorkspace &ws, int score, std::int32_t cell) const
{
    ws.bestScore = score;
    const int y = cell / stride;
    ws.bestPoint = Point{cell - y * stride - Padding, y - Padding};
}

void FastScorer::scoreOne(FillWorkspace &ws, std::int32_t cell)
{
    const std::uint32_t *base = cells.data() + cell;
    const std::int32_t *table = ws.differenceTable.centre();
    const int best = ws.bestScore;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += cellCost(table, colour[i], base[cellOffset[i]]);
        if (sum >= best)
            return;
    }
    accept(ws, sum, cell);
}

// Scores up to 16 cells in order; returns how many were scored before a perfect
// score ended the search.
int FastScorer::scoreBatch(FillWorkspace &ws, const std::int32_t *batch, int lanes)
{
#if VELMEND_HAVE_AVX512_KERNEL
    if (kernel == Kernel::Avx512) {
        const Neighbours in = neighbours(ws);
        std::int32_t sums[Lanes];
        unsigned survivors = scoreLanesAvx512(in, batch, lanes, ws.bestScore, sums);
        while (survivors) {
            const int m = __builtin_ctz(survivors);
            survivors &= survivors - 1;
            if (sums[m] < ws.bestScore) {
                accept(ws, sums[m], batch[m]);
                if (sums[m] == 0)
                    return m + 1;
            }
        }
        return lanes;
    }
#endif
    for (int m = 0; m < lanes; ++m) {
        scoreOne(ws, batch[m]);
        if (ws.bestScore == 0)
            return m + 1;
    }
    return lanes;
}

int FastScorer::tryCandidates(FillWorkspace &ws, const Point *points, int total)
{
    int scored = 0;
    while (scored < total && ws.bestScore != 0) {
        const int lanes = std::min(Lanes, total - scored);
        if (!withinPadding) {
            for (int m = 0; m < lanes && ws.bestScore != 0; ++m, ++scored)
                ws.tryCandidate(points[scored]);
            continue;
        }
        std::int32_t batch[Lanes];
        for (int m = 0; m < lanes; ++m)
            batch[m] = cellOf(points[scored + m]);
        scored += scoreBatch(ws, batch, lanes);
    }
    return scored;
}

int FastScorer::tryRandomCandidates(FillWorkspace &ws, RandomGenerator &rng, int maxCount)
{
    int scored = 0;
    if (!withinPadding) {
        for (; scored < maxCount && ws.bestScore != 0; ++scored)
            ws.tryCandidate(ws.sourcePoints[fastRemainder(rng.draw(), pointCountInverse, pointCount)]);
        return scored;
    }
#if VELMEND_HAVE_X86_KERNELS
    if (kernel != Kernel::Portable && count > 0 && ws.bestScore > 0 && maxCount > 0
        && maxCount <= MaxSearchCandidates) {
        const Neighbours in = neighbours(ws);
        const RandomDraws draws{pointCells.data(), pointCount, pointCountReciprocal, multiplier.data(),
                                increment.data(), laneMultiplier, laneIncrement, powerMultiplier, powerIncrement};
        std::uint32_t state = rng.currentState();
        int best = ws.bestScore;
        std::int32_t bestCell = -1;
        scored = kernel == Kernel::Avx512 ? randomSearchAvx512(in, draws, maxCount, &state, &best, &bestCell)
                                          : randomSearchAvx2(in, draws, maxCount, &state, &best, &bestCell);
        rng.seed(state);
        if (bestCell >= 0)
            accept(ws, best, bestCell);
        return scored;
    }
#endif
    for (; scored < maxCount && ws.bestScore != 0; ++scored)
        scoreOne(ws, pointCells[fastRemainder(rng.draw(), pointCountInverse, pointCount)]);
    return scored;
}
