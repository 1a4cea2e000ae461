#include "DuplicatesDetectionWorkflow/Sources/Results/GroupsSliceFetch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <tuple>

#include "DuplicatesDetectionWorkflow/Sources/Results/AnswersInRequestOrder.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/MainThreadReference.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/objectstore/KeyRangeSnapshotReader.h"
#include "platform/objectstore/ObjectCast.h"
#include "platform/objectstore/StoreError.h"

namespace quorin {

namespace {

// Slices decoded ahead of the one the main thread takes in: enough that neither side waits for the
// other when a thread of a loaded machine is kept from its core for a few milliseconds, few enough
// that what waits stays small (a slice of 250 groups holds about a thousand rows).
constexpr std::size_t kSlicesReadAhead = 8;
// The copies of a slice are most of the reading: the slices take turns over queues of copies'
// readers, each on a connection of its own, so that reading them keeps up with the main thread
// making their objects (one queue was the slowest stage of a fetch of a million copies).
constexpr std::size_t kCopiesReaders = 2;

using DecodedSlice = Result<objectstore::DecodedKeyRangePart>;

// The reader's side of a fetch. The groups of the slices are read one slice after another on the
// groups' queue, the copies of each on the copies' queues (two read at once, the copies being most of
// the work), all from the one snapshot of a KeyRangeSnapshotReader; it starts over from a
// key it is given with a new snapshot when the main thread moves on to a new generation (the store
// changed meanwhile). All but `closed` is used only on the groups' queue.
struct SliceReader {
    std::weak_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    std::int64_t lastKey = 0;
    std::size_t groupsPerSlice = 1;
    std::uint64_t generation = 0;
    std::int64_t cursor = 0;
    std::shared_ptr<objectstore::KeyRangeSnapshotReader> reader;
    // What every later request of the generation is answered with: its failure, or its last (empty) part.
    std::optional<DecodedSlice> settled;
    std::atomic<bool> closed{false};

    // The next slice's groups, with the reader to read their copies from (none once settled).
    std::pair<DecodedSlice, std::shared_ptr<objectstore::KeyRangeSnapshotReader>> readNext(std::uint64_t requestGeneration,
                                                                                          std::int64_t afterKey) {
        if (requestGeneration != generation) {
            generation = requestGeneration;
            cursor = afterKey;
            reader.reset();
            settled.reset();
        }
        if (settled) return {*settled, nullptr};
        DecodedSlice part = readOwners();
        auto readFrom = reader;
        // The read transaction ends with the last part (or a failure) once its copies are read: a
        // store cannot checkpoint past a snapshot that is still read.
        if (!part.ok() || part->lastKeyRead == part->afterKey) {
            reader.reset();
            settled = part;
        } else {
            cursor = part->lastKeyRead;
        }
        return {std::move(part), std::move(readFrom)};
    }

