#pragma once
// Work over the indices 0..<count, cut into chunks that the calling thread and a few helper tasks
// take in turn until none is left. The caller takes chunks too, so the work ends even when no
// helper ever starts (a busy or narrowed executor); it then waits only for helpers that are
// taking chunks, never for one still queued, which later finds nothing to do and touches nothing
// of the caller's. Each chunk runs exactly once; which thread runs it, and in what order, is
// open, so `body` must be safe to run for different chunks at once.

#include <cstddef>
#include <functional>

#include "platform/dispatch/Executor.h"

namespace quorin {

struct ConcurrentChunks {
    std::size_t count = 0;
    std::size_t chunkSize = 1;  // 0 is taken as 1
    std::size_t helpers = 0;    // tasks put on `executor`; none without an executor
    dispatch::ExecutorPtr executor;
};

// Calls body(begin, end) for every chunk [begin, end) and returns when all have run.
void forEachChunk(const ConcurrentChunks& chunks, const std::function<void(std::size_t begin, std::size_t end)>& body);

}  // namespace quorin
