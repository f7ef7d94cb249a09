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
    job.stopping.store(true, std::memory_order_release);
    thread.join();
}

bool AheadWorker::post(std::int64_t index, const Point &p)
{
    failed = delivery.failed.load(std::memory_order_relaxed);
    // The worker is done with the last visit posted, delivered or given up.
    if (failed || delivery.finished.load(std::memory_order_acquire) != job.posted.load(std::memory_order_relaxed))
        return false;
    job.point = p;
    job.posted.store(index, std::memory_order_release);
    return true;
}

void AheadWorker::predict(std::int64_t index, std::uint32_t generatorState)
{
    job.predictedState.store(generatorState, std::memory_order_relaxed);
    job.predictedVisit.store(index, std::memory_order_release);
}

std::optional<VisitOutcome> AheadWorker::collect()
{
    const std::int64_t index = job.posted.load(std::memory_order_relaxed);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    Backoff backoff;
    for (unsigned spin = 0;; ++spin) {
        if (delivery.finished.load(std::memory_order_acquire) == index) {
            if (!delivery.scored)
                return std::nullopt;
            return delivery.outcome;
        }
        if (delivery.failed.load(std::memory_order_relaxed)) {
            failed = true;
            return std::nullopt;
        }
        if (!patient && spin % 64 == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (!deadline) {
                deadline = now + Deadline;
            } else if (now > *deadline) {
                // The worker winds it up; the next post waits until it has.
                job.abandoned.store(index, std::memory_order_release);
                return std::nullopt;
            }
        }
        backoff.pause();
    }
}

std::optional<std::uint32_t> AheadWorker::awaitState(std::int64_t index)
{
    Backoff backoff;
    for (;;) {
        if (job.predictedVisit.load(std::memory_order_acquire) == index)
            return job.predictedState.load(std::memory_order_relaxed);
        if (job.abandoned.load(std::memory_order_relaxed) == index || job.stopping.load(std::memory_order_relaxed))
            return std::nullopt;
        backoff.pause();
    }
}

void AheadWorker::work()
{
    Backoff backoff;
    std::int64_t last = -1;
    VisitOutcome outcome;
    while (!job.stopping.load(std::memory_order_acquire)) {
        const std::int64_t index = job.posted.load(std::memory_order_acquire);
        if (index == last) {
            backoff.pause();
            continue;
        }
        last = index;
        const Point p = job.point;
        bool scored;
        try {
            scored = score(*this, index, p, outcome);
        } catch (const std::bad_alloc &) {
            delivery.failed.store(true, std::memory_order_release);
            return;
        }
        // Written at once, so that the line moves to the calling thread once.
        delivery.scored = scored;
        delivery.outcome = outcome;
        delivery.finished.store(index, std::memory_order_release);
        backoff.reset();
    }
}
