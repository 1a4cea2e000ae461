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
// Workers stay within a window ahead of the writer: at most `chunksAhead` chunks past the one it
// holds. A worker that meets the end of the window leaves, and the writer starts workers again as
// it moves on, so what waits here is a few chunks, made moments before they are taken, instead of
// the whole set (gigabytes for a million items, each page touched fresh and then freed by another
// thread). Nobody waits on the window: the writer only ever starts tasks, and a worker leaving
// looks once more whether the writer moved on meanwhile.
//
// Workers read only what this object hands them (the function and what it holds): they may finish
// after the writer is done. Destroying the object stops them before their next chunk.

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

    // Starts up to `workerCount` tasks on `workers` (none without workers), each archiving chunks
    // no more than `chunksAhead` (at least one) past the writer's.
    ArchivesAhead(std::size_t itemCount, ArchiveItem archiveItem, const dispatch::ExecutorPtr& workers, std::size_t workerCount,
                  std::size_t chunkSize, std::size_t chunksAhead)
        : state_(std::make_shared<State>(itemCount, std::move(archiveItem), chunkSize, chunksAhead, workerCount)), workers_(workers) {
        startWorkers();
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
            state_->moveWindowPast(chunk);
            startWorkers();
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
        State(std::size_t count, ArchiveItem archiveItem, std::size_t size, std::size_t ahead, std::size_t workers)
            : itemCount(count),
              archiveOf(std::move(archiveItem)),
              chunkSize(std::max<std::size_t>(1, size)),
              chunkCount((itemCount + chunkSize - 1) / chunkSize),
              chunksAhead(std::max<std::size_t>(1, ahead)),
              workerCount(workers),
              chunks(std::make_unique<Chunk[]>(chunkCount)) {}

        const std::size_t itemCount;
        const ArchiveItem archiveOf;
        const std::size_t chunkSize;
        const std::size_t chunkCount;
        const std::size_t chunksAhead;
        const std::size_t workerCount;
        const std::unique_ptr<Chunk[]> chunks;
        std::atomic<std::size_t> nextToTake{0};
        std::atomic<bool> stopped{false};
        // The first chunk past the one the writer holds. It and `running` are sequentially
        // consistent: a worker leaving and the writer moving on each write one and read the other,
        // so at least one of them sees that the window has work and nobody to do it.
        std::atomic<std::size_t> windowStart{0};
        std::atomic<std::size_t> running{0};

        std::size_t windowEnd() const { return std::min(chunkCount, windowStart.load() + chunksAhead); }
        std::size_t untakenInWindow() const {
            const auto end = windowEnd();
            const auto next = nextToTake.load();
            return next < end ? end - next : 0;
        }

        // The writer holds `chunk`: nobody needs the chunks before it any more, skipped ones included.
        void moveWindowPast(std::size_t chunk) {
            windowStart.store(chunk + 1);
            auto next = nextToTake.load();
            while (next <= chunk && !nextToTake.compare_exchange_weak(next, chunk + 1)) {
            }
        }

        bool claim(std::size_t chunk) {
            int expected = untaken;
            return chunks[chunk].phase.compare_exchange_strong(expected, taken, std::memory_order_acq_rel);
        }

        // The next chunk within the window nobody took, now taken; kNoChunk when none is left.
        std::size_t takeNext() {
            auto chunk = nextToTake.load();
            for (;;) {
                if (chunk >= windowEnd()) return kNoChunk;
                if (!nextToTake.compare_exchange_weak(chunk, chunk + 1)) continue;
                if (claim(chunk)) return chunk;
                ++chunk;
            }
        }

        // One more worker, unless as many as allowed are at work or as there are chunks in the
        // window nobody took: a task started for nothing still costs the pool a wake-up.
        bool join() {
            auto count = running.load();
            do {
                if (count >= std::min(workerCount, untakenInWindow())) return false;
            } while (!running.compare_exchange_weak(count, count + 1));
            return true;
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

        // Runs as one of the `running` workers.
        void work() {
            for (;;) {
                while (!stopped.load(std::memory_order_relaxed)) {
                    const auto chunk = takeNext();
                    if (chunk == kNoChunk) break;
                    archiveTaken(chunk);
                }
                running.fetch_sub(1);
                // The writer may have moved the window on while this worker still counted, and so
                // started nobody: look again rather than leave the window idle.
                if (stopped.load(std::memory_order_relaxed) || !join()) return;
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

    // Tops the workers up to their count while the window has chunks nobody took.
    void startWorkers() {
        if (!workers_) return;
        while (state_->join()) {
            workers_->execute([state = state_] { state->work(); });
        }
    }

    std::shared_ptr<State> state_;
    const dispatch::ExecutorPtr workers_;
    std::size_t heldChunk_ = kNoChunk;
    std::vector<Archive> held_;
};

}  // namespace quorin
