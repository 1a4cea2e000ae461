#pragma once
// The allocator policy of every program of the project, the benchmarks included so that they
// measure what users get: heaps backed by huge pages where the system gives them on request
// (HugePageHeap.h), grown and trimmed by the heap growth policy (GrowthPolicy.h), one arena for
// each processor (ArenaLimit.h).

#include <vector>

#include "platform/error/Error.h"

namespace quorin::allocator {

// Call first thing in main, before any thread starts or anything is written: it may start the
// program again with `argv`. Returns, one error each, the parts that could not be adopted, for the
// caller to tell once; the others are in force.
std::vector<Error> adoptAllocatorPolicy(char* const argv[]);

}  // namespace quorin::allocator
