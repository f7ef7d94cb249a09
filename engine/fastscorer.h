#ifndef FASTSCORER_H
#define FASTSCORER_H

#include "cancelpoll.h"
#include "candidatescorer.h"
#include "fillworkspace.h"
#include "hugepageallocator.h"
#include "pointcellmap.h"
#include "randomgenerator.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace ScoringKernels {
struct Neighbours;
}

// Candidate scoring that chooses exactly what FillWorkspace::tryCandidate()
// chooses, only faster:
// - source colours live in one padded array of cells in which every unusable
//   position (masked, outside the image or the region, padding) carries a flag,
//   so neighbours near the candidate need no bounds or mask test;
// - where the point list is too large for the caches (tens of megabytes on a
//   camera-size source), a random candidate's cell is worked out from a table
//   that stays in them (PointCellMap) rather than read from the list;
// - the candidate itself (neighbour 0) is never looked at: the engine offers only
//   allowed points inside the source region, which cost nothing there;
// - a candidate's sum does not depend on the order in which its neighbours are
//   added, so they are added costliest first, as the source's colours make them
//   on average: most candidates are then dropped after one or two. Where the
//   cells are far larger than the caches, the first neighbour's row follows it,
//   then row after row, since each new row is a read from memory;
// - where the processor has AVX-512 (with VBMI and VNNI), each neighbour-derived
//   candidate is summed in one step, a lane per neighbour. The random ones are
//   all drawn ahead, their cells and first neighbours read with plain loads, and
//   that neighbour's cost added sixteen at a time: on smooth areas most fall
//   there. The rest flow through three registers of sixteen lanes, each lane
//   adding one neighbour's exact cost per step, dropping out as soon as its
//   partial sum shows it cannot win (every cost is non-negative) and taking the
//   next candidate once its own is settled; candidates thus finish out of order
//   and the best is kept as the smallest pair (score, candidate number), which
//   is exactly the reference's first candidate of the lowest score. The draws
//   are computed with the generator's jump-ahead constants, and the generator
//   is left exactly where the reference leaves it. On a camera-size source a
//   visit also draws the next visit's candidates, where the generator will
//   likely stand then, and fetches their first neighbours while its own lanes
//   run; the next visit takes those cells only if it draws from that very state;
// - where it has AVX2 only, the random candidates flow the same way through
//   lanes of eight, whose lower bounds come from three 16-entry tables looked
//   up by the difference's coarser bits; the neighbour-derived candidates are
//   scored one by one.
class FastScorer
{
public:
    static constexpr std::uint32_t Blocked = 0xff000000u;
    // Neighbours farther than this from the candidate go through the reference
    // scoring; that happens only early in the first pass, for points deep in a hole.
    static constexpr int Padding = 32;
    static constexpr int Lanes = 16;
    // A point list up to this size stays in the second-level cache, where one read
    // of it costs less than working a cell out; above it, Auto uses the map.
    static constexpr std::size_t PointListCachedBytes = std::size_t(1) << 20;
    // And only where most points' cells are worked out.
    static constexpr double MinWorkedOutShare = 0.75;
    // Cells above this size are fetched a visit ahead (foresee()). The 1600-pixel
    // scale row's 4 MB of cells ran slower with the fetches, about a nanosecond a
    // candidate, and its 6000-pixel row's 45 MB faster.
    static constexpr std::size_t FetchAheadCellBytes = std::size_t(16) << 20;
    // The most random candidates one visit draws ahead for the next.
    static constexpr int MaxDrawnAhead = 512;

    enum class Kernel { Portable, Avx2, Avx512 };

    // Picks the widest kernel this processor runs, or the one asked for (or the
    // widest below it that runs here).
    explicit FastScorer(Kernel kernel = bestKernel());
    static Kernel bestKernel();
    static bool supports(Kernel kernel);
    Kernel activeKernel() const { return kernel; }

    // Whether a source region of this size can be scored here: the padded copy is
    // indexed with 32 bits.
    static bool fits(int sourceWidth, int sourceHeight)
    {
        return (std::int64_t(sourceWidth) + 2 * Padding) * (std::int64_t(sourceHeight) + 2 * Padding) <= INT32_MAX;
    }

    // The next visit's random candidates, drawn while this visit's are scored:
    // on a camera-size source nearly each one's first neighbour misses the
    // caches, and a whole visit is time enough to fetch it. Cells drawn ahead are
    // taken only by a search that draws from the very state they were drawn from.
    struct DrawnAhead
    {
        std::uint32_t draws = 0;      // steps from this visit's state to the next's; 0: none foreseen
        std::int32_t firstOffset = 0; // the next visit's first neighbour, among the cells
        std::uint32_t state = 0;      // the state the cells were drawn from
        int count = 0;                // how many candidates they are for; 0: none
        alignas(64) std::int32_t cells[MaxDrawnAhead] = {};
    };

    // What one visit keeps of its neighbours: their colours and where they lie
    // among the cells, without neighbour 0; and what it drew for the next visit.
    // A Scratch serves the visits of one prepared run.
    struct Scratch
    {
        int count = 0;
        bool withinPadding = true;
        // Without it: how far the neighbours reach on each side.
        int left = 0, right = 0, up = 0, down = 0;
        std::int32_t cellOffset[NeighbourSet::Capacity] = {};
        std::uint32_t colour[NeighbourSet::Capacity] = {}; // 0x00RRGGBB
        // The best candidate's pixel, read when it is taken: its cell shares a line
        // with neighbours just scored, while the source pixels, read nowhere else
        // during the visits, are out of the caches on a large source.
        QRgb bestColour = 0;
        DrawnAhead ahead;
    };

