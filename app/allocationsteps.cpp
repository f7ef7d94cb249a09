/*
 * Counts steps in one atomic and throws at the step whose number equals the other.
 */
#include "allocationsteps.h"

#include <atomic>
#include <new>

namespace AllocationSteps {

namespace {

std::atomic<int> failing{-1};
std::atomic<int> count{0};

} // namespace

void take()
{
    // fetch_add() returns the old count: the first step is 0.
    const int step = count.fetch_add(1, std::memory_order_relaxed);
    if (step == failing.load(std::memory_order_relaxed))
        throw std::bad_alloc();
}

void failAt(int step)
{
    failing.store(step, std::memory_order_relaxed);
    count.store(0, std::memory_order_relaxed);
}

int taken()
{
    return count.load(std::memory_order_relaxed);
}

} // namespace AllocationSteps
