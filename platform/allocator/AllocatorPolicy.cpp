#include "platform/allocator/AllocatorPolicy.h"

#include "platform/allocator/ArenaLimit.h"
#include "platform/allocator/GrowthPolicy.h"
#include "platform/allocator/HugePageHeap.h"

namespace quorin::allocator {

std::vector<Error> adoptAllocatorPolicy(char* const argv[]) {
    std::vector<Error> refused;
    // First: a restart throws away whatever the process has set up.
    if (auto restarted = restartWithHugePageHeap(argv); !restarted.ok()) refused.push_back(restarted.error());
    if (auto adopted = adoptHeapGrowthPolicy(); !adopted.ok()) refused.push_back(adopted.error());
    if (auto limited = adoptArenaLimit(); !limited.ok()) refused.push_back(limited.error());
    return refused;
}

}  // namespace quorin::allocator
