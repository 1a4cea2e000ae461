#pragma once
// Archives made ahead on pool workers while a writer inserts the items they belong to, one after
// another, on its own queue (the results writer: a group's node and configuration archives).
//
// The items are cut into chunks in the writer's order; each worker archives the next chunk nobody
// has taken. The writer takes the archives item by item, in increasing order, and never waits for
// a worker: a chunk nobody took yet it archives itself; while a worker is still on the chunk it
// needs, it archives a later chunk nobody took, and once none is left it archives the chunk it
// needs again itself. So the archiving function must be pure: the same archive for an item on any
// thread, however often it is called.
//
// Workers read only what this object hands them (the function and what it holds): they may finish
// after the writer is done. Destroying the object stops them before their next chunk. Archives
// made ahead of the writer wait here until it takes them; at most the whole set, which the
// writer's context would hold a moment later anyway.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dispatch/Executor.h"

namespace quorin {

template <typename Archive>
class ArchivesAhead {
public:
    using ArchiveItem = std::function<Archive(std::size_t item)>;

    // Starts up to `workerCount` tasks on `workers` (none without workers).
    ArchivesAhead(std::size_t itemCount, ArchiveItem archiveItem, const dispatch::ExecutorPtr& workers, std::size_t workerCount,
                  std::size_t chunkSize)
        : state_(std::make_shared<State>(itemCount, std::move(archiveItem), chunkSize)) {
        if (!workers) return;
        for (std::size_t i = 0; i < std::min(workerCount, state_->chunkCount); ++i) {
            workers->execute([state = state_] { state->work(); });
        }
    }
    ~ArchivesAhead() { state_->stopped.store(true, std::memory_order_relaxed); }
    ArchivesAhead(const ArchivesAhead&) = delete;
    ArchivesAhead& operator=(const ArchivesAhead&) = delete;

    // The archive of `item` (< itemCount). Items must increase from one call to the next; skipped
    // items' chunks are dropped.
    Archive take(std::size_t item) {
        const auto chunk = item / state_->chunkSize;
        if (chunk != heldChunk_) {
            held_ = state_->archivesFor(chunk);
            heldChunk_ = chunk;
        }
        return std::move(held_[item - chunk * state_->chunkSize]);
    }

private:
    static constexpr std::size_t kNoChunk = std::numeric_limits<std::size_t>::max();
    enum Phase : int { untaken, taken, archived };

    struct Chunk {
        std::atomic<int> phase{untaken};
        // Written by whoever took the chunk, read by the writer once the phase says archived.
        std::vector<Archive> archives;
    };

    struct State {
        State(std::size_t count, ArchiveItem archiveItem, std::size_t size)
            : itemCount(count),
              archiveOf(std::move(archiveItem)),
              chunkSize(std::max<std::size_t>(1, size)),
              chunkCount((itemCount + chunkSize - 1) / chunkSize),
              chunks(std::make_unique<Chunk[]>(chunkCount)) {}

        const std::size_t itemCount;
        const ArchiveItem archiveOf;
        const std::size_t chunkSize;
        const std::size_t chunkCount;
        const std::unique_ptr<Chunk[]> chunks;
        std::atomic<std::size_t> nextToTake{0};
        std::atomic<bool> stopped{false};

        bool claim(std::size_t chunk) {
            int expected = untaken;
            return chunks[chunk].phase.compare_exchange_strong(expected, taken, std::memory_order_acq_rel);
        }

        // The next chunk nobody took, now taken; kNoChunk when none is left.
        std::size_t takeNext() {
            for (;;) {
                const auto chunk = nextToTake.fetch_add(1, std::memory_order_relaxed);
                if (chunk >= chunkCount) return kNoChunk;
                if (claim(chunk)) return chunk;
            }
        }

        std::vector<Archive> archive(std::size_t chunk) const {
            const auto first = chunk * chunkSize;
            const auto end = std::min(itemCount, first + chunkSize);
            std::vector<Archive> archives;
            archives.reserve(end - first);
            for (auto item = first; item < end; ++item) archives.push_back(archiveOf(item));
            return archives;
        }

        void archiveTaken(std::size_t chunk) {
            chunks[chunk].archives = archive(chunk);
            chunks[chunk].phase.store(archived, std::memory_order_release);
        }

        void work() {
            while (!stopped.load(std::memory_order_relaxed)) {
                const auto chunk = takeNext();
                if (chunk == kNoChunk) return;
                archiveTaken(chunk);
            }
        }

        // The archives of `chunk` for the writer, without waiting for a worker.
        std::vector<Archive> archivesFor(std::size_t chunk) {
            if (claim(chunk)) return archive(chunk);
            for (;;) {
                if (chunks[chunk].phase.load(std::memory_order_acquire) == archived) return std::move(chunks[chunk].archives);
                const auto meanwhile = takeNext();
                // Nothing left to help with: archiving it again costs less than waiting could.
                if (meanwhile == kNoChunk) return archive(chunk);
                archiveTaken(meanwhile);
            }
        }
    };

    std::shared_ptr<State> state_;
    std::size_t heldChunk_ = kNoChunk;
    std::vector<Archive> held_;
};

}  // namespace quorin
