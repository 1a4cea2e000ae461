#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/WaitingDigestRequest.h"
#include "platform/allocator/MappedArena.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {
namespace {

// A sample's key carries its hash, in the room beside the kind. The table keeps no hash of its own:
// walking a bucket, it hashed each next entry again, reading that entry's sample bytes from another
// block, and compared samples byte by byte; with hundreds of thousands of entries each such read
// missed the processor's caches while every digest thread waited for the table's lock.
// A key refers to its sample's bytes: those of a digest while it is looked up, a copy in the table's
// memory (see Table) once it is an entry's, made only then.
struct SampleKey {
    SampleKey(HashKind kind, std::int64_t size, std::span<const std::uint8_t> data)
        : kind(kind),
          hash(static_cast<std::uint32_t>(exactFileHashValue(data, size, kind))),
          length(static_cast<std::uint32_t>(data.size())),
          size(size),
          bytes(data.data()) {}

    std::span<const std::uint8_t> data() const { return {bytes, length}; }

    // Gives an entry's key bytes of its own. The bytes are equal, so the entry's place stays right.
    void keepBytesIn(std::pmr::memory_resource& memory) const {
        auto* copy = static_cast<std::uint8_t*>(memory.allocate(length, 1));
        std::copy(bytes, bytes + length, copy);
        bytes = copy;
    }

    HashKind kind;
    std::uint32_t hash;
    std::uint32_t length;
    std::int64_t size;
    mutable const std::uint8_t* bytes;

