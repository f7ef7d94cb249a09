#ifndef ALLOCATIONSTEPS_H
#define ALLOCATIONSTEPS_H

// The places where a change of the history takes memory. Each calls take() just
// before it allocates, so that a test can make any one of them fail as an
// exhausted allocator would and check that the failure changed nothing. Real
// failures are the allocators' own; this only adds ones on request.
namespace AllocationSteps {

// Throws std::bad_alloc when this is the step a test asked to fail.
void take();

// Tests: the step, counted from 0 at this call, that fails; a negative step
// fails none. Returns nothing; taken() counts the steps since.
void failAt(int step);
int taken();

} // namespace AllocationSteps

#endif
