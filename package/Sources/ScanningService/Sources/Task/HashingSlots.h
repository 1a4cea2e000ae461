#pragma once
// HashingSlots: the scan's digest requests, started on the work executor with at most `width` of
// them there at once (queued or running); the others wait here, in order, as two nodes and a kind.
// A request in the executor holds a task, a promise and its callbacks, hundreds of bytes; when the
// walk finds colliding sizes faster than the disk reads them, tens of thousands of requests wait,
// and a waiting record costs 56 bytes instead.
//
// Each request is inside the processing group from submit() until its digest has run (or its task
// was dropped). Requests share their futures in batches of consecutive requests: a batch's future
// completes once every request of it has finished, so it never completes before the request it
// was returned for (it may complete later). A request whose task the executor dropped without
// running it (a queue going away) drops every waiting request with it, and their batches complete
// with the cancellation error; none is left waiting for a task that will not come.
//
// Threads: submit() from any thread; the digest runs on the executor's threads and never waits on
// other requests. A finished request starts the next waiting one as a new task of the executor, so
// other work on it keeps its turn.
//
// Read-ahead (optional): the waiting requests' files are started into the page cache ahead of
// their digests, in order, one request at a time on the read-ahead executor, at most `files`
// requests and about `bytes` bytes ahead; once the digests have taken half of either, the
// read-ahead fills the window again (a step per started digest would wake a thread per file). On a cold cache a digest's few admitted readers leave the
// disk one or two requests at once, while a disk (a virtual or solid-state one most of all) serves
// many small files several times faster when it has dozens in its queue; the digests then find their
// bytes cached. A read-ahead only starts reads: the digest still opens, checks and reads its file.
//
// A read-ahead that started nothing (its bytes were cached, most likely the whole tree is) passes
// over the next 1, 2, 4 ... up to kMostPassedOver requests: on a warm cache each read-ahead would
// cost an open and a cache look-up for nothing. One that starts reads ends the passing over.
//
// Cost: submit() is O(1) with one lock; a waiting request is one record in a deque. A read-ahead
// step is O(1) under the lock plus the caller's start().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"
#include "FileServices/Sources/Matching/MatchingNode.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class HashingSlots {
public:
    // Reads the digest of the kind of `matchNode`'s file and hands it on as `node`'s info; runs
    // once per started request.
    using Digest = std::function<void(const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind)>;

    static constexpr std::size_t kBatchSize = 256;
    static constexpr std::uint64_t kMostPassedOver = 64;

    struct ReadAhead {
        // Runs the read-ahead steps, one at a time; each step posts the next.
        dispatch::ExecutorPtr executor;
        // Starts reading what the digest of the request will read, without waiting for it: the
        // bytes it started (0 when they were cached already or the file could not be opened).
        std::function<std::uint64_t(const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind)> start;
        std::size_t files = 0;    // waiting requests read ahead at most; 0 reads none ahead
        std::uint64_t bytes = 0;  // no request is read ahead while those ahead hold this many bytes
    };

    // A width of 0 is taken as 1.
    HashingSlots(dispatch::ExecutorPtr executor, std::size_t width, dispatch::DispatchGroup processingGroup, Digest digest,
                 std::optional<ReadAhead> readAhead = std::nullopt);

    // Starts the request, or queues it while `width` requests are in the executor.
    dispatch::Future<void> submit(MatchingNodePtr node, MatchingNodePtr matchNode, HashKind kind);

    // Requests waiting for a slot (not yet handed to the executor).
    std::size_t waitingCount() const;
    // Of those, the ones whose read-ahead was started, and the bytes it started for them.
    std::size_t readAheadCount() const;
    std::uint64_t readAheadBytes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace quorin
