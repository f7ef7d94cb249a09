#include "scoringkernels.h"

#if VELMEND_HAVE_X86_KERNELS

#include <algorithm>

// GCC 12's AVX-512 intrinsics start from deliberately undefined registers, which
// its own uninitialised-value warnings then report at every use in this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

// Only this file's functions use AVX-512; FastScorer calls them only where the
// processor has it.
#define VELMEND_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vnni,bmi2")))
#define VELMEND_AVX512_INLINE VELMEND_AVX512 __attribute__((always_inline)) inline

namespace ScoringKernels {

namespace {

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

} // namespace

VELMEND_AVX512 void sumsAvx512(const Neighbours &in, const std::int32_t *candidates, int count, std::int32_t *sums)
{
    // One lane per neighbour: each candidate's sum in one gather.
    const CostKernel k = loadCostKernel(in);
    const __mmask16 neighbours = laneMask(in.count);
    const __m512i offsets = _mm512_maskz_loadu_epi32(neighbours, in.cellOffset);
    const __m512i colours = _mm512_maskz_loadu_epi32(neighbours, in.colour);
    for (int m = 0; m < count; ++m) {
        const __m512i index = _mm512_add_epi32(offsets, _mm512_set1_epi32(candidates[m]));
        const __m512i cell = _mm512_mask_i32gather_epi32(k.zero, neighbours, index, in.cells, 4);
        sums[m] = _mm512_mask_reduce_add_epi32(neighbours, neighbourCost(k, cell, colours));
    }
}

namespace {

// The cells of 16 points: from the point list, or as PointCellMap::cellOf()
// gives them, from its table and from the list only for irregular blocks.
VELMEND_AVX512_INLINE __m512i pointCells(const RandomDraws &draws, __m512i points)
{
    if (!draws.blockTable)
        return _mm512_i32gather_epi32(points, draws.pointCells, 4);
    // A block's two entries in one 8-byte element: half the loads of two
    // gathers of 4 bytes, which cost more than the rest of the drawing.
    const __m512i block = _mm512_srl_epi32(points, _mm_cvtsi32_si128(draws.blockShift));
    const __m512i low = _mm512_i32gather_epi64(_mm512_castsi512_si256(block), draws.blockTable, 8);
    const __m512i high = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(block, 1), draws.blockTable, 8);
    const __m512i first = _mm512_permutex2var_epi32(
        low, _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0), high);
    const __m512i jump = _mm512_permutex2var_epi32(
        low, _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1), high);
    const __m512i within = _mm512_and_si512(points, _mm512_set1_epi32(int(draws.blockMask)));
    const __m512i jumpAt = _mm512_and_si512(jump, _mm512_set1_epi32(PointCellMap::JumpAtMask));
    __m512i cell = _mm512_add_epi32(first, within);
    cell = _mm512_mask_add_epi32(cell, _mm512_cmpge_epi32_mask(within, jumpAt), cell,
                                 _mm512_srai_epi32(jump, PointCellMap::JumpAtBits));
    if (const __mmask16 irregular = _mm512_cmplt_epi32_mask(jump, _mm512_setzero_si512()))
        cell = _mm512_mask_i32gather_epi32(cell, irregular, points, draws.pointCells, 4);
    return cell;
}

// The points of 16 random candidates, lanes first..first+15 of a round drawn from
// state as the reference draws them one after another: lane m takes the states
// after steps 2m + 1 and 2m + 2.
VELMEND_AVX512_INLINE __m512i drawPoints(const RandomDraws &draws, std::uint32_t state, int first)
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

    // x mod n: the quotient is off by at most one, which the two corrections
    // mend. In single precision (x, the reciprocal and their product each
    // rounded once) it errs by under 3.1 * 2^-24 * x / n < 200 / n for x < 2^30,
    // under one where n reaches 256; below that it is worked out in double
    // precision, in two halves.
    __m512i q;
    if (draws.pointCount >= 256) {
        const __m512 r = _mm512_set1_ps(float(draws.reciprocal));
        q = _mm512_cvttps_epu32(_mm512_mul_ps(_mm512_cvtepu32_ps(x), r));
    } else {
        const __m512d r = _mm512_set1_pd(draws.reciprocal);
        const __m256i qLow = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_castsi512_si256(x)), r));
        const __m256i qHigh = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(x, 1)), r));
        q = _mm512_inserti64x4(_mm512_castsi256_si512(qLow), qHigh, 1);
    }
    const __m512i n = _mm512_set1_epi32(int(draws.pointCount));
    __m512i rest = _mm512_sub_epi32(x, _mm512_mullo_epi32(q, n));
    rest = _mm512_mask_add_epi32(rest, _mm512_cmplt_epi32_mask(rest, _mm512_setzero_si512()), rest, n);
    return _mm512_mask_sub_epi32(rest, _mm512_cmpge_epi32_mask(rest, n), rest, n);
}

