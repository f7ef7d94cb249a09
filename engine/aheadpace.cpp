#include "aheadpace.h"

#include <algorithm>

namespace {

// Long enough to average over the scheduler's time slices, short enough that a
// judgement costs a small fill little.
constexpr std::int64_t Window = 512;
// Visits the second thread scores before it is timed.
constexpr std::int64_t WarmUp = 128;
// It must score at least one in this many of them ahead, or the trial ends
// without timing it: a thread that gains the 15 % below scores about one in
// three visits.
constexpr std::int64_t WarmUpShare = 16;
// The second thread must make the visits at least this much faster.
constexpr double MinimumGain = 1.15;
// Windows between two judgements with the second thread kept.
constexpr int KeepWindows = 16;
// Visits between two judgements without it: a trial where the second core is
// taken costs visits, so each trial that fails doubles the rest, up to a limit.
constexpr std::int64_t FirstRest = 8 * Window;
constexpr std::int64_t LongestRest = 64 * Window;

} // namespace

AheadPace::AheadPace(Now now) : now(now), rest(FirstRest)
{
    // The first window without the thread is timed too: the first judgement
    // compares it with the window after the trial.
    enter(Phase::AloneBefore, 0, Window);
}

void AheadPace::enter(Phase next, std::int64_t i, std::int64_t visits)
{
    phase = next;
    phaseStart = i;
    phaseEnd = i + visits;
    phaseStartTime = now();
    visitsAhead = 0;
}

void AheadPace::failTrial(std::int64_t i)
{
    enter(Phase::Resting, i, rest);
    rest = std::min(2 * rest, LongestRest);
}

bool AheadPace::wantsSecondThread(std::int64_t i)
{
    if (i >= phaseEnd) {
        const double seconds = std::chrono::duration<double>(now() - phaseStartTime).count();
        const double perVisit = i > phaseStart ? seconds / double(i - phaseStart) : 0;
        switch (phase) {
        case Phase::AloneBefore:
            aloneSeconds = perVisit;
            enter(Phase::WarmingUp, i, WarmUp);
            break;
        case Phase::WarmingUp:
            if (visitsAhead * WarmUpShare < WarmUp)
                failTrial(i);
            else
                enter(Phase::Together, i, Window);
            break;
        case Phase::Together:
            togetherSeconds = perVisit;
            enter(Phase::AloneAfter, i, Window);
            break;
        case Phase::AloneAfter:
            aloneSeconds = (aloneSeconds + perVisit) / 2;
            keepingLeft = KeepWindows;
            if (aloneSeconds >= MinimumGain * togetherSeconds) {
                rest = FirstRest;
                enter(Phase::Keeping, i, Window);
            } else {
                failTrial(i);
            }
            break;
        case Phase::Keeping:
            // Each window kept is timed too: where the second core is taken
            // by something else meanwhile, the gain goes, and it is judged anew.
            if (--keepingLeft > 0 && aloneSeconds >= MinimumGain * perVisit)
                enter(Phase::Keeping, i, Window);
            else
                enter(Phase::AloneBefore, i, Window);
            break;
        case Phase::Resting:
            enter(Phase::AloneBefore, i, Window);
            break;
        }
    }
    return phase == Phase::WarmingUp || phase == Phase::Together || phase == Phase::Keeping;
}

void AheadPace::giveUp(std::int64_t i)
{
    enter(Phase::Resting, i, LongestRest);
}
