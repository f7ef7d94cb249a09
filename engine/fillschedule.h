#ifndef FILLSCHEDULE_H
#define FILLSCHEDULE_H

#include "cancelpoll.h"
#include "point.h"
#include "randomgenerator.h"

#include <cstdint>
#include <vector>

// The order in which a fill visits the masked pixels, and when it reports progress.
namespace FillSchedule {

// Swaps each entry in turn with one drawn over the whole list.
void shuffle(std::vector<Point> &order, RandomGenerator &rng, CancelPoll &poll = CancelPoll::never());

// Appends refinement passes: copies of the first m entries for m = 3N/4,
// 3m/4, ... while m > 0, so the start of the order is revisited most often.
void appendRefinementPasses(std::vector<Point> &order, CancelPoll &poll = CancelPoll::never());

// Number of visits for n masked pixels, passes included.
std::int64_t visitCount(std::int64_t n);

// The percentage reported before visit i of visits, or -1 when none is. With 100
// visits or more one value goes out every visits / 100 visits (so values may pass
// 100 near the end); with fewer, every visit reports i * 100 / visits.
int progressAt(std::int64_t i, std::int64_t visits);

} // namespace FillSchedule

#endif
