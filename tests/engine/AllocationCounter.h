// Counts the test binary's heap allocations through replaced global
// operator new and delete.
#pragma once

#include <cstddef>

namespace alloccount {
// Allocations made so far.
std::size_t Allocations();
// Allocations not yet freed.
long Live();
// Allocations made so far by the calling thread.
std::size_t ThisThreadAllocations();
}  // namespace alloccount
