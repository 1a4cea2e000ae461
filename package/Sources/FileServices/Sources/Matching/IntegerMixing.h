#pragma once
// The 64-bit mixers of duplicate-folder matching. Folder keys fold their children's hashes into a
// running value, and a matched folder hands a hash of that value to its parent; both steps must be
// non-linear and must not fix 0. With a linear fold or the identity (std::hash of an integer in
// libstdc++), a folder holding {x, x} would fold to 0, the value of an empty folder, and a folder of
// empty folders would look like one empty folder. The values live in memory only.

#include <cstdint>

namespace quorin {

// One SplitMix64 step: the increment moves 0 away from itself, the finaliser spreads every input
// bit over every output bit. Different increments give unrelated functions.
constexpr std::uint64_t splitMix64(std::uint64_t value, std::uint64_t increment) {
    std::uint64_t x = value + increment;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Mixes the running value of a folder's child hashes before the next hash is xor-ed in.
constexpr std::int64_t mixChildHashValue(std::int64_t value) {
    return static_cast<std::int64_t>(splitMix64(static_cast<std::uint64_t>(value), 0x9e3779b97f4a7c15ULL));
}

// Turns a matched folder's key value into the hash it reports to its parent.
constexpr std::int64_t hashMatchedFolderKey(std::int64_t value) {
    return static_cast<std::int64_t>(splitMix64(static_cast<std::uint64_t>(value), 0xd1b54a32d192ed03ULL));
}

}  // namespace quorin
