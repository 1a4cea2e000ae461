#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"

#include <mutex>
#include <string>
#include <string_view>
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

using WaitingNodePtr = std::shared_ptr<SampledDigestPrefilter::WaitingNode>;

// The hash of a node's entry: of its path, taken once per request from the request's node URL and
// outside the table's lock, and of the kind of digest. Every request looks its node up twice (its
// earlier entry, then its new one) and the table rehashes its keys as it grows: hashing the path
// each time cost more than the rest of the table's work.
std::size_t nodeHash(std::string_view path, HashKind kind) {
    return std::hash<std::string_view>()(path) * 31 + static_cast<std::size_t>(kind);
}

// A node's entry: the kind of digest and what the node's holder keeps of its request, which stays
// in place while the entry does; the paths are put together only when two entries' hashes meet.
struct NodeKey {
    const SampledDigestPrefilter::WaitingNode* node;
    HashKind kind;
    std::size_t hash;
};

// A path looked up without an entry of its own.
struct PathProbe {
    std::string_view path;
    HashKind kind;
    std::size_t hash;
};

struct NodeKeyHash {
    using is_transparent = void;
    std::size_t operator()(const NodeKey& key) const noexcept { return key.hash; }
    std::size_t operator()(const PathProbe& probe) const noexcept { return probe.hash; }
};

struct NodeKeyEqual {
    using is_transparent = void;
    bool operator()(const NodeKey& a, const NodeKey& b) const {
        return a.node == b.node || (a.hash == b.hash && a.kind == b.kind && a.node->path() == b.node->path());
    }
    bool operator()(const NodeKey& key, const PathProbe& probe) const {
        return key.hash == probe.hash && key.kind == probe.kind && key.node->path() == probe.path;
    }
    bool operator()(const PathProbe& probe, const NodeKey& key) const { return (*this)(key, probe); }
};

// The request of a caller that gives no record of its node, kept packed: the node URL, whose text
// copies share, beside the rest of the request.
class PackedWaitingNode final : public SampledDigestPrefilter::WaitingNode {
public:
    PackedWaitingNode(SampledDigestPrefilter::Request request, bool sampleIsWhole, ScanRootTable& roots)
        : nodeURL_(request.nodeURL), kind_(request.kind), waiting_(std::in_place, std::move(request), sampleIsWhole, roots) {}

    std::string path() const override { return nodeURL_.native(); }
    SampledDigestPrefilter::Request takeRequest() override {
        return std::move(*std::exchange(waiting_, std::nullopt)).restored(nodeURL_, kind_);
    }

private:
    FileUrl nodeURL_;
    HashKind kind_;
    std::optional<WaitingDigestRequest> waiting_;
};

struct Holder {
    WaitingNodePtr node;
    bool sampleIsWhole = false;
    // Until the holder's full digest starts; afterwards the holder only marks its sample as shared
    // (and keeps its path for its entry).
    bool waiting = true;
};

// A holder whose full digest is to start, taken under the table's lock; its request is put
// together after the lock is released, since that allocates.
struct TakenHolder {
    WaitingNodePtr node;
    bool sampleIsWhole = false;
};

// A holder's full digest, ready to start: its request as it was given, and its sample when that
// read every byte. Every holder of one entry has the entry's sample, which is `sample`.
struct StartingHolder {
    StartingHolder(const TakenHolder& taken, const SampledDigest& sample)
        : wholeSample(taken.sampleIsWhole ? std::optional<ExactFileHash>(ExactFileHash{sample.data, sample.size, sample.kind})
                                          : std::nullopt),
          request(taken.node->takeRequest()) {}

    std::optional<ExactFileHash> wholeSample;
    SampledDigestPrefilter::Request request;
};

