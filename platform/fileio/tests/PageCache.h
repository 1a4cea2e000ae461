#pragma once
// Puts a test file's bytes out of the page cache, or some of them back in, so a test can see
// which reads would have gone to the disk.

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorin::testing {

// Whether the byte at `offset` is in the page cache (a read of it would not wait for the disk).
inline bool isByteCached(const std::filesystem::path& path, std::uint64_t offset) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open failed: " + path.string());
    char byte = 0;
    iovec part{&byte, 1};
    const bool cached = ::preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
    ::close(fd);
    return cached;
}

// Writes the file's pages out and drops them from the cache. Throws when the system kept them,
// so a test never passes on a file that was in the cache after all. The kernel skips pages that
// a read-ahead still has locked or that wait in another CPU's LRU batch, so a machine busy with
// other sanitized test programs can need tries for several seconds.
inline void evictFromPageCache(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open failed: " + path.string());
        const bool dropped = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        ::close(fd);
        if (!dropped) break;
        if (!isByteCached(path, 0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the page cache kept " + path.string());
}

// Reads [offset, offset + length) into the cache without read-ahead beyond it.
inline void cacheBytes(const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open failed: " + path.string());
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::vector<char> buffer(length);
    const bool read = ::pread(fd, buffer.data(), length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
    ::close(fd);
    if (!read) throw std::runtime_error("read failed: " + path.string());
}

}  // namespace quorin::testing