// The random candidate search. The candidates' cells are drawn ahead, 32 at a
// time, and the first neighbour of each is added sixteen at a time as they are
// drawn: on smooth areas most candidates fall there, before they cost a lane.
// The others go into a stream in the reference's order. Several registers of 16
// lanes each work through the stream: a lane takes the next candidate, adds one
// neighbour's cost per step, and is refilled from the stream as soon as its
// candidate is settled. That keeps every lane busy, though candidates settle
// after one to a few neighbours.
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

    static_assert(MaxSearchCandidates % Round == 0); // the cells drawn ahead fill whole rounds

    VELMEND_AVX512_INLINE RandomSearch(const Neighbours &in, const RandomDraws &draws, int maxCount,
                                       FastScorer::DrawnAhead &ahead, std::uint32_t state, int best)
        : in(in), draws(draws), maxCount(maxCount), ahead(ahead), state(state), best(best, maxCount)
    {
    }

    // Returns how many candidates the reference would have scored.
    VELMEND_AVX512_INLINE int run()
    {
        const int taken = takeDrawnAhead();
        // Out of line and before this search's constants are loaded: drawn
        // inline, it left the lanes' loop reloading them from the stack.
        drawNextVisit();
        const Constants c{loadCostKernel(in),
                          _mm512_maskz_loadu_epi32(laneMask(in.count), in.cellOffset),
                          _mm512_maskz_loadu_epi32(laneMask(in.count), in.colour),
                          _mm512_set1_epi32(in.count),
                          _mm512_set1_epi32(1),
                          _mm512_set1_epi8(127),
                          _mm512_set1_epi32(0x00808080),
                          _mm512_set1_epi32(DifferenceTable::Unusable << NumberBits)};
        updateBestKey();
        drawAndScreen(c, taken);
        // Three registers of lanes in flight hide the latency of each one's loads.
        LaneSet a = emptyLanes(), b = emptyLanes(), d = emptyLanes();
        refill(c, a, 0xffff);
        refill(c, b, 0xffff);
        refill(c, d, 0xffff);
        while (a.live | b.live | d.live) {
            advance(c, a);
            advance(c, b);
            advance(c, d);
            fetchNextVisit(FetchesPerStep);
            // Once the stream is used up, the last candidates gather in as few
            // registers as hold them, so that fewer steps run on empty lanes.
            if (next >= streamEnd) {
                gather(a, b);
                gather(a, d);
                gather(b, d);
            }
        }
        fetchNextVisit(MaxSearchCandidates);
        return best.scored(maxCount);
    }

    const SearchBest &found() const { return best; }

