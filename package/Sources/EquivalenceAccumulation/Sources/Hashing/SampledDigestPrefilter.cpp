#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/WaitingDigestRequest.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {
namespace {

// A sample's key carries its hash, in the room beside the kind. The table keeps no hash of its own:
// walking a bucket, it hashed each next entry again, reading that entry's sample bytes from another
// block, and compared samples byte by byte; with hundreds of thousands of entries each such read
// missed the processor's caches while every digest thread waited for the table's lock.
struct SampleKey {
    SampleKey(HashKind kind, std::int64_t size, std::vector<std::uint8_t> data)
        : kind(kind),
          hash(static_cast<std::uint32_t>(exactFileHashValue(data, size, kind))),
          size(size),
          data(std::move(data)) {}

    HashKind kind;
    std::uint32_t hash;
    std::int64_t size;
    std::vector<std::uint8_t> data;

    friend bool operator==(const SampleKey& a, const SampleKey& b) {
        return a.hash == b.hash && a.kind == b.kind && a.size == b.size && a.data == b.data;
    }
};

struct SampleKeyHash {
    std::size_t operator()(const SampleKey& key) const noexcept { return key.hash; }
};

// A node's entry: the kind of digest and the node's URL, compared by the URL's path. The URL's
// text is shared with the request's, so an entry costs no copy of a path.
struct NodeKey {
    HashKind kind = HashKind::exact;
    FileUrl url;

    friend bool operator==(const NodeKey& a, const NodeKey& b) {
        return a.kind == b.kind && a.url.native() == b.url.native();
    }
};

// The table's key of a node: its entry's key with the hash of its path, taken once per request and
// outside the table's lock. Every request looks its node up twice (its earlier entry, then its new
// one) and the table rehashes its keys as it grows: hashing the path each time cost more than
// the rest of the table's work.
struct HashedNodeKey {
    explicit HashedNodeKey(NodeKey nodeKey)
        : key(std::move(nodeKey)),
          hash(std::hash<std::string>()(key.url.native()) * 31 + static_cast<std::size_t>(key.kind)) {}

    NodeKey key;
    std::size_t hash;

    friend bool operator==(const HashedNodeKey& a, const HashedNodeKey& b) { return a.hash == b.hash && a.key == b.key; }
};

struct HashedNodeKeyHash {
    std::size_t operator()(const HashedNodeKey& key) const noexcept { return key.hash; }
};

struct Holder {
    NodeKey key;
    // Until the holder's full digest starts; afterwards the holder only marks its sample as shared
    // and keeps nothing the handler holds alive.
    std::optional<WaitingDigestRequest> waiting;
};

// The waiting part of a holder, taken out of the table under its lock to start its full digest;
// the request is put together after the lock is released, since that allocates.
struct TakenHolder {
    NodeKey key;
    WaitingDigestRequest waiting;
};

// A holder's full digest, ready to start: its request as it was given, and its sample when that
// read every byte. Every holder of one entry has the entry's sample, which is `sample`.
struct StartingHolder {
    StartingHolder(TakenHolder taken, const SampledDigest& sample)
        : wholeSample(taken.waiting.sampleIsWhole() ? std::optional<ExactFileHash>(ExactFileHash{sample.data, sample.size, sample.kind})
                                                    : std::nullopt),
          request(std::move(taken.waiting).restored(taken.key.url, taken.key.kind)) {}

    std::optional<ExactFileHash> wholeSample;
    SampledDigestPrefilter::Request request;
};

TakenHolder taken(Holder& holder) { return {holder.key, std::move(*std::exchange(holder.waiting, std::nullopt))}; }

}  // namespace

struct SampledDigestPrefilter::State {
    State(dispatch::ExecutorPtr executor, dispatch::DispatchGroup group, DiskAdmission& admission)
        : executor(std::move(executor)), group(std::move(group)), admission(admission) {}

