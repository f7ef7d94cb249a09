#ifndef AHEADPACE_H
#define AHEADPACE_H

#include <chrono>
#include <cstdint>

// Whether scoring visits ahead on a second core pays, judged as the fill goes:
// over each window of visits it compares the time they took with the time the
// calling thread would have taken alone, as its scoring of its own share of them
// shows. Where the second core is busy with other programs, visits scored ahead
// come late, and two threads are no faster than one; the fill then goes on
// alone and tries again much later, since the machine's load changes.
class AheadPace
{
public:
    using Clock = std::chrono::steady_clock;

    // A second thread starts scoring ahead before this visit.
    void start(std::int64_t visit);
    // The calling thread spent this long scoring one visit of its own.
    void addOwn(Clock::duration scoring) { own += scoring, ++ownVisits; }
    // Before this visit, with a second thread: false once a window is over in
    // which it did not pay.
    bool pays(std::int64_t visit);
    // The second thread was given up before this visit for another reason.
    void giveUp(std::int64_t visit) { retryAt = visit + RetryAfter; }
    // Before this visit, with none: whether to try one again.
    bool retries(std::int64_t visit) const { return visit >= retryAt; }

private:
    // Visits alone before trying a second thread again.
    static constexpr std::int64_t RetryAfter = 65536;

    std::int64_t windowStart = 0;
    Clock::time_point windowStartTime;
    Clock::duration own{};
    std::int64_t ownVisits = 0;
    std::int64_t retryAt = 0;
};

#endif
