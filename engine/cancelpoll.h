#ifndef CANCELPOLL_H
#define CANCELPOLL_H

#include "regionfill.h"

#include <cstdint>

// Asks the observer about cancellation from the stages between the visits
// (reading the region, building scales and tables, choosing the final pixels),
// which on a camera-size photo run for seconds. Work is counted in units of
// about a pixel's simple step; the observer is asked every Interval units, a
// millisecond or less of work, and once more whenever the caller wants.
//
// A cancel unwinds by throwing Canceled, which fillRegion turns into
// FillOutcome::Canceled: the stages sit deep in helpers whose results would
// otherwise all need a way to say "stopped". Polling only reads the observer,
// so a run that is not cancelled gives the same pixels and draws the same
// random numbers however often it polls.
class CancelPoll
{
public:
    struct Canceled
    {
    };
    static constexpr std::int64_t Interval = std::int64_t(1) << 16;

    explicit CancelPoll(FillObserver &observer) : observer(&observer) {}
    // Never cancels: for the stages' own tests and for callers without an observer.
    static CancelPoll &never()
    {
        static CancelPoll none;
        return none;
    }

    // Counts work done; asks the observer once Interval units have gathered.
    void step(std::int64_t units)
    {
        if (!observer)
            return;
        pending += units;
        if (pending >= Interval)
            check();
    }
    // Asks the observer now.
    void check()
    {
        if (!observer)
            return;
        pending = 0;
        if (observer->wasCanceled())
            throw Canceled();
    }

private:
    CancelPoll() = default;

    FillObserver *observer = nullptr;
    std::int64_t pending = 0;
};

#endif
