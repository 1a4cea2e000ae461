#pragma once
// What a test reads of a dispatch group without waiting on it.

#include <chrono>

#include "platform/dispatch/DispatchGroup.h"

namespace quorin::testing {

// Whether the group holds no work now: a wait on it ends at once.
inline bool isEmpty(const dispatch::DispatchGroup& group) { return group.waitFor(std::chrono::nanoseconds(0)); }

}  // namespace quorin::testing
