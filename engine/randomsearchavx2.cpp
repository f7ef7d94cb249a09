#include "scoringkernels.h"

#if VELMEND_HAVE_X86_KERNELS

#include <immintrin.h>

#include <algorithm>

// Only this file's functions use AVX2; FastScorer calls them only where the
// processor has it.
#define VELMEND_AVX2 __attribute__((target("avx2")))
#define VELMEND_AVX2_INLINE VELMEND_AVX2 __attribute__((always_inline)) inline

namespace ScoringKernels {

namespace {

// Lane i of the result is all ones where bit i of mask is set.
VELMEND_AVX2_INLINE __m256i laneVector(unsigned mask)
{
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(mask)), bits), bits);
}

VELMEND_AVX2_INLINE unsigned laneBits(__m256i lanes)
{
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(lanes)));
}

// For each set of lanes, where each lane stands among those set below it: the
// permutation that spreads consecutive stream entries over the set lanes.
struct LaneRanks
{
    LaneRanks()
    {
        for (int set = 0; set < 256; ++set) {
            int rank = 0;
            for (int lane = 0; lane < 8; ++lane) {
                ranks[set][lane] = rank;
                rank += (set >> lane) & 1;
            }
        }
    }
    alignas(32) std::int32_t ranks[256][8];
};

const LaneRanks laneRanks;

// The AVX-512 kernel's random search, with eight lanes per register: the
// candidates' cells are drawn ahead into a stream in the reference's order,
// three registers of lanes take candidates from it, each lane adding one
// neighbour's cost per step and taking the next candidate once its own is
// settled, and the best is kept as the smallest pair (score, candidate number).
// The lanes add a lower bound of the cost's high byte, looked up by the
// difference's coarser bits with in-register shuffles; a lane that gets through
// every neighbour is scored exactly.
class RandomSearch
{
public:
    static constexpr int Round = 32;
    static constexpr int StreamCapacity = MaxSearchCandidates + Round; // and slack for a round

    RandomSearch(const Neighbours &in, const RandomDraws &draws, int maxCount, std::uint32_t state, int best)
        : in(in), draws(draws), maxCount(maxCount), roundState(state), best(best, maxCount)
    {
    }

    // Returns how many candidates the reference would have scored.
    VELMEND_AVX2_INLINE int run()
    {
        const __m256i low = laneVector(in.count >= 8 ? 0xffu : (1u << in.count) - 1);
        const __m256i high = laneVector(in.count <= 8 ? 0u : (1u << (in.count - 8)) - 1);
        const Constants c{
            _mm256_maskload_epi32(in.cellOffset, low),
            _mm256_maskload_epi32(in.cellOffset + 8, high),
            _mm256_maskload_epi32(reinterpret_cast<const int *>(in.colour), low),
            _mm256_maskload_epi32(reinterpret_cast<const int *>(in.colour + 8), high),
            stepTable(0), stepTable(1), stepTable(2),
            _mm256_set1_epi32(in.count),
            _mm256_set1_epi32(DifferenceTable::Unusable >> 8),
            _mm256_set1_epi32(int(FastScorer::Blocked)),
        };
        LaneSet a{}, b{}, d{};
        refill(a, 0xff);
        refill(b, 0xff);
        refill(d, 0xff);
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
        __m256i offsetsLow, offsetsHigh; // neighbours 0..7 and 8..15
        __m256i coloursLow, coloursHigh;
        __m256i fine, mid, coarse; // the three step tables, in both halves
        __m256i count;
        __m256i unusableUnits;
        __m256i blockedBits;
    };
    // Eight candidates in flight: each lane's cell, the neighbours added so far,
    // their sum, and the candidate's number in the stream.
    struct LaneSet
    {
        __m256i cell, step, sum, number;
        unsigned live;
    };