private:
    // A search takes about sixteen steps of its lanes, whose loads mostly wait:
    // the next visit's fetches spread over them overlap this visit's work rather
    // than take every miss buffer at once.
    static constexpr int FetchesPerStep = 32;

    // A lane's running sum and its candidate's number share one unsigned key,
    // sum << NumberBits | number, so that one comparison orders the pairs. The
    // largest sum, 15 x 3 x 65418, keeps the key below 2^32.
    static constexpr int NumberBits = 10;
    static_assert(MaxSearchCandidates <= 1 << NumberBits);

    struct Constants
    {
        CostKernel k;
        __m512i offsets; // per neighbour
        __m512i colours;
        __m512i count;
        __m512i one;
        __m512i clamp;         // 127 per byte
        __m512i channelsHigh;  // the top bit of each channel's difference
        __m512i unusableKey;   // the unusable cost, shifted into the key
    };
    static constexpr std::uint32_t NumberMask = (1u << NumberBits) - 1;
    // Sixteen candidates in flight: each lane's cell, the neighbours added so far,
    // and its key. The lookups cover differences up to 127; a lane that met a
    // larger one sums a lower bound and is marked inexact, which is enough to drop
    // it, and is scored exactly if it adds every neighbour (that is rare: such a
    // difference alone costs more than most best scores).
    struct LaneSet
    {
        __m512i cell, step, key;
        __mmask16 live, inexact;
    };

    VELMEND_AVX512_INLINE static LaneSet emptyLanes()
    {
        const __m512i zero = _mm512_setzero_si512();
        return LaneSet{zero, zero, zero, 0, 0};
    }

    // The key below which a lane's key must stay: the best pair, where a score
    // from before the random candidates counts as candidate -1. Sums too large
    // for a key are above every sum a candidate can reach.
    VELMEND_AVX512_INLINE void updateBestKey()
    {
        const std::uint32_t key = best.score >= (1 << (32 - NumberBits))
            ? 0xffffffffu
            : std::uint32_t(best.score) << NumberBits | std::uint32_t(std::max(best.number, 0));
        bestKey = _mm512_set1_epi32(int(key));
    }

    // One neighbour's cost for every live lane; settles and refills lanes.
    VELMEND_AVX512_INLINE void advance(const Constants &c, LaneSet &lanes)
    {
        if (!lanes.live)
            return;
        const __m512i offset = _mm512_permutexvar_epi32(lanes.step, c.offsets);
        const __m512i n = _mm512_permutexvar_epi32(lanes.step, c.colours);
        const __m512i source = _mm512_mask_i32gather_epi32(c.k.zero, lanes.live,
                                                            _mm512_add_epi32(lanes.cell, offset), in.cells, 4);
        const __m512i diff = _mm512_sub_epi8(_mm512_max_epu8(source, n), _mm512_min_epu8(source, n));
        const __mmask16 blocked = _mm512_movepi32_mask(source); // the top bit of Blocked
        lanes.inexact |= _mm512_mask_test_epi32_mask(__mmask16(lanes.live & ~blocked), diff, c.channelsHigh);
        const __m512i clamped = _mm512_min_epu8(diff, c.clamp);
        const __m512i high = _mm512_permutex2var_epi8(c.k.high0, clamped, c.k.high1);
        const __m512i low = _mm512_permutex2var_epi8(c.k.low0, clamped, c.k.low1);
        const __m512i cost = _mm512_dpbusd_epi32(_mm512_slli_epi32(_mm512_dpbusd_epi32(c.k.zero, high, c.k.ones), 8),
                                                 low, c.k.ones);
        const __m512i keyCost = _mm512_mask_mov_epi32(_mm512_slli_epi32(cost, NumberBits), blocked, c.unusableKey);
        lanes.key = _mm512_mask_add_epi32(lanes.key, lanes.live, lanes.key, keyCost);
        lanes.step = _mm512_mask_add_epi32(lanes.step, lanes.live, lanes.step, c.one);
        const __mmask16 rejected = _mm512_mask_cmpge_epu32_mask(lanes.live, lanes.key, bestKey);
        const __mmask16 complete = _mm512_mask_cmpeq_epi32_mask(lanes.live, lanes.step, c.count);
        if (const __mmask16 better = complete & ~rejected)
            takeBetter(lanes, better);
        const __mmask16 finished = rejected | complete;
        lanes.live = __mmask16(lanes.live & ~finished);
        refill(c, lanes, finished);
    }

    // Draws every candidate the search may take, in rounds of 32, screens them
    // by their first neighbour, and zeroes the slack that refills load past the
    // stream. The best only falls as the search goes on, so that a candidate
    // dropped here would have been dropped in a lane as well.
    //
    // The cells and the first neighbours' colours are read one by one: a gather
    // of sixteen costs more here than sixteen plain reads, which also overlap
    // their cache misses. Where the cells are worked out (camera-size sources),
    // the map's table is small, and gathers read it.
    VELMEND_AVX512_INLINE void drawAndScreen(const Constants &c, int taken)
    {
        const int drawn = taken ? taken : drawRounds(state, stream);
        // The empty asm keeps the compiler from making these loops vector code
        // again, which it does by moving each lane through a general register.
        const std::int32_t firstOffset = in.cellOffset[0];
        if (draws.blockTable) {
            for (int j = 0; j < drawn; ++j) {
                std::int32_t cell = stream[j];
                asm("" : "+r"(cell));
                firstColour[j] = in.cells[cell + firstOffset];
            }
        } else {
            for (int j = 0; j < drawn; ++j) {
                std::int32_t cell = draws.pointCells[stream[j]];
                asm("" : "+r"(cell));
                stream[j] = cell;
                firstColour[j] = in.cells[cell + firstOffset];
            }
        }
        const __m512i neighbourColour = _mm512_set1_epi32(int(in.colour[0]));
        for (int first = 0; first < maxCount; first += 16)
            screen(c, neighbourColour, first);
        _mm512_storeu_si512(stream + streamEnd, _mm512_setzero_si512());
        _mm512_storeu_si512(streamKey + streamEnd, _mm512_setzero_si512());
    }

    // Draws the search's candidates from roundState into to, in rounds of 32:
    // their cells where they are worked out, else their points. Returns how
    // many it wrote (whole rounds).
    VELMEND_AVX512_INLINE int drawRounds(std::uint32_t roundState, std::int32_t *to) const
    {
        int drawn = 0;
        for (; drawn < maxCount; drawn += Round) {
            __m512i low = drawPoints(draws, roundState, 0);
            __m512i high = drawPoints(draws, roundState, 16);
            if (draws.blockTable) {
                low = pointCells(draws, low);
                high = pointCells(draws, high);
            }
            _mm512_store_si512(to + drawn, low);
            _mm512_store_si512(to + drawn + 16, high);
            roundState = draws.multiplier[2 * Round] * roundState + draws.increment[2 * Round];
        }
        return drawn;
    }

    // Puts the cells drawn ahead into the stream if they were drawn from this
    // search's state, as drawAndScreen() draws them; returns how many.
    VELMEND_AVX512_INLINE int takeDrawnAhead()
    {
        const int drawn = (maxCount + Round - 1) / Round * Round;
        const bool fromHere = draws.blockTable && ahead.count == maxCount && ahead.state == state;
        ahead.count = 0;
        if (!fromHere)
            return 0;
        std::copy_n(ahead.cells, drawn, stream);
        return drawn;
    }

    // The cells of the next visit's candidates, where it is foreseen, drawn as
    // drawAndScreen() draws them. Only worked-out cells are drawn ahead: the
    // list's are read where the list is small.
    VELMEND_AVX512 __attribute__((noinline)) void drawNextVisit()
    {
        if (!draws.blockTable || ahead.draws == 0)
            return;
        ahead.state = advanceState(draws, state, int(ahead.draws));
        drawRounds(ahead.state, ahead.cells);
        ahead.count = maxCount;
    }

    // Fetches the first neighbours of up to count more of the next visit's
    // candidates. Its other neighbours are not fetched: most candidates never
    // read them, and the fetches would take the miss buffers this visit's own
    // reads need.
    VELMEND_AVX512_INLINE void fetchNextVisit(int count)
    {
        const int end = std::min(ahead.count, fetched + count);
        for (; fetched < end; ++fetched)
            _mm_prefetch(reinterpret_cast<const char *>(in.cells + ahead.cells[fetched] + ahead.firstOffset),
                         _MM_HINT_T0);
    }

    // Adds the first neighbour's exact cost to the candidates first..first+15 and
    // moves those still below the best to the stream's end, with their keys: in
    // place, as the stream never grows faster than it is read. With a single
    // neighbour they are settled here.
    VELMEND_AVX512_INLINE void screen(const Constants &c, __m512i neighbourColour, int first)
    {
        const __m512i numbers = _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                                 _mm512_set1_epi32(first));
        const __mmask16 drawn = _mm512_cmplt_epi32_mask(numbers, _mm512_set1_epi32(maxCount));
        const __m512i cells = _mm512_load_si512(stream + first);
        const __m512i cost = neighbourCost(c.k, _mm512_load_si512(firstColour + first), neighbourColour);
        const __m512i key = _mm512_or_si512(_mm512_slli_epi32(cost, NumberBits), numbers);
        const __mmask16 below = _mm512_mask_cmplt_epu32_mask(drawn, key, bestKey);
        if (in.count == 1) {
            if (below)
                takeSettled(key, cells, below);
            return;
        }
        _mm512_storeu_si512(stream + streamEnd, _mm512_maskz_compress_epi32(below, cells));
        _mm512_storeu_si512(streamKey + streamEnd, _mm512_maskz_compress_epi32(below, key));
        streamEnd += __builtin_popcount(below);
    }

    // Puts the next candidates of the stream into the free lanes, lowest first,
    // past their first neighbour. Without branches: lanes settle at random, and a
    // mispredicted branch would throw away the other registers' work in flight.
    VELMEND_AVX512_INLINE void refill(const Constants &c, LaneSet &lanes, __mmask16 free)
    {
        const int wanted = std::max(0, std::min(__builtin_popcount(free), streamEnd - next));
        const __mmask16 taken = __mmask16(_pdep_u32((1u << wanted) - 1, free));
        lanes.cell = _mm512_mask_expand_epi32(lanes.cell, taken, _mm512_loadu_si512(stream + next));
        lanes.key = _mm512_mask_expand_epi32(lanes.key, taken, _mm512_loadu_si512(streamKey + next));
        lanes.step = _mm512_mask_mov_epi32(lanes.step, taken, c.one);
        lanes.live |= taken;
        lanes.inexact = __mmask16(lanes.inexact & ~taken);
        next += wanted;
    }

    // Moves the live lanes of from into free lanes of into, if they all fit.
    VELMEND_AVX512_INLINE static void gather(LaneSet &into, LaneSet &from)
    {
        const int moving = __builtin_popcount(from.live);
        if (moving == 0 || moving > 16 - __builtin_popcount(into.live))
            return;
        const __mmask16 to = __mmask16(_pdep_u32((1u << moving) - 1, __mmask16(~into.live)));
        into.cell = _mm512_mask_expand_epi32(into.cell, to, _mm512_maskz_compress_epi32(from.live, from.cell));
        into.step = _mm512_mask_expand_epi32(into.step, to, _mm512_maskz_compress_epi32(from.live, from.step));
        into.key = _mm512_mask_expand_epi32(into.key, to, _mm512_maskz_compress_epi32(from.live, from.key));
        into.inexact = __mmask16((into.inexact & ~to) | _pdep_u32(_pext_u32(from.inexact, from.live), to));
        into.live |= to;
        from.live = 0;
    }

    // Lanes that added every neighbour and stayed below the best pair.
    VELMEND_AVX512_INLINE void takeBetter(const LaneSet &lanes, unsigned better)
    {
        alignas(64) std::uint32_t keys[16];
        alignas(64) std::int32_t cells[16];
        _mm512_store_si512(keys, lanes.key);
        _mm512_store_si512(cells, lanes.cell);
        for (; better; better &= better - 1) {
            const int lane = __builtin_ctz(better);
            const int number = int(keys[lane] & NumberMask);
            const int score = lanes.inexact >> lane & 1 ? exactScore(in, cells[lane]) : int(keys[lane] >> NumberBits);
            best.take(number, cells[lane], score);
        }
        tookBest();
    }

    // Candidates of the screening whose exact scores are in their keys.
    VELMEND_AVX512_INLINE void takeSettled(__m512i key, __m512i cell, unsigned better)
    {
        alignas(64) std::uint32_t keys[16];
        alignas(64) std::int32_t cells[16];
        _mm512_store_si512(keys, key);
        _mm512_store_si512(cells, cell);
        for (; better; better &= better - 1) {
            const int lane = __builtin_ctz(better);
            best.take(int(keys[lane] & NumberMask), cells[lane], int(keys[lane] >> NumberBits));
        }
        tookBest();
    }

    // After a perfect score no later candidate is taken: the stream ends before them.
    VELMEND_AVX512_INLINE void tookBest()
    {
        updateBestKey();
        while (streamEnd > next && int(streamKey[streamEnd - 1] & NumberMask) >= best.limit)
            --streamEnd;
    }

    const Neighbours &in;
    const RandomDraws &draws;
    const int maxCount;
    FastScorer::DrawnAhead &ahead;
    int fetched = 0; // how many of the next visit's candidates were fetched
    std::uint32_t state; // the generator's state before the first draw
    SearchBest best;
    __m512i bestKey;
    // The candidates' cells in the reference's order, and their first
    // neighbours' colours; after the screening, those left and their keys past
    // that neighbour.
    alignas(64) std::int32_t stream[StreamCapacity];
    alignas(64) std::uint32_t firstColour[StreamCapacity];
    alignas(64) std::uint32_t streamKey[StreamCapacity];
    int streamEnd = 0; // the stream's length: candidates from there on are not taken
    int next = 0;      // the next candidate to take from the stream
};

} // namespace

VELMEND_AVX512 int randomSearchAvx512(const Neighbours &in, const RandomDraws &draws, int maxCount,
                                      FastScorer::DrawnAhead &ahead, std::uint32_t *state, int *best,
                                      std::int32_t *bestCell)
{
    RandomSearch search(in, draws, maxCount, ahead, *state, *best);
    const int scored = search.run();
    return settleSearch(draws, scored, search.found(), state, best, bestCell);
}


} // namespace ScoringKernels

#pragma GCC diagnostic pop

#endif
