#include "aheadpace.h"

namespace {

// Long enough to average over the scheduler's time slices, short enough that a
// judgement costs a small fill little.
constexpr std::int64_t Window = 512;
// Visits the second thread scores before it is timed.
constexpr std::int64_t WarmUp = 128;
// The second thread must make the visits at least this much faster.
constexpr double MinimumGain = 1.1;
// Visits between two judgements, with the second thread kept or without it.
constexpr std::int64_t KeepFor = 16 * Window;
constexpr std::int64_t RestFor = 8 * Window;

} // namespace

void AheadPace::enter(Phase next, std::int64_t i, std::int64_t visits)
{
    phase = next;
    phaseStart = i;
    phaseEnd = i + visits;
    phaseStartTime = Clock::now();
}

bool AheadPace::wantsSecondThread(std::int64_t i)
{
    if (i >= phaseEnd) {
        const double seconds = std::chrono::duration<double>(Clock::now() - phaseStartTime).count();
        const double perVisit = i > phaseStart ? seconds / double(i - phaseStart) : 0;
        switch (phase) {
        case Phase::AloneBefore:
            aloneSeconds = perVisit;
            enter(Phase::WarmingUp, i, WarmUp);
            break;
        case Phase::WarmingUp:
            enter(Phase::Together, i, Window);
            break;
        case Phase::Together:
            togetherSeconds = perVisit;
            enter(Phase::AloneAfter, i, Window);
            break;
        case Phase::AloneAfter: {
            const double alone = (aloneSeconds + perVisit) / 2;
            enter(alone >= MinimumGain * togetherSeconds ? Phase::Keeping : Phase::Resting, i,
                  alone >= MinimumGain * togetherSeconds ? KeepFor : RestFor);
            break;
        }
        case Phase::Keeping:
        case Phase::Resting:
            enter(Phase::AloneBefore, i, Window);
            break;
        }
    }
    return phase == Phase::WarmingUp || phase == Phase::Together || phase == Phase::Keeping;
}

void AheadPace::giveUp(std::int64_t i)
{
    enter(Phase::Resting, i, RestFor);
}
