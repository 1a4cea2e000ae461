#include "base/Sources/SharedObjectLocks.h"

#include <array>
#include <cstdint>

namespace quorin {

std::mutex& sharedLockForObject(const void* object) {
    static std::array<std::mutex, 64> locks;
    // Such objects are allocated apart, at least 64 bytes from one another: the bits above that
    // spread neighbours over the locks.
    return locks[(reinterpret_cast<std::uintptr_t>(object) >> 6) % locks.size()];
}

}  // namespace quorin
