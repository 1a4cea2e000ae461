#include "platform/fileio/PageCacheResidency.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quorin::fileio {
namespace {

// The kernel's cachestat(2) interface (Linux 6.5), which the C library does not wrap yet.
constexpr long kCacheStatSyscall = 451;
struct CacheStatRange {
    std::uint64_t offset;
    std::uint64_t length;
};
struct CacheStat {
    std::uint64_t cachedPages;
    std::uint64_t dirtyPages;
    std::uint64_t writebackPages;
    std::uint64_t evictedPages;
    std::uint64_t recentlyEvictedPages;
};

// Set once the kernel turns cachestat down, so older kernels go to the mapping at once.
std::atomic<bool> cacheStatMissing{false};

std::uint64_t pageSize() {
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::optional<bool> cachedByCacheStat(int fd, std::uint64_t offset, std::uint64_t end) {
    if (cacheStatMissing.load(std::memory_order_relaxed)) return std::nullopt;
    const std::uint64_t pages = (end + pageSize() - 1) / pageSize() - offset / pageSize();
    CacheStatRange range{offset, end - offset};
    CacheStat stat{};
    if (::syscall(kCacheStatSyscall, fd, &range, &stat, 0) != 0) {
        if (errno == ENOSYS) cacheStatMissing.store(true, std::memory_order_relaxed);
        return std::nullopt;
    }
    return stat.cachedPages >= pages;
}

// mincore reports a file's pages truthfully only to its owner (or a process that may write it,
// or root); to anyone else it says every page is resident, which would send uncached reads past
// the disk's admission as if they cost nothing.
bool mappingTellsTheTruth(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    const uid_t user = ::geteuid();
    return user == 0 || info.st_uid == user;
}

std::optional<bool> cachedByMapping(int fd, std::uint64_t offset, std::uint64_t end) {
    if (!mappingTellsTheTruth(fd)) return std::nullopt;
    const std::uint64_t first = offset / pageSize() * pageSize();
    const std::uint64_t length = end - first;
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(first));
    if (mapped == MAP_FAILED) return std::nullopt;
    // Asked a window at a time so a large range needs no vector of its size, and stops at the
    // first page missing.
    constexpr std::uint64_t kWindowPages = 256;
    std::vector<unsigned char> resident(static_cast<std::size_t>(std::min(kWindowPages, (length + pageSize() - 1) / pageSize())));
    std::optional<bool> answer = true;
    for (std::uint64_t done = 0; done < length && answer == true;) {
        const std::uint64_t window = std::min(length - done, kWindowPages * pageSize());
        if (::mincore(static_cast<char*>(mapped) + done, window, resident.data()) != 0) {
            answer = std::nullopt;
            break;
        }
        const auto pages = static_cast<std::size_t>((window + pageSize() - 1) / pageSize());
        answer = std::all_of(resident.begin(), resident.begin() + static_cast<std::ptrdiff_t>(pages),
                             [](unsigned char page) { return (page & 1) != 0; });
        done += window;
    }
    ::munmap(mapped, length);
    return answer;
}

}  // namespace

std::optional<bool> pagesAreCached(int fd, std::uint64_t offset, std::uint64_t end, ResidencyProbe probe) {
    if (offset >= end) return true;
    return probe == ResidencyProbe::cacheStat ? cachedByCacheStat(fd, offset, end) : cachedByMapping(fd, offset, end);
}

std::optional<bool> pagesAreCached(int fd, std::uint64_t offset, std::uint64_t end) {
    if (auto answer = pagesAreCached(fd, offset, end, ResidencyProbe::cacheStat)) return answer;
    if (!cacheStatMissing.load(std::memory_order_relaxed)) return std::nullopt;
    return pagesAreCached(fd, offset, end, ResidencyProbe::mapping);
}

}  // namespace quorin::fileio
