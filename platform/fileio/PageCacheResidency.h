#pragma once

#include <cstdint>
#include <optional>

namespace quorin::fileio {

// How the page cache is asked which bytes of a file it holds.
enum class ResidencyProbe {
    cacheStat,  // cachestat(2): Linux 6.5 and later; counts without touching the mapping
    mapping,    // mincore(2) on a mapping of the range: older kernels
};

// Whether the page cache holds every page of [offset, end) of the open file `fd`, asked through
// `probe`; nullopt when that probe cannot tell for this file on this system. Reads nothing and
// starts no read-ahead.
std::optional<bool> pagesAreCached(int fd, std::uint64_t offset, std::uint64_t end, ResidencyProbe probe);

// The first probe that can tell, cachestat before a mapping.
std::optional<bool> pagesAreCached(int fd, std::uint64_t offset, std::uint64_t end);

}  // namespace quorin::fileio
