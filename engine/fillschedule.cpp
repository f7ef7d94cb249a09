#include "fillschedule.h"

#include <algorithm>
#include <utility>

namespace FillSchedule {

void shuffle(std::vector<Point> &order, RandomGenerator &rng, CancelPoll &poll)
{
    const std::uint32_t n = std::uint32_t(order.size());
    for (std::uint32_t k = 0; k < n; ++k) {
        std::swap(order[k], order[rng.draw() % n]);
        // A swap far across a large order misses the caches: it counts as several steps.
        poll.step(8);
    }
}

std::int64_t visitCount(std::int64_t n)
{
    std::int64_t total = n;
    for (std::int64_t m = (3 * n) / 4; m > 0; m = (3 * m) / 4)
        total += m;
    return total;
}

void appendRefinementPasses(std::vector<Point> &order, CancelPoll &poll)
{
    const std::int64_t n = std::int64_t(order.size());
    order.reserve(std::size_t(visitCount(n)));
    // Copied a block at a time: a pass over a photo-sized hole writes tens of
    // megabytes of fresh memory.
    constexpr std::int64_t Block = std::int64_t(1) << 16;
    for (std::int64_t m = (3 * n) / 4; m > 0; m = (3 * m) / 4) {
        for (std::int64_t first = 0; first < m; first += Block) {
            const std::int64_t end = std::min(m, first + Block);
            order.insert(order.end(), order.begin() + first, order.begin() + end);
            poll.step(4 * (end - first));
        }
    }
}

int progressAt(std::int64_t i, std::int64_t visits)
{
    if (visits < 100)
        return int(i * 100 / visits);
    const std::int64_t step = visits / 100;
    return i % step == 0 ? int(i / step) : -1;
}

} // namespace FillSchedule
