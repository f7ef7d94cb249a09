#include "synthesisloop.h"

#include "aheadpace.h"
#include "aheadworker.h"
#include "fastscorer.h"
#include "fillschedule.h"
#include "referencescorer.h"
#include "sharedaccess.h"
#include "targetcell.h"
#include "visitscorer.h"

#include <QThread>

#include <memory>
#include <system_error>

namespace {

// Starting and ending a thread costs tens of microseconds, a visit a few: fills
// with fewer visits stay on one core unless asked.
constexpr std::int64_t MinVisitsAhead = 512;

bool wantsSecondCore(SecondCore secondCore, std::int64_t visits)
{
    switch (secondCore) {
    case SecondCore::Off:
        return false;
    case SecondCore::WhenFree:
        // The cores this process may run on, as the scheduler's affinity gives them.
        return visits >= MinVisitsAhead && QThread::idealThreadCount() >= 2;
    case SecondCore::Always:
        return visits >= 2;
    }
    return false;
}

} // namespace

SynthesisLoop::SynthesisLoop(FillWorkspace &ws, RandomGenerator &rng, FillObserver &observer, FillStats &stats)
    : ws(ws), rng(rng), observer(observer), stats(stats)
{
}

bool SynthesisLoop::pollAndReport(std::int64_t i)
{
    if (observer.wasCanceled())
        return false;
    if (const int value = FillSchedule::progressAt(i, std::int64_t(ws.fillOrder.size())); value >= 0)
        observer.progress(value);
    return true;
}

// The pixels a walk from p reads first: a visit's neighbours mostly lie this
// close, and on a large region fetching them a visit early hides cache misses.
void SynthesisLoop::prefetchAround(const Point &p) const
{
    constexpr int Reach = 2;
    const int left = std::max(0, p.x - Reach);
    const int right = std::min(ws.targetWidth - 1, p.x + Reach);
    for (int y = std::max(0, p.y - Reach); y <= std::min(ws.targetHeight - 1, p.y + Reach); ++y) {
        const std::size_t row = std::size_t(y) * ws.targetWidth;
        __builtin_prefetch(&ws.targetCells[row + left]);
        __builtin_prefetch(&ws.targetCells[row + right]);
    }
}

void SynthesisLoop::commit(const Point &p, const VisitOutcome &outcome)
{
    const std::size_t q = std::size_t(p.y) * ws.targetWidth + p.x;
    const Point &best = outcome.best;
    const std::size_t source = std::size_t(best.y) * ws.sourceWidth + best.x;
    SharedAccess::write(ws.targetCells[q], TargetCell::make(outcome.colour, std::uint32_t(source)));
    ws.targetKnown.set(p.x, p.y);
    stats.candidates += outcome.candidates;
    stats.walksReused += outcome.walkReused;
    if (outcome.drewRandom)
        rng.seed(outcome.stateAfter);
}

template<CandidateScorer Scorer>
bool SynthesisLoop::run(const Scorer &scorer, SecondCore secondCore)
{
    // The cells were written when the region was read, before the scorer's
    // tables pushed them out of the cache: fetched back at once, not visit by visit.
    for (std::size_t q = 0; q < ws.targetCells.size(); q += 8)
        __builtin_prefetch(&ws.targetCells[q]);
    const std::vector<Point> &order = ws.fillOrder;
    const std::int64_t visits = std::int64_t(order.size());
    VisitScorer<Scorer> here(ws, ws.targetCells.data(), scorer);
    // Declared before the worker, which uses it until it ends.
    VisitScorer<Scorer> ahead(ws, ws.targetCells.data(), scorer);
    std::unique_ptr<AheadWorker> worker;
    AheadPace pace;
    const bool patient = secondCore == SecondCore::Always;
    const auto startWorker = [&](std::int64_t i) {
        try {
            worker = std::make_unique<AheadWorker>(
                [this, &ahead](AheadWorker &self, std::int64_t index, const Point &p, VisitOutcome &outcome) {
                    // Most of the pixels around p were last written on the other
                    // core: asking for them all at once overlaps their transfers.
                    prefetchAround(p);
                    // This thread is likely handed every other visit.
                    if (const std::size_t upcoming = std::size_t(index) + 2; upcoming < ws.fillOrder.size())
                        ahead.expectNext(ws.fillOrder[upcoming], 2);
                    return ahead.score(
                        p,
                        [&](bool drawsRandom) -> std::optional<std::uint32_t> {
                            if (!drawsRandom)
                                return 0u;
                            return self.awaitState(index);
                        },
                        outcome);
                },
                patient);
        } catch (const std::system_error &) {
            worker.reset(); // no thread to be had: one core
            pace.giveUp(i);
        }
    };
    const bool mayUseSecondCore = wantsSecondCore(secondCore, visits);

    bool polled = false; // the poll before visit i has been made
    for (std::int64_t i = 0; i < visits;) {
        if (!polled && !pollAndReport(i))
            return false;
        polled = false;
        if (mayUseSecondCore) {
            const bool wanted = patient || (pace.wantsSecondThread(i) && visits - i >= MinVisitsAhead);
            if (wanted && !worker)
                startWorker(i);
            else if (!wanted && worker)
                worker.reset();
        }
        const Point p = order[std::size_t(i)];
        const bool posted = worker && i + 1 < visits && worker->post(i + 1, order[std::size_t(i) + 1]);
        // The visit this thread scores next, likely: with the worker, after the
        // worker's visit and its draws.
        const int apart = posted ? 2 : 1;
        if (const std::int64_t upcoming = i + apart; upcoming < visits) {
            prefetchAround(order[std::size_t(upcoming)]);
            here.expectNext(order[std::size_t(upcoming)], apart);
        }
        VisitOutcome outcome;
        here.score(
            p,
            [&](bool drawsRandom) -> std::optional<std::uint32_t> {
                // The next visit draws after this one's draws: none when a derived
                // candidate scored 0, else two 15-bit draws for each of the 500
                // candidates unless a random one scores 0.
                if (posted) {
                    RandomGenerator next = rng;
                    if (drawsRandom)
                        next.skip(2 * VisitScorer<Scorer>::RandomCandidates);
                    worker->predict(i + 1, next.currentState());
                }
                return rng.currentState();
            },
            outcome);
        commit(p, outcome);
        ++i;
        if (!posted)
            continue;

        if (!pollAndReport(i))
            return false;
        polled = true;
        const std::optional<VisitOutcome> early = worker->collect();
        if (!worker->works()) {
            worker.reset();
            pace.giveUp(i);
        }
        if (!early)
            continue;
        const Point next = order[std::size_t(i)];
        if (here.neighbourWalk().looked(next, early->reach, p)) {
            ++stats.redoneForPixels;
        } else if (early->drewRandom && early->stateBefore != rng.currentState()) {
            ++stats.redoneForDraws;
        } else {
            commit(next, *early);
            ++stats.visitsAhead;
            pace.scoredAhead();
            ++i;
            polled = false;
        }
    }
    return true;
}

template bool SynthesisLoop::run(const ReferenceScorer &, SecondCore);
template bool SynthesisLoop::run(const FastScorer &, SecondCore);
