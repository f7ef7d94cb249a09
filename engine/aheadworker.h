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
// Handing a visit over costs a few cache-line transfers, against a microsecond
// or more per visit, because both threads spin rather than sleep while a fill
// runs. Where the second core is taken by something else, the worker falls
// behind: an outcome not ready soon after the calling thread wants it is given
// up, and the calling thread scores that visit itself.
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
    // given up earlier.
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
    enum State : int { Idle, Posted, Running, Done, Abandoned, Failed };

    void work();

    ScoreVisit score;
    const bool patient;

    // Written by the calling thread before a visit is posted, read by the worker.
    alignas(64) std::int64_t jobIndex = -1;
    Point jobPoint;
    // Written by the worker before it marks the visit done.
    alignas(64) VisitOutcome outcome;

    alignas(64) std::atomic<int> state{Idle};
    alignas(64) std::atomic<std::int64_t> predictedVisit{-1};
    std::atomic<std::uint32_t> predictedState{0};
    alignas(64) std::atomic<bool> stopping{false};

    alignas(64) bool failed = false; // the calling thread's


    std::thread thread; // last: starts once everything above exists
};

#endif
