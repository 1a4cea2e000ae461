/*
 * Hands out index ranges through one atomic counter that the caller and its helpers advance. A
 * mutex-guarded count of joined helpers tells the caller when it may return.
 */
#include "ScanningService/Sources/Results/ConcurrentChunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quorin {

namespace {

// Held by shared_ptr because a queued helper may start after the caller has returned.
struct Shared {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    std::size_t chunkSize = 1;
    std::mutex mutex;
    std::condition_variable idle;
    bool closed = false;     // the caller has stopped waiting for helpers to join
    std::size_t taking = 0;  // helpers that joined and have not finished
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;

    void takeChunks() {
        // fetch_add gives each range to one thread: count 10 with chunk size 4 yields 0-4, 4-8 and
        // 8-10, and a begin of 12 stops.
        for (std::size_t begin = next.fetch_add(chunkSize); begin < count; begin = next.fetch_add(chunkSize)) {
            (*body)(begin, std::min(count, begin + chunkSize));
        }
    }
};

}  // namespace

void forEachChunk(const ConcurrentChunks& chunks, const std::function<void(std::size_t, std::size_t)>& body) {
    if (chunks.count == 0) return;
    auto shared = std::make_shared<Shared>();
    shared->count = chunks.count;
    shared->chunkSize = std::max<std::size_t>(1, chunks.chunkSize);
    shared->body = &body;
    const std::size_t chunkCount = (chunks.count + shared->chunkSize - 1) / shared->chunkSize;
    // The caller takes chunks itself, hence one helper fewer than chunks; count is not 0 here, so
    // the subtraction cannot wrap.
    const std::size_t helpers = chunks.executor ? std::min(chunks.helpers, chunkCount - 1) : 0;
    for (std::size_t i = 0; i < helpers; ++i) {
        chunks.executor->execute([shared] {
            {
                std::lock_guard lock(shared->mutex);
                // After closing, body may point to a destroyed function.
                if (shared->closed) return;
                ++shared->taking;
            }
            shared->takeChunks();
            std::lock_guard lock(shared->mutex);
            if (--shared->taking == 0) shared->idle.notify_all();
        });
    }
    shared->takeChunks();
    std::unique_lock lock(shared->mutex);
    // Set under the mutex helpers join with, so each helper is either counted in taking or sees
    // closed.
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->taking == 0; });
}

}  // namespace quorin