TakenHolder taken(Holder& holder) {
    holder.waiting = false;
    return {holder.node, holder.sampleIsWhole};
}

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

    template <typename KeyOrProbe>
    void removeEntryLocked(const KeyOrProbe& key) {
        const auto found = sampleByNode.find(key);
        if (found == sampleByNode.end()) return;
        removeHolderLocked(found->second, found->first.node);
        sampleByNode.erase(found);
    }

    // The node's slot in sampleByNode, its sample still to be filled in, after dropping the node's
    // earlier entry, which no longer stands for it. One lookup for a node asked about the first time,
    // as nearly every node is.
    auto freshSlotLocked(const NodeKey& key) {
        auto [slot, fresh] = sampleByNode.try_emplace(key, nullptr);
        if (fresh) return slot;
        // The later request's key replaces the earlier one, whose holder goes with it.
        removeHolderLocked(slot->second, slot->first.node);
        sampleByNode.erase(slot);
        return sampleByNode.try_emplace(key, nullptr).first;
    }

    void removeHolderLocked(const SampleKey* sample, const WaitingNode* node) {
        const auto holders = holdersBySample.find(*sample);
        if (holders == holdersBySample.end()) return;
        std::erase_if(holders->second, [&](const Holder& holder) { return holder.node.get() == node; });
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
    std::unordered_map<NodeKey, const SampleKey*, NodeKeyHash, NodeKeyEqual> sampleByNode;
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

Result<std::optional<ExactFileHash>> SampledDigestPrefilter::digest(Request request, std::shared_ptr<WaitingNode> waiting) {
    const HashKind kind = request.kind;
    const std::size_t hash = nodeHash(request.nodeURL.native(), kind);
    auto sample = ExactHashCalculator::createSampledDigest(request.subject, request.audioContentSize, kind,
                                                           state_->admission, &state_->roots);
    if (!sample) {
        std::lock_guard lock(state_->mutex);
        // The node's earlier sample no longer stands for it.
        state_->removeEntryLocked(PathProbe{request.nodeURL.native(), kind, hash});
        return sample.error();
    }
    // What the table keeps is made before the lock is taken: every scan thread passes through this
    // lock, and allocating under it would queue them all behind the allocator's own locks.
    // The sample's bytes are copied, not moved: a holder whose sample read every byte takes its
    // full digest from them below.
    SampleKey sampleKey(sample->kind, sample->size, sample->data);
    // A request the caller keeps a record of is still at hand when its sample is shared; a packed
    // one is taken back from its holder then.
    const bool requestIsKept = waiting != nullptr;
    if (!requestIsKept) {
        waiting = std::make_shared<PackedWaitingNode>(std::move(request), sample->coversWholeContent, state_->scanRoots);
    }
    const NodeKey nodeKey{waiting.get(), kind, hash};
    Holder own{std::move(waiting), sample->coversWholeContent};
    std::vector<TakenHolder> earlierHolders;
    std::optional<TakenHolder> ownHolder;  // when the sample is shared
    {
        std::lock_guard lock(state_->mutex);
        const auto slot = state_->freshSlotLocked(nodeKey);
        try {
            const auto entry = state_->holdersBySample.try_emplace(std::move(sampleKey)).first;
            auto& holders = entry->second;
            for (auto& holder : holders) {
                if (holder.waiting) earlierHolders.push_back(taken(holder));
            }
            if (!holders.empty()) ownHolder = taken(own);
            holders.push_back(std::move(own));
            slot->second = &entry->first;
        } catch (...) {
            // The slot's key refers to the holder that was not kept.
            state_->sampleByNode.erase(slot);
            throw;
        }
        ++state_->statistics.sampledDigests;
        state_->statistics.sampledBytes += sample->sampledByteCount;
    }
    for (const auto& holder : earlierHolders) {
        PendingFullDigest pending(state_, StartingHolder(holder, *sample));
        state_->executor->execute([pending = std::move(pending)]() mutable { pending.run(); });
    }
    if (!ownHolder) return std::optional<ExactFileHash>();
    const auto wholeSample = sample->fullDigest();
    auto full = requestIsKept ? state_->fullDigest(request, wholeSample)
                              : state_->fullDigest(ownHolder->node->takeRequest(), wholeSample);
    if (!full) return full.error();
    return std::optional<ExactFileHash>(std::move(*full));
}

Result<std::uint64_t> SampledDigestPrefilter::startSampleReads(const ExactHashingSubject& subject, HashKind kind) {
    if (kind != HashKind::exact || !subject.url) return std::uint64_t{0};
    return startSampledExactFileReads(ExactHashCalculator::fileRequest(subject.url->path(), subject, &state_->roots));
}

void SampledDigestPrefilter::forget(const std::filesystem::path& nodePath) {
    // Looked up as a node URL of the path would be.
    const FileUrl url(nodePath);
    const std::string_view path = url.native();
    const PathProbe probes[] = {{path, HashKind::exact, nodeHash(path, HashKind::exact)},
                                {path, HashKind::exactAudioContent, nodeHash(path, HashKind::exactAudioContent)}};
    std::lock_guard lock(state_->mutex);
    for (const auto& probe : probes) state_->removeEntryLocked(probe);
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