    // Step table i in both 128-bit halves, as the byte shuffles look up per half.
    VELMEND_AVX2_INLINE __m256i stepTable(int i) const
    {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(in.costHighSteps + 16 * i)));
    }

    VELMEND_AVX2_INLINE static __m256i load(const std::uint32_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }

    // One neighbour's cost for every live lane; settles and refills lanes. The
    // sums are lower bounds in units of 256, with 256 for an unusable position.
    VELMEND_AVX2_INLINE void advance(const Constants &c, LaneSet &lanes)
    {
        if (!lanes.live)
            return;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i live = laneVector(lanes.live);
        const __m256i upper = _mm256_cmpgt_epi32(lanes.step, _mm256_set1_epi32(7));
        const __m256i offset = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(c.offsetsLow, lanes.step),
                                                  _mm256_permutevar8x32_epi32(c.offsetsHigh, lanes.step), upper);
        const __m256i n = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(c.coloursLow, lanes.step),
                                             _mm256_permutevar8x32_epi32(c.coloursHigh, lanes.step), upper);
        const __m256i source = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int *>(in.cells),
                                                           _mm256_add_epi32(lanes.cell, offset), live, 4);
        // Per byte |n - source|, then T >> 8 bounded from below three ways.
        const __m256i diff = _mm256_sub_epi8(_mm256_max_epu8(source, n), _mm256_min_epu8(source, n));
        const __m256i fifteen = _mm256_set1_epi8(15);
        const __m256i fine = _mm256_shuffle_epi8(c.fine, _mm256_min_epu8(diff, fifteen));
        const __m256i quarter = _mm256_and_si256(_mm256_srli_epi16(diff, 2), _mm256_set1_epi8(0x3f));
        const __m256i mid = _mm256_shuffle_epi8(c.mid, _mm256_min_epu8(quarter, fifteen));
        const __m256i sixteenth = _mm256_and_si256(_mm256_srli_epi16(diff, 4), fifteen);
        const __m256i coarse = _mm256_shuffle_epi8(c.coarse, sixteenth);
        const __m256i bound = _mm256_max_epu8(fine, _mm256_max_epu8(mid, coarse));
        const __m256i channels = _mm256_madd_epi16(_mm256_maddubs_epi16(bound, _mm256_set1_epi8(1)),
                                                   _mm256_set1_epi16(1));
        const __m256i usable = _mm256_cmpeq_epi32(_mm256_and_si256(source, c.blockedBits), zero);
        const __m256i cost = _mm256_blendv_epi8(c.unusableUnits, channels, usable);
        lanes.sum = _mm256_add_epi32(lanes.sum, _mm256_and_si256(cost, live));
        lanes.step = _mm256_sub_epi32(lanes.step, live);
        // Sums still allowed: below the best score, or equal to it for a candidate
        // drawn before the best one; in units of 256, rounded up.
        const __m256i earlier = _mm256_cmpgt_epi32(_mm256_set1_epi32(best.number), lanes.number);
        const __m256i limitUnits = _mm256_blendv_epi8(_mm256_set1_epi32((best.score + 255) >> 8),
                                                      _mm256_set1_epi32((best.score + 256) >> 8), earlier);
        const unsigned rejected = laneBits(_mm256_cmpgt_epi32(lanes.sum, _mm256_sub_epi32(limitUnits,
                                                                                          _mm256_set1_epi32(1))))
            & lanes.live;
        const unsigned complete = laneBits(_mm256_cmpeq_epi32(lanes.step, c.count)) & lanes.live;
        if (const unsigned candidates = complete & ~rejected)
            takeBetter(lanes, candidates);
        if (const unsigned finished = rejected | complete) {
            lanes.live &= ~finished;
            refill(lanes, finished);
        }
    }

    // The cells of 8 random candidates, lanes first..first+7 of a round drawn from
    // state as the reference draws them one after another: lane m takes the states
    // after steps 2m + 1 and 2m + 2.
    VELMEND_AVX2_INLINE __m256i drawCells(std::uint32_t state, int first) const
    {
        const __m256i s = _mm256_set1_epi32(int(state));
        const __m256i firstState = _mm256_add_epi32(_mm256_mullo_epi32(load(draws.laneMultiplier[0] + first), s),
                                                    load(draws.laneIncrement[0] + first));
        const __m256i secondState = _mm256_add_epi32(_mm256_mullo_epi32(load(draws.laneMultiplier[1] + first), s),
                                                     load(draws.laneIncrement[1] + first));
        const __m256i mask15 = _mm256_set1_epi32(0x7fff);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(firstState, 16), mask15);
        const __m256i low = _mm256_and_si256(_mm256_srli_epi32(secondState, 16), mask15);
        const __m256i x = _mm256_or_si256(_mm256_slli_epi32(high, 15), low); // below 2^30

        // x mod n: a double quotient is off by at most one, which the two corrections mend.
        const __m256d r = _mm256_set1_pd(draws.reciprocal);
        const __m128i qLow = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)), r));
        const __m128i qHigh = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)), r));
        const __m256i q = _mm256_inserti128_si256(_mm256_castsi128_si256(qLow), qHigh, 1);
        const __m256i n = _mm256_set1_epi32(int(draws.pointCount));
        __m256i rest = _mm256_sub_epi32(x, _mm256_mullo_epi32(q, n));
        rest = _mm256_add_epi32(rest, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), rest), n));
        rest = _mm256_sub_epi32(rest, _mm256_and_si256(_mm256_cmpgt_epi32(rest, _mm256_sub_epi32(n, _mm256_set1_epi32(1))), n));
        return pointCells(rest);
    }

    // The cells of 8 points: from the point list, or as PointCellMap::cellOf()
    // gives them, from its table and from the list only for irregular blocks.
    VELMEND_AVX2_INLINE __m256i pointCells(__m256i points) const
    {
        if (!draws.blockTable)
            return _mm256_i32gather_epi32(draws.pointCells, points, 4);
        const __m256i slot = _mm256_slli_epi32(_mm256_srl_epi32(points, _mm_cvtsi32_si128(draws.blockShift)), 1);
        const __m256i within = _mm256_and_si256(points, _mm256_set1_epi32(int(draws.blockMask)));
        const __m256i first = _mm256_i32gather_epi32(draws.blockTable, slot, 4);
        const __m256i jump = _mm256_i32gather_epi32(draws.blockTable + 1, slot, 4);
        const __m256i jumpAt = _mm256_and_si256(jump, _mm256_set1_epi32(PointCellMap::JumpAtMask));
        const __m256i beforeJump = _mm256_cmpgt_epi32(jumpAt, within);
        __m256i cell = _mm256_add_epi32(_mm256_add_epi32(first, within),
                                        _mm256_andnot_si256(beforeJump,
                                                            _mm256_srai_epi32(jump, PointCellMap::JumpAtBits)));
        const __m256i irregular = _mm256_cmpgt_epi32(_mm256_setzero_si256(), jump);
        if (!_mm256_testz_si256(irregular, irregular))
            cell = _mm256_mask_i32gather_epi32(cell, draws.pointCells, points, irregular, 4);
        return cell;
    }

    VELMEND_AVX2_INLINE void drawUpTo(int wanted)
    {
        while (drawn < wanted && drawn < maxCount) {
            for (int first = 0; first < Round; first += 8)
                _mm256_store_si256(reinterpret_cast<__m256i *>(stream + drawn + first), drawCells(roundState, first));
            roundState = draws.multiplier[2 * Round] * roundState + draws.increment[2 * Round];
            drawn += Round;
        }
    }

    // Puts the next candidates of the stream into the free lanes, lowest first.
    VELMEND_AVX2_INLINE void refill(LaneSet &lanes, unsigned free)
    {
        const int wanted = std::min(__builtin_popcount(free), best.limit - next);
        if (wanted <= 0)
            return;
        drawUpTo(next + wanted + Round);
        unsigned taken = free;
        for (int extra = __builtin_popcount(free) - wanted; extra > 0; --extra)
            taken &= ~(0x80000000u >> __builtin_clz(taken));
        const __m256i rank = _mm256_load_si256(reinterpret_cast<const __m256i *>(laneRanks.ranks[taken]));
        const __m256i into = laneVector(taken);
        const __m256i fresh = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(stream + next)), rank);
        lanes.cell = _mm256_blendv_epi8(lanes.cell, fresh, into);
        lanes.number = _mm256_blendv_epi8(lanes.number, _mm256_add_epi32(rank, _mm256_set1_epi32(next)), into);
        lanes.step = _mm256_andnot_si256(into, lanes.step);
        lanes.sum = _mm256_andnot_si256(into, lanes.sum);
        lanes.live |= taken;
        next += wanted;
    }

    // Lanes whose lower bound stayed below the best pair: score them exactly.
    VELMEND_AVX2_INLINE void takeBetter(const LaneSet &lanes, unsigned better)
    {
        alignas(32) std::int32_t numbers[8], cells[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(numbers), lanes.number);
        _mm256_store_si256(reinterpret_cast<__m256i *>(cells), lanes.cell);
        best.takeLanes(in, numbers, cells, better);
    }

    const Neighbours &in;
    const RandomDraws &draws;
    const int maxCount;
    std::uint32_t roundState; // the state from which the next round is drawn
    SearchBest best;
    int drawn = 0;
    int next = 0; // the next candidate to take from the stream
    // Entries past those drawn are loaded but never taken; zeroed so they are defined.
    alignas(32) std::int32_t stream[StreamCapacity] = {};
};

} // namespace

VELMEND_AVX2 int randomSearchAvx2(const Neighbours &in, const RandomDraws &draws, int maxCount, std::uint32_t *state,
                                  int *best, std::int32_t *bestCell)
{
    RandomSearch search(in, draws, maxCount, *state, *best);
    const int scored = search.run();
    return settleSearch(draws, scored, search.found(), state, best, bestCell);
}

} // namespace ScoringKernels

#endif
