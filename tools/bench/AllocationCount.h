// Heap allocations counted while a benchmark asks for it: the program that
// links AllocationCount.cpp replaces the global operators new and delete.
#pragma once

namespace benchalloc {
/// Counts the allocations the calling thread makes from now on until it calls
/// this with false.
void count(bool on);
/// Allocations counted so far.
long counted();
}  // namespace benchalloc