    DecodedSlice readOwners() {
        if (!reader) {
            auto store = coordinator.lock();
            if (!store) return objectstore::storeError(objectstore::StoreErrorCode::storeClosed, "the store is gone");
            auto opened = objectstore::KeyRangeSnapshotReader::open(*store, objectstore::entityName<QNEquivalence>(),
                                                                    QNEquivalence::kDuplicatesKey, kCopiesReaders);
            if (!opened) return opened.error();
            reader = std::move(*opened);
        }
        return reader->readOwners(cursor, lastKey, groupsPerSlice);
    }
};

// However the reader ends (the fetch ends, or its slices are read on the main thread from then
// on), it answers no more and lets go of its snapshot on its own queue: a store cannot checkpoint
// past a snapshot still read. The copies' queues let go of it once they are past what they hold.
void endReader(const std::shared_ptr<SliceReader>& reader, const std::shared_ptr<dispatch::SerialQueue>& readerQueue) {
    reader->closed = true;
    readerQueue->execute([reader] { reader->reader.reset(); });
}

struct GroupsSliceFetchState {
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::size_t groupsPerSlice = 1;
    GroupsSliceHandler onSlice;
    dispatch::Promise<std::size_t> promise;
    // Groups saved after the call have larger keys than any then (keys are never given again): the
    // read ends at the largest key the call saw.
    std::int64_t lastKey = 0;
    std::int64_t lastKeyRead = 0;
    std::size_t handedOver = 0;
    // The slices are decoded on the reader's queue and taken in here; once the reader fails they
    // are read here, a slice per turn of the main loop.
    bool readsHere = false;
    std::shared_ptr<dispatch::SerialQueue> readerQueue;  // the groups'
    std::array<std::shared_ptr<dispatch::SerialQueue>, kCopiesReaders> copiesQueues;
    std::shared_ptr<SliceReader> reader;
    std::uint64_t generation = 1;
    // Answers to be taken in, one a turn of the main loop, with their generation. The groups'
    // queue answers the requests in the order they are made, the slices' order, and the copies'
    // queues may hand them back out of it.
    AnswersInRequestOrder<std::pair<std::uint64_t, DecodedSlice>> arrived;
};

using State = std::shared_ptr<GroupsSliceFetchState>;

// The next slice as the context reads it.
Result<objectstore::ManagedObjectContext::StoredKeyRangePart> readSliceHere(const State& state) {
    // Each slice reads only its own rows, after the last key read: no turn reads every group's key.
    return state->context->fetchStoredInKeyRange(objectstore::entityName<QNEquivalence>(), state->lastKeyRead, state->lastKey,
                                                 state->groupsPerSlice, {QNEquivalence::kDuplicatesKey});
}

// Hands the slice over, or completes the fetch when the read came to the end; true when more is to be read.
bool handOver(const State& state, objectstore::ManagedObjectContext::StoredKeyRangePart part) {
    if (part.lastKeyRead == state->lastKeyRead) {
        state->promise.succeed(state->handedOver);
        return false;
    }
    state->lastKeyRead = part.lastKeyRead;
    GroupsSlice slice;
    slice.reserve(part.objects.size());
    for (auto& group : part.objects) slice.push_back(objectstore::objectAs<QNEquivalence>(std::move(group)));
    state->handedOver += slice.size();
    state->onSlice(std::move(slice));
    return !state->promise.isCompleted();  // the handler may have cancelled
}

void readNextSliceHere(const State& state) {
    if (state->promise.isCompleted()) return;  // cancelled
    auto part = readSliceHere(state);
    if (!part) {
        state->promise.fail(part.error());
        return;
    }
    if (handOver(state, std::move(*part))) dispatch::mainExecutor()->execute([state] { readNextSliceHere(state); });
}

void takeArrivedSlice(const State& state);

// Keeps kSlicesReadAhead slices requested from the reader or waiting here. Each request holds the
// state, and hands it back to the main thread with its answer: the state (and the context it
// holds) is let go of here, even when a queue drops the request.
void requestSlices(const State& state) {
    while (state->arrived.outstanding() < kSlicesReadAhead && !state->promise.isCompleted()) {
        const std::uint64_t request = state->arrived.request();
        const std::size_t copiesReader = request % kCopiesReaders;
        state->readerQueue->execute([reader = state->reader, copiesQueue = state->copiesQueues[copiesReader], copiesReader, request,
                                     generation = state->generation, afterKey = state->lastKeyRead, held = dispatch::MainThreadReference(state)]() mutable {
            std::optional<DecodedSlice> decoded;
            std::shared_ptr<objectstore::KeyRangeSnapshotReader> readFrom;
            if (!reader->closed) std::tie(decoded, readFrom) = reader->readNext(generation, afterKey);
            copiesQueue->execute([reader = std::move(reader), readFrom = std::move(readFrom), held = std::move(held), copiesReader, request,
                                  generation, decoded = std::move(decoded)]() mutable {
                if (decoded && decoded->ok() && readFrom && !reader->closed) {
                    if (auto copies = readFrom->readMembers(**decoded, copiesReader); !copies) decoded = DecodedSlice(copies.error());
                }
                readFrom.reset();
                dispatch::mainExecutor()->execute([held = std::move(held), request, generation, decoded = std::move(decoded)]() mutable {
                    const State& fetch = held.get();
                    if (!decoded || fetch->promise.isCompleted()) return;
                    // A slice a turn, as when every slice was read here: answers that come together
                    // wait for turns of their own.
                    if (fetch->arrived.arrive(request, {generation, std::move(*decoded)})) {
                        dispatch::mainExecutor()->execute([fetch] { takeArrivedSlice(fetch); });
                    }
                });
            });
        });
    }
}

void takeArrivedSlice(const State& state) {
    if (!state->arrived.nextArrived()) return;
    auto [generation, decoded] = state->arrived.takeNext();
    if (state->arrived.nextArrived()) dispatch::mainExecutor()->execute([state] { takeArrivedSlice(state); });
    if (state->promise.isCompleted() || state->readsHere) return;
    if (generation != state->generation) {
        requestSlices(state);  // in place of an answer from a snapshot let go of
        return;
    }
    std::optional<objectstore::ManagedObjectContext::StoredKeyRangePart> part;
    if (decoded.ok() && decoded->afterKey == state->lastKeyRead) part = state->context->takeInKeyRangePart(*decoded);
    if (!part) {
        // Read here as it always was: the store or the context changed since the snapshot, or
        // the reader could not read it.
        auto read = readSliceHere(state);
        if (!read) {
            state->promise.fail(read.error());
            return;
        }
        if (!decoded.ok()) {
            state->readsHere = true;
            endReader(state->reader, state->readerQueue);
        } else if (decoded->lastKeyRead != read->lastKeyRead ||
                   !state->context->persistentStoreCoordinator()->storeIsStill(decoded->storeVersion)) {
            ++state->generation;  // the reader starts again after this slice, from a new snapshot
        }
        part = std::move(*read);
    }
    if (!handOver(state, std::move(*part))) return;
    if (state->readsHere) {
        state->arrived.giveUpOutstanding();
        dispatch::mainExecutor()->execute([state] { readNextSliceHere(state); });
    } else {
        requestSlices(state);
    }
}

}  // namespace

dispatch::Future<std::size_t> fetchGroupsInSlices(std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                  std::size_t groupsPerSlice, GroupsSliceHandler onSlice) {
    auto state = std::make_shared<GroupsSliceFetchState>();
    state->context = std::move(context);
    state->groupsPerSlice = std::max<std::size_t>(groupsPerSlice, 1);
    state->onSlice = std::move(onSlice);
    auto future = state->promise.future();
    auto lastKey = state->context->largestStoredKey(objectstore::entityName<QNEquivalence>());
    if (!lastKey) {
        state->promise.fail(lastKey.error());
        return future;
    }
    state->lastKey = *lastKey;
    // The slices together load every group and copy: the identity map grows once, here, instead of
    // rehashing all it holds within one slice's turn of the main loop.
    auto reserved = state->context->reserveForStoredRowsOf(
        {objectstore::entityName<QNEquivalence>(), objectstore::entityName<QNDuplicate>()});
    if (!reserved) {
        state->promise.fail(reserved.error());
        return future;
    }
    // The rows are read and decoded on the reader's queue while the main thread makes the objects
    // of the slice before: the main thread waits for no read, and the reader for no turn of it.
    state->reader = std::make_shared<SliceReader>();
    state->reader->coordinator = state->context->persistentStoreCoordinator()->weak_from_this();
    state->reader->lastKey = state->lastKey;
    state->reader->groupsPerSlice = state->groupsPerSlice;
    state->readerQueue = dispatch::SerialQueue::create("quorin.results.groupsSliceReader", dispatch::QoS::userInitiated);
    for (auto& copiesQueue : state->copiesQueues) {
        copiesQueue = dispatch::SerialQueue::create("quorin.results.groupsSliceCopiesReader", dispatch::QoS::userInitiated);
    }
    // However the fetch ends: the last slice, a failure, a cancel.
    future.onComplete(dispatch::immediateExecutor(), [reader = state->reader, readerQueue = state->readerQueue](const Result<std::size_t>&) {
        endReader(reader, readerQueue);
    });
    requestSlices(state);
    return future;
}

}  // namespace quorin
