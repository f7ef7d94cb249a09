#ifndef AHEADWORKER_H
#define AHEADWORKER_H

#include "point.h"
#include "visitscorer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

// A second thread that scores the next visit while the calling thread scores
// the current one. The calling thread posts a visit, tells it from which
// generator state that visit is likely to draw, and collects the outcome; it
// alone decides whether the outcome still holds. The worker never writes the
// workspace, polls the observer or reports progress.
//
// Handing a visit over costs cache-line transfers between the cores, each of
// which can take a few hundred nanoseconds on a virtual machine, against two or
// three microseconds per visit. So each direction has one line, written by one
// thread only and read by the other: what the calling thread posts and foretells,
// and what the worker delivers, both stamped with the visit's index. No thread
// writes a line the other writes, and neither waits on an atomic
// read-modify-write. Both threads spin rather than sleep while a fill runs.
// Where the second core is taken by something else, the worker falls behind: an
// outcome not ready soon after the calling thread wants it is given up, and the
// calling thread scores that visit itself.
class AheadWorker
{
public:
    // Runs on the worker thread: scores the visit index of point p into outcome,
    // calling awaitState() for its generator state; false when that gave up.
    using ScoreVisit = std::function<bool(AheadWorker &self, std::int64_t index, const Point &p, VisitOutcome &outcome)>;

    // patient: wait for every outcome however long it takes (tests, which must
    // see the path taken on any machine).
    // Throws std::system_error when no thread can be started.
    AheadWorker(ScoreVisit score, bool patient);
    ~AheadWorker();

    AheadWorker(const AheadWorker &) = delete;
    AheadWorker &operator=(const AheadWorker &) = delete;

    // Hands visit index over; false while the worker is still busy with a visit
    // given up earlier. Indices only grow.
    bool post(std::int64_t index, const Point &p);
    // The generator state from which the posted visit index draws its random
    // candidates, as far as the calling thread can tell.
    void predict(std::int64_t index, std::uint32_t state);
    // The posted visit's outcome; nothing when it is not ready in time.
    std::optional<VisitOutcome> collect();
    // False once the worker has failed (it ran out of memory).
    bool works() const { return !failed; }

    // On the worker thread, inside ScoreVisit: the state predicted for visit
    // index, or nothing when the visit was given up meanwhile.
    std::optional<std::uint32_t> awaitState(std::int64_t index);

private:
    void work();

    ScoreVisit score;
    const bool patient;

    // Written by the calling thread only. The point is written before the
    // index's release, and only while the worker is not working on a visit.
    struct alignas(64) Job
    {
        std::atomic<std::int64_t> posted{-1};
        Point point;
        std::atomic<std::int64_t> predictedVisit{-1};
        std::atomic<std::uint32_t> predictedState{0};
        std::atomic<std::int64_t> abandoned{-1}; // the last visit given up
        std::atomic<bool> stopping{false};
    };
    // Written by the worker only: the outcome is written before the index's
    // release, and only after a visit was posted.
    struct alignas(64) Delivery
    {
        std::atomic<std::int64_t> finished{-1}; // the last visit the worker is done with
        std::atomic<bool> failed{false};
        bool scored = false; // that visit's outcome holds
        VisitOutcome outcome;
    };
    // One line each way: a second line would cost a second transfer per visit.
    static_assert(sizeof(Job) == 64 && sizeof(Delivery) == 64);
    Job job;
    Delivery delivery;

    bool failed = false; // the calling thread's

    std::thread thread; // last: starts once everything above exists
};

#endif
