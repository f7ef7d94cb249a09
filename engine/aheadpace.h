#ifndef AHEADPACE_H
#define AHEADPACE_H

#include <chrono>
#include <cstdint>

// Whether scoring visits ahead on a second core pays, judged as the fill goes.
// It times a window of visits with the second thread between two windows
// without it, and keeps the thread only where the visits went faster by a
// clear margin; it judges again now and then, since the machine's load changes.
// The thread's first visits are not timed: its caches are still cold.
// The windows are of visits next to each other in the visiting order, which
// cost alike. A second core busy with other programs, or one slower than the
// first, shows as too little gain. Where the thread hardly gets the core, it
// scores next to no visit while it warms up, and the trial ends there: a
// thread that waits for a core can take the calling thread's own.
class AheadPace
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    // now: the clock that times the visits (tests give their own).
    explicit AheadPace(Now now = &Clock::now);

    // Before visit i: whether a second thread should score ahead now.
    bool wantsSecondThread(std::int64_t i);
    // The second thread had to be given up before visit i for another reason.
    void giveUp(std::int64_t i);
    // The second thread scored a visit that was kept.
    void scoredAhead() { ++visitsAhead; }

private:
    enum class Phase { AloneBefore, WarmingUp, Together, AloneAfter, Keeping, Resting };

    void enter(Phase next, std::int64_t i, std::int64_t visits);
    void failTrial(std::int64_t i);

    const Now now;
    Phase phase = Phase::AloneBefore;
    std::int64_t phaseStart = 0;
    std::int64_t phaseEnd = 0;
    Clock::time_point phaseStartTime;
    double aloneSeconds = 0; // per visit, over the windows without the second thread
    int keepingLeft = 0;     // windows to keep the second thread before judging again
    std::int64_t rest;       // visits to rest after the next trial that fails
    double togetherSeconds = 0;
    std::int64_t visitsAhead = 0; // kept from the second thread in this phase
};

#endif
