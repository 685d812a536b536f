// Counts the test binary's heap allocations through replaced global
// operator new and delete, and can make one non-throwing allocation fail.
#pragma once

#include <cstddef>

namespace alloccount {
// Allocations made so far.
std::size_t Allocations();
// Allocations not yet freed.
long Live();
// Bytes of the allocations not yet freed (as the allocator sizes them).
long LiveBytes();
// Allocations made so far by the calling thread.
std::size_t ThisThreadAllocations();
// Non-throwing allocations (new (std::nothrow)) made so far.
std::size_t NothrowAllocations();
// The non-throwing allocation `skip` places ahead (0: the next one) gives
// null, once; a negative value cancels a failure still waiting.
void FailNothrowAllocation(long skip);
}  // namespace alloccount
