#include "aheadpace.h"

namespace {

// A window is long enough to average over a few scheduler time slices.
constexpr std::int64_t WindowVisits = 4096;
// Below this gain the second thread is not worth its core.
constexpr double MinimumGain = 1.1;

} // namespace

void AheadPace::start(std::int64_t visit)
{
    windowStart = visit;
    windowStartTime = Clock::now();
    own = {};
    ownVisits = 0;
}

bool AheadPace::pays(std::int64_t visit)
{
    const std::int64_t visits = visit - windowStart;
    if (visits < WindowVisits || ownVisits == 0)
        return true;
    const double taken = std::chrono::duration<double>(Clock::now() - windowStartTime).count();
    const double alone = std::chrono::duration<double>(own).count() * double(visits) / double(ownVisits);
    if (alone < MinimumGain * taken) {
        giveUp(visit);
        return false;
    }
    start(visit);
    return true;
}
