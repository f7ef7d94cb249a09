#ifndef SCORINGKERNELS_H
#define SCORINGKERNELS_H

#include "differencetable.h"
#include "fastscorer.h"

#include <QRgb>

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMEND_HAVE_X86_KERNELS 1
#else
#define VELMEND_HAVE_X86_KERNELS 0
#endif

// What FastScorer hands its vector kernels: plain pointers into its own tables,
// valid for one call. Each kernel lives in a file of its own, compiled for its
// instruction set and called only where the processor has it.
namespace ScoringKernels {

// Cost of one neighbour colour n against one cell, as the reference adds it;
// table points at the difference table's entry for 0.
inline int cellCost(const std::int32_t *table, std::uint32_t n, std::uint32_t cell)
{
    if (cell & FastScorer::Blocked)
        return DifferenceTable::Unusable;
    return table[int(qRed(n)) - int(qRed(cell))] + table[int(qGreen(n)) - int(qGreen(cell))]
        + table[int(qBlue(n)) - int(qBlue(cell))];
}

// The vector searches draw every candidate ahead; they take at most this many, at
// least one neighbour, and a best score above 0. FastScorer scores other calls
// one by one.
constexpr int MaxSearchCandidates = 512;
static_assert(MaxSearchCandidates <= FastScorer::MaxDrawnAhead);

struct Neighbours
{
    const std::uint32_t *cells;
    const std::int32_t *cellOffset;
    const std::uint32_t *colour;
    int count;
    const std::uint8_t *costLow;  // 256 entries: T(v) & 0xff
    const std::uint8_t *costHigh; // 256 entries: T(v) >> 8
    // Three 16-entry tables of T >> 8 that bound it from below by the
    // difference's coarser bits: v for v < 16, 4 (v / 4), and 16 (v / 16).
    const std::uint8_t *costHighSteps;
    const std::int32_t *table; // the difference table's entry for 0
};

struct RandomDraws
{
    const std::int32_t *pointCells;
    // PointCellMap's table, which gives most points' cells without reading
    // pointCells; null where the cells are read from pointCells.
    const std::int32_t *blockTable;
    int blockShift;
    std::uint32_t blockMask;
    std::uint32_t pointCount;
    double reciprocal;
    const std::uint32_t *multiplier; // jump-ahead by k steps, k = 0..64
    const std::uint32_t *increment;
    // The same for lane m of a round of 32: the steps 2m + 1 and 2m + 2.
    const std::uint32_t (*laneMultiplier)[32];
    const std::uint32_t (*laneIncrement)[32];
    // Jump-ahead by 2^bit steps.
    const std::uint32_t *powerMultiplier;
    const std::uint32_t *powerIncrement;
};

// The exact score of a cell, as the reference adds it.
inline int exactScore(const Neighbours &in, std::int32_t cell)
{
    int sum = 0;
    for (int j = 0; j < in.count; ++j)
        sum += cellCost(in.table, in.colour[j], in.cells[cell + in.cellOffset[j]]);
    return sum;
}

// The best of a random search whose candidates finish out of order: kept as the
// smallest pair (score, candidate number), which is the reference's first
// candidate of the lowest score. A perfect score ends the taking of candidates.
struct SearchBest
{
    SearchBest(int score, int maxCount) : score(score), limit(maxCount) {}

    // Keeps the smallest pair among the lanes set in lanes, whose candidate
    // numbers, cells and exact scores are given per lane.
    void takeScored(const std::int32_t *numbers, const std::int32_t *cells, const std::int32_t *scores, unsigned lanes)
    {
        for (; lanes; lanes &= lanes - 1) {
            const int lane = __builtin_ctz(lanes);
            take(numbers[lane], cells[lane], scores[lane]);
        }
    }
    // The same for lanes whose sums were only lower bounds: scores them exactly.
    void takeLanes(const Neighbours &in, const std::int32_t *numbers, const std::int32_t *cells, unsigned lanes)
    {
        for (; lanes; lanes &= lanes - 1) {
            const int lane = __builtin_ctz(lanes);
            take(numbers[lane], cells[lane], exactScore(in, cells[lane]));
        }
    }
    void take(int candidateNumber, std::int32_t candidateCell, int candidateScore)
    {
        if (candidateScore < score || (candidateScore == score && candidateNumber < number)) {
            score = candidateScore;
            number = candidateNumber;
            cell = candidateCell;
            if (score == 0)
                limit = number + 1;
        }
    }
    // How many candidates the reference scores: every one up to a perfect one, or all.
    int scored(int maxCount) const { return score == 0 && number >= 0 ? number + 1 : maxCount; }

    int score;
    int number = -1; // -1: the score came from before the random candidates
    std::int32_t cell = -1;
    int limit; // candidates from this number on are not taken
};

// Advances a generator state by steps draws.
inline std::uint32_t advanceState(const RandomDraws &draws, std::uint32_t state, int steps)
{
    for (int bit = 0; steps; ++bit, steps >>= 1) {
        if (steps & 1)
            state = draws.powerMultiplier[bit] * state + draws.powerIncrement[bit];
    }
    return state;
}

#if VELMEND_HAVE_X86_KERNELS
// Hands a search's outcome back as the reference leaves it: the generator past
// the draws of the scored candidates, and the best score and cell if they improved.
inline int settleSearch(const RandomDraws &draws, int scored, const SearchBest &found, std::uint32_t *state, int *best,
                        std::int32_t *bestCell)
{
    *state = advanceState(draws, *state, 2 * scored);
    if (found.cell >= 0) {
        *best = found.score;
        *bestCell = found.cell;
    }
    return scored;
}

// The random candidate search with AVX2: as the reference's loop of up to
// maxCount random candidates from *best, leaving *state where the reference
// leaves it and setting *best and *bestCell when a better candidate was found.
// Returns how many candidates the reference would have scored.
int randomSearchAvx2(const Neighbours &in, const RandomDraws &draws, int maxCount, std::uint32_t *state, int *best,
                     std::int32_t *bestCell);
// The same with AVX-512. Takes its candidates' cells from ahead where they were
// drawn from *state, and where ahead foresees the next visit, draws its cells
// there and fetches their first neighbours while this search runs.
int randomSearchAvx512(const Neighbours &in, const RandomDraws &draws, int maxCount, FastScorer::DrawnAhead &ahead,
                       std::uint32_t *state, int *best, std::int32_t *bestCell);

// The exact sums of the given candidate cells with AVX-512.
void sumsAvx512(const Neighbours &in, const std::int32_t *candidates, int count, std::int32_t *sums);
#endif

} // namespace ScoringKernels

#endif