    // The full digest of one holder, or its sample when that read every byte.
    Result<ExactFileHash> fullDigest(const Request& request, const std::optional<ExactFileHash>& wholeSample) {
        if (wholeSample) {
            std::lock_guard lock(mutex);
            ++statistics.reusedSamples;
            return *wholeSample;
        }
        auto full = ExactHashCalculator::createExactFileHash(request.subject, request.audioContentSize, request.kind,
                                                              admission, &roots);
        if (full) {
            std::lock_guard lock(mutex);
            ++statistics.fullDigests;
            statistics.fullBytes += full->size;
        }
        return full;
    }

    void removeEntryLocked(const HashedNodeKey& key) {
        const auto found = sampleByNode.find(key);
        if (found == sampleByNode.end()) return;
        removeHolderLocked(found->second, key.key);
        sampleByNode.erase(found);
    }

    // The node's slot in sampleByNode, its sample still to be filled in, after dropping the node's
    // earlier entry, which no longer stands for it. One lookup for a node asked about the first time,
    // as nearly every node is.
    const SampleKey*& freshSlotLocked(HashedNodeKey key) {
        auto [slot, fresh] = sampleByNode.try_emplace(std::move(key), nullptr);
        if (fresh) return slot->second;
        // The later request's key replaces the earlier one, so the entry keeps the later URL.
        removeHolderLocked(slot->second, slot->first.key);
        sampleByNode.erase(slot);
        return sampleByNode.try_emplace(std::move(key), nullptr).first->second;
    }

    // Null when the node's sample was never filled in (an allocation failed in between).
    void removeHolderLocked(const SampleKey* sample, const NodeKey& key) {
        if (!sample) return;
        const auto holders = holdersBySample.find(*sample);
        if (holders == holdersBySample.end()) return;
        std::erase_if(holders->second, [&](const Holder& holder) { return holder.key == key; });
        if (holders->second.empty()) holdersBySample.erase(holders);
    }

    const dispatch::ExecutorPtr executor;
    const dispatch::DispatchGroup group;
    DiskAdmission& admission;
    // The scan's roots stay open while its digests are taken: the prefilter lives for one scan.
    fileio::OpenedRoots roots;
    ScanRootTable scanRoots;

    mutable std::mutex mutex;
    std::unordered_map<SampleKey, std::vector<Holder>, SampleKeyHash> holdersBySample;
    // The node's sample is the key of its holders' entry, which stays in place while the node has
    // an entry here: a copy would cost a second allocation of the sample per node.
    std::unordered_map<HashedNodeKey, const SampleKey*, HashedNodeKeyHash> sampleByNode;
    Statistics statistics;
};

namespace {

// The full digest of an earlier holder, owned by the task that computes it. It is inside the
// processing group from its making until it is destroyed, and its handler hears exactly once: the
// digest, or the cancellation error when the executor drops the task without running it.
class PendingFullDigest {
public:
    PendingFullDigest(std::shared_ptr<SampledDigestPrefilter::State> state, StartingHolder holder)
        : state_(std::move(state)), holder_(std::move(holder)) {
        state_->group.enter();
    }
    PendingFullDigest(PendingFullDigest&& other) noexcept
        : state_(std::move(other.state_)), holder_(std::move(other.holder_)) {}
    PendingFullDigest(const PendingFullDigest&) = delete;
    PendingFullDigest& operator=(const PendingFullDigest&) = delete;
    PendingFullDigest& operator=(PendingFullDigest&&) = delete;

    ~PendingFullDigest() {
        if (!state_) return;  // moved from
        deliver(dispatch::cancellationError());
        state_->group.leave();
    }

    void run() { deliver(state_->fullDigest(holder_.request, holder_.wholeSample)); }

private:
    void deliver(const Result<ExactFileHash>& result) {
        if (delivered_) return;
        delivered_ = true;
        if (holder_.request.onLaterFullDigest) holder_.request.onLaterFullDigest(result);
    }

    std::shared_ptr<SampledDigestPrefilter::State> state_;
    StartingHolder holder_;
    bool delivered_ = false;
};

}  // namespace

