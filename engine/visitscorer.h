#ifndef VISITSCORER_H
#define VISITSCORER_H

#include "candidatescorer.h"
#include "fillworkspace.h"
#include "neighbourwalk.h"
#include "sharedaccess.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

// What scoring a visit found, before anything is written.
struct VisitOutcome
{
    Point best;                 // the source point chosen
    QRgb colour = 0;            // its pixel
    int reach = 0;              // how far the neighbour walk looked (NeighbourWalk::gather)
    int candidates = 0;         // candidates scored
    bool walkReused = false;    // the neighbours were gathered during the visit before
    bool drewRandom = false;    // random candidates were scored: no derived one scored 0
    std::uint32_t stateBefore = 0; // with drewRandom: the generator state they were drawn from
    std::uint32_t stateAfter = 0;  // and the state after their draws
};

// Scores one visit at a time without writing the workspace: gathers the
// neighbours, tries the candidates that continue the neighbours' own sources and
// then random ones. Each thread that scores visits holds one, on cache lines of
// its own: it is written all the time.
template<CandidateScorer Scorer>
class alignas(64) VisitScorer
{
public:
    static constexpr int RandomCandidates = 500;

    VisitScorer(const FillWorkspace &ws, const std::uint64_t *cells, const Scorer &scorer)
        : ws(ws), scorer(scorer), walk(ws, cells, ws.targetKnown), nextWalk(ws, cells, ws.targetKnown),
          widthInverse(~std::uint64_t(0) / std::uint64_t(std::max(ws.sourceWidth, 1)) + 1)
    {
    }

    // Scores the visit of p. Once the derived candidates are scored,
    // drawState(bool drawsRandom) is asked for the generator state to draw the
    // random ones from; it may return nothing to give the visit up, and then
    // score() returns false.
    template<class DrawState>
    bool score(const Point &p, DrawState &&drawState, VisitOutcome &outcome)
    {
        const std::optional<Point> next = std::exchange(expected, std::nullopt);
        // The walk made ahead for p stands where the one visit written since
        // (the last this scorer scored) lies outside what it looked at.
        const std::optional<Foreseen> walked = std::exchange(foreseen, std::nullopt);
        if (walked && walked->point == p && !walk.looked(p, walked->reach, lastScored)) {
            std::swap(visit.neighbours, nextNeighbours);
            outcome.reach = walked->reach;
            outcome.walkReused = true;
        } else {
            outcome.reach = walk.gather(p, visit.neighbours);
        }
        lastScored = p;
        visit.bestScore = VisitState::Unscored;
        scorer.beginVisit(scratch, visit);
        Point derived[NeighbourSet::Capacity];
        const int derivedCount = listDerived(derived);
        outcome.candidates = scorer.tryCandidates(scratch, visit, derived, derivedCount);
        outcome.drewRandom = visit.bestScore != 0;
        const std::optional<std::uint32_t> state = drawState(outcome.drewRandom);
        if (!state)
            return false;
        if (outcome.drewRandom && next && scorer.looksAhead()) {
            const int reach = nextWalk.gather(*next, nextNeighbours);
            if (visitsToExpected == 1)
                foreseen = Foreseen{*next, reach};
            scorer.foresee(scratch, nextNeighbours, std::uint32_t(2 * RandomCandidates * visitsToExpected));
        }
        if (outcome.drewRandom) {
            RandomGenerator rng;
            rng.seed(*state);
            outcome.candidates += scorer.tryRandomCandidates(scratch, visit, rng, RandomCandidates);
            outcome.stateBefore = *state;
            outcome.stateAfter = rng.currentState();
        }
        outcome.best = visit.bestPoint;
        outcome.colour = scorer.chosenColour(scratch, visit);
        return true;
    }

    const NeighbourWalk &neighbourWalk() const { return walk; }

    // Before score(): the visit this scorer likely scores after it, and how many
    // visits' draws come first (this one's included), so that the scorer can
    // fetch ahead for it while this one is scored. Holds for one score() only.
    void expectNext(const Point &p, int visitsApart)
    {
        expected = p;
        visitsToExpected = visitsApart;
    }

private:
    // The source points standing to p as each neighbour's source stands to the
    // neighbour, inside the source region, each once, in neighbour order. Which
    // ones qualify does not depend on the scores. Whether they are allowed is
    // left to the scorer, which can tell from lines it reads to score them.
    int listDerived(Point *derived) const
    {
        const NeighbourSet &set = visit.neighbours;
        const std::uint32_t width = std::uint32_t(ws.sourceWidth);
        // Each point as one word, compared with all listed so far without
        // branching: neighbours filled from one patch suggest the same point.
        std::uint64_t listed[NeighbourSet::Capacity];
        int count = 0;
        for (int j = 0; j < set.count; ++j) {
            const std::uint32_t source = set.source[j];
            if (source >= NeighbourSet::NoSource)
                continue;
            // source / width, exactly for every 32-bit source.
            const std::uint32_t y = std::uint32_t((static_cast<unsigned __int128>(widthInverse) * source) >> 64);
            const Point c{int(source - y * width) - set.offset[j].dx, int(y) - set.offset[j].dy};
            if (unsigned(c.x) >= width || unsigned(c.y) >= unsigned(ws.sourceHeight))
                continue;
            const std::uint64_t key = std::uint64_t(std::uint32_t(c.y)) << 32 | std::uint32_t(c.x);
            bool seen = false;
            for (int k = 0; k < count; ++k)
                seen |= listed[k] == key;
            listed[count] = key;
            derived[count] = c;
            count += !seen;
        }
        return count;
    }

    const FillWorkspace &ws;
    const Scorer &scorer;
    NeighbourWalk walk;
    NeighbourWalk nextWalk; // the expected visit's, not to disturb walk's reach
    const std::uint64_t widthInverse; // 2^64 / Ws, rounded up
    typename Scorer::Scratch scratch;
    VisitState visit;
    std::optional<Point> expected;
    int visitsToExpected = 1;
    NeighbourSet nextNeighbours;
    // The next visit's walk, where only this one's write comes between.
    struct Foreseen
    {
        Point point;
        int reach;
    };
    std::optional<Foreseen> foreseen;
    Point lastScored{-1, -1};
};

#endif
