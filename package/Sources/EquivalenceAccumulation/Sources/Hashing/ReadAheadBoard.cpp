/*
 * Keeps a mutex-guarded list of open descriptors with their planned ranges and passes the start of
 * each range to a hint function. A posting adds an entry and its destructor erases it by id. In
 * between, a call for the same device hints the entry once and marks it started.
 */
#include "EquivalenceAccumulation/Sources/Hashing/ReadAheadBoard.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

namespace quorin {

void adviseWillNeed(int descriptor, std::uint64_t offset, std::uint64_t length) {
    (void)::posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

std::uint64_t hintReadAhead(const ReadAheadBoard::Hint& hint, int descriptor, std::span<const FileByteRange> ranges) {
    std::uint64_t hinted = 0;
    for (const auto& range : ranges) {
        if (range.length == 0) continue;
        // A 3 MiB range is hinted and counted as 1 MiB, a 300 KiB range in full.
        const auto length = std::min(range.length, kReadAheadPerRange);
        hint(descriptor, range.offset, length);
        hinted += length;
    }
    return hinted;
}

// Clearing the source's board makes its destructor do nothing, so the entry is removed once, by
// the new owner.
ReadAheadBoard::Posting::Posting(Posting&& other) noexcept
    : board_(std::exchange(other.board_, nullptr)), id_(other.id_) {}

ReadAheadBoard::Posting::~Posting() {
    if (board_) board_->remove(id_);
}

ReadAheadBoard::ReadAheadBoard(Hint hint) : hint_(hint ? std::move(hint) : Hint(adviseWillNeed)) {}

ReadAheadBoard::Posting ReadAheadBoard::post(int descriptor, std::uint64_t device, std::span<const FileByteRange> ranges) {
    // Made before the lock: every digest thread passes through it.
    Entry entry{0, descriptor, device, {ranges.begin(), ranges.end()}, false};
    std::lock_guard lock(mutex_);
    // Ids only count up under the lock, so removing one posting cannot erase another's entry.
    entry.id = nextID_++;
    entries_.push_back(std::move(entry));
    return Posting(this, entries_.back().id);
}

void ReadAheadBoard::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void ReadAheadBoard::startReadsOfWaiting(std::uint64_t device) {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        if (entry.started || entry.device != device) continue;
        entry.started = true;
        hintReadAhead(hint_, entry.descriptor, entry.ranges);
    }
}

}  // namespace quorin