    // Where random candidates' cells come from: the point list, or PointCellMap
    // where the list is too large for the caches and most of its blocks are
    // worked out (Auto); tests ask for either. Map also adds neighbours row by
    // row and draws the next visit's candidates ahead wherever the kernel can,
    // as on a camera-size source.
    enum class CellLookup { Auto, List, Map };

    // Per run, after the workspace's source buffers and point list are filled.
    // The scorer reads ws until the run ends. On a camera-size source this takes
    // half a second: it counts its work on poll, a source row and a block of
    // points at a time.
    void prepare(const FillWorkspace &ws, CellLookup lookup = CellLookup::Auto, CancelPoll &poll = CancelPoll::never());
    // Counts on poll what prepare() would, without the work: a run scored
    // otherwise asks the observer at the same points, so that either way a
    // cancel lands alike and the observer sees the same polls.
    static void countPreparation(const FillWorkspace &ws, CancelPoll &poll);

    // Where the cells are far larger than the caches, each other row a candidate
    // reads costs a read from memory, and a neighbour on a row already read
    // almost nothing. Raises the keys (unique, below 2^OrderKeyBits; the highest
    // is added first) of neighbours 1..count of set so that each row's come
    // together: the costliest neighbour's row first, then each row by its
    // costliest, the costliest first within a row.
    static void groupByRows(const NeighbourSet &set, int count, std::uint32_t *key);
    // The bits orderKey() uses: three mean costs of at most 65536, and the index.
    static constexpr int OrderKeyBits = 18 + 4;

    // The CandidateScorer operations.
    void beginVisit(Scratch &scratch, const VisitState &visit) const;
    int tryCandidates(Scratch &scratch, VisitState &visit, const Point *points, int count) const;
    int tryRandomCandidates(Scratch &scratch, VisitState &visit, RandomGenerator &rng, int maxCount) const;
    QRgb chosenColour(const Scratch &scratch, const VisitState &) const { return scratch.bestColour; }
    bool looksAhead() const { return fetchesAhead; }
    void foresee(Scratch &scratch, const NeighbourSet &next, std::uint32_t draws) const;

private:
    // Orders neighbour i + 1 of set among the others: the costliest against a
    // typical source pixel has the highest key.
    std::uint32_t orderKey(const NeighbourSet &set, int i) const;
    void scoreOne(Scratch &scratch, VisitState &visit, std::int32_t cell) const;
    int scoreBatch(Scratch &scratch, VisitState &visit, const std::int32_t *cells, int lanes) const;
    void accept(Scratch &scratch, VisitState &visit, int score, std::int32_t cell) const;
    // What the vector kernels read of this visit.
    ScoringKernels::Neighbours neighbours(const Scratch &scratch) const;
    std::int32_t cellOf(const Point &p) const { return (p.y + Padding) * stride + p.x + Padding; }
    // Scores c one by one where some neighbour lies past the padding.
    void scoreFar(Scratch &scratch, VisitState &visit, const Point &c) const;
    // With the reference's checks of the source's edges and allowed pixels.
    void scoreByReference(Scratch &scratch, VisitState &visit, const Point &c) const;
    // Whether all of c's neighbours fall within the padded cells.
    bool inCells(const Scratch &scratch, const Point &c) const;
    // The random candidates of such a visit.
    int scoreFarRandom(Scratch &scratch, VisitState &visit, RandomGenerator &rng, int maxCount) const;

    Kernel kernel;
    const FillWorkspace *ws = nullptr;
    // Read at random places, on huge pages where the system gives them.
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> cells; // (Ws + 2P) x (Hs + 2P): 0x00RRGGBB or Blocked
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> pointCells; // the cell of each source point
    PointCellMap pointMap; // the same, mostly worked out: random candidates take their cells from it
    bool cellsWorkedOut = false; // whether they do, or read pointCells
    bool opaque = false;         // every allowed source pixel: a cell's colour is its pixel with alpha 255
    bool fetchesAhead = false;   // whether visits draw and fetch the next one's candidates
    bool groupsRows = false;     // whether visits add their neighbours row by row (groupByRows())
    std::int32_t stride = 0;
    std::uint32_t pointCount = 0;
    std::uint64_t pointCountInverse = 0; // for x mod pointCount without division
    double pointCountReciprocal = 0;

    // Generator jump-ahead: after k steps the state is multiplier[k] * s + increment[k].
    std::array<std::uint32_t, 4 * Lanes + 1> multiplier{};
    std::array<std::uint32_t, 4 * Lanes + 1> increment{};
    // The same for the two draws of lane m of a round of 32: steps 2m + 1 and 2m + 2.
    std::uint32_t laneMultiplier[2][2 * Lanes] = {};
    std::uint32_t laneIncrement[2][2 * Lanes] = {};
    // Jump-ahead by 2^bit steps.
    std::uint32_t powerMultiplier[12] = {};
    std::uint32_t powerIncrement[12] = {};
    // The cost T(v) of an absolute channel difference v, split into bytes.
    alignas(64) std::array<std::uint8_t, 256> costLow{};
    alignas(64) std::array<std::uint8_t, 256> costHigh{};
    // T >> 8 at the differences 0..15, 4i and 16i: lower bounds by coarser bits.
    alignas(16) std::array<std::uint8_t, 48> costHighSteps{};
    // Per channel, the mean cost of each value against the allowed source pixels.
    std::array<std::array<float, 256>, 3> expectedCost{};
};

static_assert(CandidateScorer<FastScorer>);

#endif
