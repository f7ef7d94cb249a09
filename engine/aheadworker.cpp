#include "aheadworker.h"

#include <chrono>
#include <new>

namespace {

// Waits between two looks at the other thread: spins for a while, as a visit
// lasts a few microseconds, then gives the core away every time, so that a
// thread waiting for one that has lost its core lets it have this one. The
// clock is read only now and then.
class Backoff
{
public:
    void pause()
    {
        if (++spins % 64 != 0 || std::chrono::steady_clock::now() < yieldAfter) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    void reset()
    {
        spins = 0;
        yieldAfter = std::chrono::steady_clock::now() + Spinning;
    }

private:
    static constexpr auto Spinning = std::chrono::microseconds(50);
    unsigned spins = 0;
    std::chrono::steady_clock::time_point yieldAfter = std::chrono::steady_clock::now() + Spinning;
};

// How long the calling thread waits for an outcome: a visit takes a few
// microseconds, so a worker not done after this long has lost its core to
// something else.
constexpr auto Deadline = std::chrono::microseconds(20);

} // namespace

AheadWorker::AheadWorker(ScoreVisit score, bool patient)
    : score(std::move(score)), patient(patient), thread(&AheadWorker::work, this)
{
}

AheadWorker::~AheadWorker()
{
    stopping.store(true, std::memory_order_release);
    thread.join();
}

bool AheadWorker::post(std::int64_t index, const Point &p)
{
    const int seen = state.load(std::memory_order_acquire);
    failed = seen == Failed;
    if (seen != Idle)
        return false;
    jobIndex = index;
    jobPoint = p;
    state.store(Posted, std::memory_order_release);
    return true;
}

void AheadWorker::predict(std::int64_t index, std::uint32_t generatorState)
{
    predictedState.store(generatorState, std::memory_order_relaxed);
    predictedVisit.store(index, std::memory_order_release);
}

std::optional<VisitOutcome> AheadWorker::collect()
{
    std::optional<std::chrono::steady_clock::time_point> deadline;
    Backoff backoff;
    for (unsigned spin = 0;; ++spin) {
        int seen = state.load(std::memory_order_acquire);
        switch (seen) {
        case Done: {
            const VisitOutcome result = outcome;
            state.store(Idle, std::memory_order_release);
            return result;
        }
        case Posted:  // not started yet
        case Running:
            if (!patient && spin % 64 == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (!deadline)
                    deadline = now + Deadline;
                // Given up: taken back if not started, else left to be wound up.
                else if (now > *deadline
                         && state.compare_exchange_strong(seen, seen == Posted ? Idle : Abandoned,
                                                          std::memory_order_acq_rel))
                    return std::nullopt;
            }
            break;
        default: // Failed
            failed = true;
            return std::nullopt;
        }
        backoff.pause();
    }
}

std::optional<std::uint32_t> AheadWorker::awaitState(std::int64_t index)
{
    Backoff backoff;
    for (;;) {
        if (predictedVisit.load(std::memory_order_acquire) == index)
            return predictedState.load(std::memory_order_relaxed);
        if (state.load(std::memory_order_relaxed) == Abandoned || stopping.load(std::memory_order_relaxed))
            return std::nullopt;
        backoff.pause();
    }
}

void AheadWorker::work()
{
    Backoff backoff;
    while (!stopping.load(std::memory_order_acquire)) {
        // Only reading until a visit is posted leaves the line to the other thread.
        int seen = state.load(std::memory_order_relaxed);
        if (seen != Posted || !state.compare_exchange_weak(seen, Running, std::memory_order_acq_rel)) {
            backoff.pause();
            continue;
        }
        bool scored;
        try {
            scored = score(*this, jobIndex, jobPoint, outcome);
        } catch (const std::bad_alloc &) {
            state.store(Failed, std::memory_order_release);
            return;
        }
        seen = Running;
        // Given up meanwhile: the calling thread scores the visit itself.
        if (!scored || !state.compare_exchange_strong(seen, Done, std::memory_order_acq_rel))
            state.store(Idle, std::memory_order_release);
        backoff.reset();
    }
}