SampledDigestPrefilter::SampledDigestPrefilter(dispatch::ExecutorPtr executor, dispatch::DispatchGroup processingGroup,
                                               DiskAdmission& admission)
    : state_(std::make_shared<State>(std::move(executor), std::move(processingGroup), admission)) {}

SampledDigestPrefilter::~SampledDigestPrefilter() = default;

Result<std::optional<ExactFileHash>> SampledDigestPrefilter::digest(Request request) {
    HashedNodeKey nodeKey(NodeKey{request.kind, request.nodeURL});
    auto sample = ExactHashCalculator::createSampledDigest(request.subject, request.audioContentSize, request.kind,
                                                           state_->admission, &state_->roots);
    if (!sample) {
        std::lock_guard lock(state_->mutex);
        state_->removeEntryLocked(nodeKey);  // the node's earlier sample no longer stands for it
        return sample.error();
    }
    // What the table keeps is made before the lock is taken: every scan thread passes through this
    // lock, and allocating under it would queue them all behind the allocator's own locks.
    // The sample's bytes are copied, not moved: a holder whose sample read every byte takes its
    // full digest from them below.
    SampleKey sampleKey(sample->kind, sample->size, sample->data);
    Holder own{nodeKey.key, WaitingDigestRequest{std::move(request), sample->coversWholeContent, state_->scanRoots}};
    std::vector<TakenHolder> earlierHolders;
    std::optional<TakenHolder> ownRequest;  // taken back when the sample is shared
    {
        std::lock_guard lock(state_->mutex);
        const SampleKey*& nodeSample = state_->freshSlotLocked(std::move(nodeKey));
        ++state_->statistics.sampledDigests;
        state_->statistics.sampledBytes += sample->sampledByteCount;

        const auto entry = state_->holdersBySample.try_emplace(std::move(sampleKey)).first;
        auto& holders = entry->second;
        for (auto& holder : holders) {
            if (holder.waiting) earlierHolders.push_back(taken(holder));
        }
        if (!holders.empty()) ownRequest = taken(own);
        holders.push_back(std::move(own));
        nodeSample = &entry->first;
    }
    for (auto& holder : earlierHolders) {
        PendingFullDigest pending(state_, StartingHolder(std::move(holder), *sample));
        state_->executor->execute([pending = std::move(pending)]() mutable { pending.run(); });
    }
    if (!ownRequest) return std::optional<ExactFileHash>();
    const StartingHolder starting(std::move(*ownRequest), *sample);
    auto full = state_->fullDigest(starting.request, starting.wholeSample);
    if (!full) return full.error();
    return std::optional<ExactFileHash>(std::move(*full));
}

Result<std::uint64_t> SampledDigestPrefilter::startSampleReads(const ExactHashingSubject& subject, HashKind kind) {
    if (kind != HashKind::exact || !subject.url) return std::uint64_t{0};
    return startSampledExactFileReads(ExactHashCalculator::fileRequest(subject.url->path(), subject, &state_->roots));
}

void SampledDigestPrefilter::forget(const std::filesystem::path& nodePath) {
    const FileUrl url(nodePath);
    const HashedNodeKey keys[] = {HashedNodeKey(NodeKey{HashKind::exact, url}),
                                  HashedNodeKey(NodeKey{HashKind::exactAudioContent, url})};
    std::lock_guard lock(state_->mutex);
    for (const auto& key : keys) state_->removeEntryLocked(key);
}

void SampledDigestPrefilter::forgetAll() {
    decltype(state_->holdersBySample) holdersBySample;
    decltype(state_->sampleByNode) sampleByNode;
    {
        std::lock_guard lock(state_->mutex);
        holdersBySample.swap(state_->holdersBySample);
        sampleByNode.swap(state_->sampleByNode);
    }
    // Released here, outside the lock: the waiting holders' handlers keep nodes alive.
}

SampledDigestPrefilter::Statistics SampledDigestPrefilter::statistics() const {
    std::lock_guard lock(state_->mutex);
    return state_->statistics;
}

}  // namespace quorin