    friend bool operator==(const SampleKey& a, const SampleKey& b) {
        return a.hash == b.hash && a.kind == b.kind && a.size == b.size && std::ranges::equal(a.data(), b.data());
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
// Two entries of one path have equal hashes only when their kinds are equal too (the kind is added
// to a multiple of the path's hash), so an entry keeps no kind: equal hashes and equal paths are
// an equal entry.
std::size_t nodeHash(std::string_view path, HashKind kind) {
    return std::hash<std::string_view>()(path) * 31 + static_cast<std::size_t>(kind);
}

// A node's entry: what the node's holder keeps of its request, which stays in place while the entry
// does, and the hash of its path and kind; the paths are put together only when two hashes meet.
struct NodeKey {
    const SampledDigestPrefilter::WaitingNode* node;
    std::size_t hash;
};

// A path looked up without an entry of its own, by the hash of its path and kind.
struct PathProbe {
    std::string_view path;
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
        return a.node == b.node || (a.hash == b.hash && a.node->path() == b.node->path());
    }
    bool operator()(const NodeKey& key, const PathProbe& probe) const {
        return key.hash == probe.hash && key.node->path() == probe.path;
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

// The holders of one sample, in the order they came: nearly every sample has one (no other file
// shares it), kept in place; the others of a shared sample are in a vector of the table's memory.
// A vector of every holder cost a block of its own per sample.
class SampleHolders {
public:
    SampleHolders() = default;
    SampleHolders(const SampleHolders&) = delete;
    SampleHolders& operator=(const SampleHolders&) = delete;
    ~SampleHolders() {
        if (!more_) return;
        auto allocator = more_->get_allocator();
        std::destroy_at(more_);
        allocator.deallocate_object(more_);
    }

    bool empty() const { return !first_.node; }

    template <typename Visit>
    void forEach(Visit&& visit) {
        if (!first_.node) return;
        visit(first_);
        if (more_) {
            for (auto& holder : *more_) visit(holder);
        }
    }

    void push_back(Holder holder, std::pmr::memory_resource& memory) {
        if (!first_.node) {
            first_ = std::move(holder);
            return;
        }
        if (!more_) more_ = std::pmr::polymorphic_allocator<>(&memory).new_object<std::pmr::vector<Holder>>();
        more_->push_back(std::move(holder));
    }

    void erase(const SampledDigestPrefilter::WaitingNode* node) {
        if (more_) std::erase_if(*more_, [&](const Holder& holder) { return holder.node.get() == node; });
        if (first_.node.get() != node) return;
        if (more_ && !more_->empty()) {
            first_ = std::move(more_->front());
            more_->erase(more_->begin());
        } else {
            first_ = Holder{};
        }
    }

private:
    Holder first_;  // none while its node is null
    std::pmr::vector<Holder>* more_ = nullptr;
};

TakenHolder taken(Holder& holder) {
    holder.waiting = false;
    return {holder.node, holder.sampleIsWhole};
}

// A table's share of the entries: its nodes' entries by node, or its samples' holders by sample.
// Each share has its own lock, so the scan's digest threads, which arrive at random shares, seldom
// wait for one another, and a share's map grows (and rehashes) a share of the entries at a time.
struct NodeShard {
    explicit NodeShard(std::pmr::memory_resource* memory) : sampleByNode(memory) {}

    std::mutex mutex;
    // The node's sample is the key of its holders' entry (in the sample's share), which stays in
    // place while the node has an entry here: a copy would cost a second allocation per node.
    std::pmr::unordered_map<NodeKey, const SampleKey*, NodeKeyHash, NodeKeyEqual> sampleByNode;
};

struct SampleShard {
    explicit SampleShard(std::pmr::memory_resource* memory) : holdersBySample(memory) {}

    std::mutex mutex;
    std::pmr::unordered_map<SampleKey, SampleHolders, SampleKeyHash> holdersBySample;
};

constexpr std::size_t kShardCount = 16;

// The share of a hash: its high bits, which the maps' bucket choice (the hash modulo a prime) leaves
// as varied as the hash.
std::size_t shardOf(std::size_t hash) { return (hash * 0x9E3779B97F4A7C15ull) >> 60; }
static_assert(kShardCount == 16, "shardOf keeps four bits");

template <typename Shard, std::size_t... Index>
std::array<Shard, sizeof...(Index)> shardsIn(std::pmr::memory_resource* memory, std::index_sequence<Index...>) {
    return {{((void)Index, Shard(memory))...}};
}

// The table's entries and everything they keep (the sample's bytes, the holders, the waiting
// records), in memory of the table's own. A scan fills the table from every worker thread and
// releases it whole once no digest can be asked: freed to the C library, the blocks stayed in the
// workers' heaps, hundreds of megabytes that the building of the result, on other threads, could
// not reuse. The table's memory goes back to the system when the table ends instead.
//
// Lock order: a node's share, then a sample's share; never two shares of one kind at once.
struct Table {
    Table()
        : nodeShards(shardsIn<NodeShard>(&memory, std::make_index_sequence<kShardCount>())),
          sampleShards(shardsIn<SampleShard>(&memory, std::make_index_sequence<kShardCount>())) {}

    NodeShard& nodeShardOf(std::size_t nodeHash) { return nodeShards[shardOf(nodeHash)]; }
    SampleShard& sampleShardOf(const SampleKey& key) { return sampleShards[shardOf(key.hash)]; }

    // Under the node's share's lock (a share is always locked before a sample's share).
    template <typename KeyOrProbe>
    void removeEntryLocked(NodeShard& shard, const KeyOrProbe& key) {
        const auto found = shard.sampleByNode.find(key);
        if (found == shard.sampleByNode.end()) return;
        removeHolder(found->second, found->first.node);
        shard.sampleByNode.erase(found);
    }

    // Under the node's share's lock: the node's slot in its share, its sample still to be filled in,
    // after dropping the node's earlier entry, which no longer stands for it. One lookup for a node
    // asked about the first time, as nearly every node is.
    auto freshSlotLocked(NodeShard& shard, const NodeKey& key) {
        auto [slot, fresh] = shard.sampleByNode.try_emplace(key, nullptr);
        if (fresh) return slot;
        // The later request's key replaces the earlier one, whose holder goes with it.
        removeHolder(slot->second, slot->first.node);
        shard.sampleByNode.erase(slot);
        return shard.sampleByNode.try_emplace(key, nullptr).first;
    }

    // Takes the sample's share's lock, under the node's share's.
    void removeHolder(const SampleKey* sample, const SampledDigestPrefilter::WaitingNode* node) {
        auto& shard = sampleShardOf(*sample);
        std::lock_guard lock(shard.mutex);
        const auto holders = shard.holdersBySample.find(*sample);
        if (holders == shard.holdersBySample.end()) return;
        holders->second.erase(node);
        if (holders->second.empty()) shard.holdersBySample.erase(holders);
    }

    // First, so that it outlives the entries it holds. Entries dropped while the table lives (a
    // node asked about again, forget()) leave their bytes unused until it ends.
    allocator::MappedArena memory;
    std::array<NodeShard, kShardCount> nodeShards;
    std::array<SampleShard, kShardCount> sampleShards;
};

}  // namespace

struct SampledDigestPrefilter::State {
    State(dispatch::ExecutorPtr executor, dispatch::DispatchGroup group, DiskAdmission& admission)
        : executor(std::move(executor)), group(std::move(group)), admission(admission) {}

    // The full digest of one holder, or its sample when that read every byte.
    Result<ExactFileHash> fullDigest(const Request& request, const std::optional<ExactFileHash>& wholeSample) {
        if (wholeSample) {
            reusedSamples.fetch_add(1, std::memory_order_relaxed);
            return *wholeSample;
        }
        auto full = ExactHashCalculator::createExactFileHash(request.subject, request.audioContentSize, request.kind,
                                                              admission, &roots);
        if (full) {
            fullDigests.fetch_add(1, std::memory_order_relaxed);
            fullBytes.fetch_add(full->size, std::memory_order_relaxed);
        }
        return full;
    }

    // The table requests go to: the one in place as the request began.
    std::shared_ptr<Table> currentTable() {
        std::lock_guard lock(tableMutex);
        return table;
    }

    const dispatch::ExecutorPtr executor;
    const dispatch::DispatchGroup group;
    DiskAdmission& admission;
    // The scan's roots stay open while its digests are taken: the prefilter lives for one scan.
    fileio::OpenedRoots roots;
    ScanRootTable scanRoots;

    // forgetAll() puts a new table in place; a request under way keeps the one it began with.
    std::mutex tableMutex;
    std::shared_ptr<Table> table = std::make_shared<Table>();

    std::atomic<std::int64_t> sampledDigests{0};
    std::atomic<std::int64_t> sampledBytes{0};
    std::atomic<std::int64_t> fullDigests{0};
    std::atomic<std::int64_t> fullBytes{0};
    std::atomic<std::int64_t> reusedSamples{0};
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
    if (!waiting) return digestWith(std::move(request), nullptr);
    class Given final : public WaitingNodeMaker {
    public:
        explicit Given(std::shared_ptr<WaitingNode> node) : node_(std::move(node)) {}
        std::shared_ptr<WaitingNode> make(std::pmr::memory_resource&) override { return std::move(node_); }

    private:
        std::shared_ptr<WaitingNode> node_;
    };
    Given given(std::move(waiting));
    return digestWith(std::move(request), &given);
}

Result<std::optional<ExactFileHash>> SampledDigestPrefilter::digestWith(Request request, WaitingNodeMaker* maker) {
    const HashKind kind = request.kind;
    const std::size_t hash = nodeHash(request.nodeURL.native(), kind);
    // Declared before anything made in its memory, so that it outlives them.
    const auto table = state_->currentTable();
    auto& nodeShard = table->nodeShardOf(hash);
    auto sample = ExactHashCalculator::createSampledDigest(request.subject, request.audioContentSize, kind,
                                                           state_->admission, &state_->roots);
    if (!sample) {
        std::lock_guard lock(nodeShard.mutex);
        // The node's earlier sample no longer stands for it.
        table->removeEntryLocked(nodeShard, PathProbe{request.nodeURL.native(), hash});
        return sample.error();
    }
    // What the table keeps is made before a lock is taken: every scan thread passes through these
    // locks (a new sample's bytes are copied under them, from the table's memory, which takes a
    // lock only to map a new chunk). The sample stays whole: a holder whose sample read every byte
    // takes its full digest from it below.
    const SampleKey sampleKey(sample->kind, sample->size, sample->data);
    auto& sampleShard = table->sampleShardOf(sampleKey);
    // A request the caller keeps a record of is still at hand when its sample is shared; a packed
    // one is taken back from its holder then.
    std::shared_ptr<WaitingNode> waiting = maker ? maker->make(table->memory) : nullptr;
    const bool requestIsKept = waiting != nullptr;
    if (!requestIsKept) {
        waiting = std::allocate_shared<PackedWaitingNode>(std::pmr::polymorphic_allocator<PackedWaitingNode>(&table->memory),
                                                          std::move(request), sample->coversWholeContent, state_->scanRoots);
    }
    const NodeKey nodeKey{waiting.get(), hash};
    Holder own{std::move(waiting), sample->coversWholeContent};
    std::vector<TakenHolder> earlierHolders;
    std::optional<TakenHolder> ownHolder;  // when the sample is shared
    {
        std::lock_guard nodeLock(nodeShard.mutex);
        const auto slot = table->freshSlotLocked(nodeShard, nodeKey);
        try {
            std::lock_guard sampleLock(sampleShard.mutex);
            const auto [entry, fresh] = sampleShard.holdersBySample.try_emplace(sampleKey);
            if (fresh) {
                try {
                    entry->first.keepBytesIn(table->memory);
                } catch (...) {
                    sampleShard.holdersBySample.erase(entry);
                    throw;
                }
            }
            auto& holders = entry->second;
            holders.forEach([&](Holder& holder) {
                if (holder.waiting) earlierHolders.push_back(taken(holder));
            });
            if (!holders.empty()) ownHolder = taken(own);
            holders.push_back(std::move(own), table->memory);
            slot->second = &entry->first;
        } catch (...) {
            // The slot's key refers to the holder that was not kept.
            nodeShard.sampleByNode.erase(slot);
            throw;
        }
    }
    state_->sampledDigests.fetch_add(1, std::memory_order_relaxed);
    state_->sampledBytes.fetch_add(sample->sampledByteCount, std::memory_order_relaxed);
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
    const PathProbe probes[] = {{path, nodeHash(path, HashKind::exact)},
                                {path, nodeHash(path, HashKind::exactAudioContent)}};
    const auto table = state_->currentTable();
    for (const auto& probe : probes) {
        auto& shard = table->nodeShardOf(probe.hash);
        std::lock_guard lock(shard.mutex);
        table->removeEntryLocked(shard, probe);
    }
}

namespace {

// Completes the promise when the last release holding it has ended, run or dropped.
struct ReleaseCompletion {
    dispatch::Promise<void> released;
    ~ReleaseCompletion() { released.succeed(); }
};

// A node share's entries and a sample share's holders, taken out of a table that is no longer in
// use, to be released on a thread of their own.
struct ShardRelease {
    explicit ShardRelease(std::shared_ptr<Table> table)
        : table(std::move(table)), sampleByNode(&this->table->memory), holdersBySample(&this->table->memory) {}

    // First, so that a release dropped without running also lets its entries, and the table, go
    // before it.
    std::shared_ptr<ReleaseCompletion> completion;
    std::shared_ptr<Table> table;
    decltype(NodeShard::sampleByNode) sampleByNode;
    decltype(SampleShard::holdersBySample) holdersBySample;

    void run() {
        // Whole, with their buckets, which are in the table's memory too.
        decltype(sampleByNode)(&table->memory).swap(sampleByNode);
        decltype(holdersBySample)(&table->memory).swap(holdersBySample);
        // The last release to end unmaps the table's memory, before the completion: whoever waits
        // for it expects the memory back.
        table.reset();
        completion.reset();
    }
};

}  // namespace

dispatch::Future<void> SampledDigestPrefilter::forgetAll() {
    auto fresh = std::make_shared<Table>();
    std::shared_ptr<Table> table;
    {
        std::lock_guard lock(state_->tableMutex);
        table = std::exchange(state_->table, std::move(fresh));
    }
    std::vector<ShardRelease> releases;
    releases.reserve(kShardCount);
    for (std::size_t i = 0; i < kShardCount; ++i) releases.emplace_back(table);
    {
        // A request that took the table before it was replaced may still be at work in it: its
        // entries stay until the table ends.
        std::array<std::unique_lock<std::mutex>, 2 * kShardCount> locks;
        for (std::size_t i = 0; i < kShardCount; ++i) locks[i] = std::unique_lock(table->nodeShards[i].mutex);
        for (std::size_t i = 0; i < kShardCount; ++i) locks[kShardCount + i] = std::unique_lock(table->sampleShards[i].mutex);
        for (std::size_t i = 0; i < kShardCount; ++i) {
            releases[i].sampleByNode.swap(table->nodeShards[i].sampleByNode);
            releases[i].holdersBySample.swap(table->sampleShards[i].holdersBySample);
        }
    }
    table.reset();
    // Released outside the locks (the waiting holders' handlers keep nodes alive), and share by
    // share on the executor's threads: a scan's table holds millions of entries, which one thread
    // took seconds to walk and destroy.
    auto completion = std::make_shared<ReleaseCompletion>();
    auto released = completion->released.future();
    for (auto& release : releases) {
        release.completion = completion;
        state_->executor->execute([release = std::move(release)]() mutable { release.run(); });
    }
    return released;
}

SampledDigestPrefilter::Statistics SampledDigestPrefilter::statistics() const {
    Statistics statistics;
    statistics.sampledDigests = state_->sampledDigests.load(std::memory_order_relaxed);
    statistics.sampledBytes = state_->sampledBytes.load(std::memory_order_relaxed);
    statistics.fullDigests = state_->fullDigests.load(std::memory_order_relaxed);
    statistics.fullBytes = state_->fullBytes.load(std::memory_order_relaxed);
    statistics.reusedSamples = state_->reusedSamples.load(std::memory_order_relaxed);
    return statistics;
}

}  // namespace quorin
