#pragma once
// ReadAheadBoard: where digests waiting for their disk's admission post the reads they will make,
// so that a reader the disk admits can start them. A disk admits only a few readers at once, and
// each reads one file at a time: on a cold cache that leaves one or two requests in flight, while a
// disk with a latency per request (a solid-state or virtual disk, a rotating one ordering its queue)
// serves many small files several times faster when it has more of them at once. Started reads
// still come from the threads the disk admitted; the waiting digests later find their bytes cached.
//
// A waiting digest posts its opened file and the ranges it will read (a Posting, removed when it
// is destroyed, before the file is closed). startReadsOfWaiting() gives the read-ahead hint for
// each posted file of the device that has had none yet: the first kReadAheadPerRange bytes of each
// range, so a large file is never read ahead whole into the cache.
//
// Cost: posting and removing are O(posted) under one lock; startReadsOfWaiting is O(posted) plus
// one hint per range not started yet, given under the lock (so no file is closed while it is
// hinted). The board holds only the files of digests that are waiting, at most one per thread.
// All methods are safe from several threads.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"

namespace quorin {

// More than one digest buffer: a waiting digest's first reads then all find their bytes cached, while
// a large file is still never read ahead whole.
inline constexpr std::uint64_t kReadAheadPerRange = std::uint64_t{1} << 20;

class ReadAheadBoard {
public:
    // Starts reading [offset, offset + length) of the open file into the cache without waiting.
    using Hint = std::function<void(int descriptor, std::uint64_t offset, std::uint64_t length)>;

    // Removes its file from the board when destroyed.
    class Posting {
    public:
        Posting(Posting&& other) noexcept;
        Posting(const Posting&) = delete;
        Posting& operator=(const Posting&) = delete;
        Posting& operator=(Posting&&) = delete;
        ~Posting();

    private:
        friend class ReadAheadBoard;
        Posting(ReadAheadBoard* board, std::uint64_t id) : board_(board), id_(id) {}

        ReadAheadBoard* board_;
        std::uint64_t id_;
    };

    // Null: posix_fadvise(POSIX_FADV_WILLNEED), a hint whose refusal changes nothing.
    explicit ReadAheadBoard(Hint hint = nullptr);
    ReadAheadBoard(const ReadAheadBoard&) = delete;
    ReadAheadBoard& operator=(const ReadAheadBoard&) = delete;

    // `descriptor` must stay open while the posting lives; `device` is the file's device.
    [[nodiscard]] Posting post(int descriptor, std::uint64_t device, std::span<const FileByteRange> ranges);

    // Starts the reads of the posted files of `device` that were not started yet.
    void startReadsOfWaiting(std::uint64_t device);

private:
    struct Entry {
        std::uint64_t id = 0;
        int descriptor = -1;
        std::uint64_t device = 0;
        std::vector<FileByteRange> ranges;
        bool started = false;
    };

    void remove(std::uint64_t id);

    const Hint hint_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextID_ = 0;
};

// posix_fadvise(POSIX_FADV_WILLNEED): starts reading the bytes into the cache without waiting; only
// a hint, whose refusal leaves the digest to read its bytes itself.
void adviseWillNeed(int descriptor, std::uint64_t offset, std::uint64_t length);

// Gives `hint` the first kReadAheadPerRange bytes of each non-empty range of the open file: the
// bytes it was given.
std::uint64_t hintReadAhead(const ReadAheadBoard::Hint& hint, int descriptor, std::span<const FileByteRange> ranges);

}  // namespace quorin
