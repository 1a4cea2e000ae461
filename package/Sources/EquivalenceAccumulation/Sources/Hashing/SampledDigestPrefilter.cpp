#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashing.h"
#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestTable.h"
#include "EquivalenceAccumulation/Sources/Hashing/WaitingDigestRequest.h"
#include "platform/allocator/MappedArena.h"
#include "platform/dispatch/DispatchError.h"

namespace quorin {
namespace {

using Entry = SampledDigestEntry;
using WaitingNode = SampledDigestPrefilter::WaitingNode;

// The 32 bits of a hash the table keeps, spread so that their highest four choose the share and
// the rest place the entry in its share's index.
std::uint32_t spread(std::size_t hash) { return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32); }

constexpr std::size_t kShardCount = 16;
std::size_t shardOf(std::uint32_t spreadHash) { return spreadHash >> 28; }
static_assert(kShardCount == 16, "shardOf keeps four bits");

// The hash of a node's entry: of its path, taken once per request from the request's node URL and
// outside the table's lock, and of the kind of digest. Hashing the path at each lookup cost more
// than the rest of the table's work; an entry keeps the spread hash instead.
std::uint32_t nodeHash(std::string_view path, HashKind kind) {
    return spread(std::hash<std::string_view>()(path) * 31 + static_cast<std::size_t>(kind));
}

std::uint32_t nodeHashOf(const Entry& entry) { return entry.nodeHash(); }
std::uint32_t sampleHashOf(const Entry& entry) { return entry.sampleHash(); }

// The request of a caller that gives no record of its node, kept packed: the node URL, whose text
// copies share, beside the rest of the request.
class PackedWaitingNode final : public WaitingNode {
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

// A record the caller made and shares, kept in the table's memory as its own are.
class SharedWaitingNode final : public WaitingNode {
public:
    explicit SharedWaitingNode(std::shared_ptr<WaitingNode> node) : node_(std::move(node)) {}

    std::string path() const override { return node_->path(); }
    SampledDigestPrefilter::Request takeRequest() override { return node_->takeRequest(); }

private:
    std::shared_ptr<WaitingNode> node_;
};

// A holder whose full digest is to start, taken under its sample's share's lock. Its hold keeps the
// holder's record while its request is put together after the locks are released (that allocates),
// even when another thread drops the entry meanwhile.
class TakenHolder {
public:
    explicit TakenHolder(Entry& entry) : entry_(&entry), sampleIsWhole_(entry.sampleIsWhole()) { entry.take(); }
    TakenHolder(TakenHolder&& other) noexcept
        : entry_(std::exchange(other.entry_, nullptr)), sampleIsWhole_(other.sampleIsWhole_) {}
    TakenHolder(const TakenHolder&) = delete;
    TakenHolder& operator=(const TakenHolder&) = delete;
    TakenHolder& operator=(TakenHolder&&) = delete;
    ~TakenHolder() {
        if (entry_) entry_->release();
    }

    SampledDigestPrefilter::Request takeRequest() { return entry_->node().takeRequest(); }
    bool sampleIsWhole() const { return sampleIsWhole_; }

private:
    Entry* entry_;
    bool sampleIsWhole_;
};

// A holder's full digest, ready to start: its request as it was given, and its sample when that
// read every byte. Every holder of one entry has the entry's sample, which is `sample`.
struct StartingHolder {
    StartingHolder(TakenHolder& taken, const SampledDigest& sample)
        : wholeSample(taken.sampleIsWhole() ? std::optional<ExactFileHash>(ExactFileHash{sample.data, sample.size, sample.kind})
                                            : std::nullopt),
          request(taken.takeRequest()) {}

    std::optional<ExactFileHash> wholeSample;
    SampledDigestPrefilter::Request request;
};

// A table's share of the entries: its nodes' entries, each held by the index, or its samples' first
// holders. Each share has its own lock, so the scan's digest threads, which arrive at random shares,
// seldom wait for one another, and an index grows a share of the entries at a time.
struct NodeShard {
    explicit NodeShard(std::pmr::memory_resource* memory) : entries(memory, &nodeHashOf) {}

    std::mutex mutex;
    SampledDigestIndex entries;
};

struct SampleShard {
    explicit SampleShard(std::pmr::memory_resource* memory) : firstHolders(memory, &sampleHashOf) {}

    std::mutex mutex;
    // A sample's later holders are chained from its first. A holder waits only while it is its
    // sample's one holder: the second takes it, and every later one is taken as it comes.
    SampledDigestIndex firstHolders;
};

// Drops the holds of a node index's entries, with its slots.
void releaseEntries(SampledDigestIndex& entries) {
    entries.forEach([](Entry& entry) { entry.release(); });
    entries.clear();
}

template <typename Shard, std::size_t... Index>
std::array<Shard, sizeof...(Index)> shardsIn(std::pmr::memory_resource* memory, std::index_sequence<Index...>) {
    return {{((void)Index, Shard(memory))...}};
}

// The table's entries and everything they keep (the sample's bytes, the waiting records, the
// indexes), in memory of the table's own. A scan fills the table from every worker thread and
// releases it whole once no digest can be asked: freed to the C library, the blocks stayed in the
// workers' heaps, hundreds of megabytes that the building of the result, on other threads, could
// not reuse. The table's memory goes back to the system when the table ends instead.
//
// Lock order: a node's share, then a sample's share; never two shares of one kind at once.
struct Table {
    Table()
        : nodeShards(shardsIn<NodeShard>(&memory, std::make_index_sequence<kShardCount>())),
          sampleShards(shardsIn<SampleShard>(&memory, std::make_index_sequence<kShardCount>())) {}
    ~Table() {
        for (auto& shard : nodeShards) releaseEntries(shard.entries);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    NodeShard& nodeShardOf(std::uint32_t hash) { return nodeShards[shardOf(hash)]; }
    SampleShard& sampleShardOf(std::uint32_t hash) { return sampleShards[shardOf(hash)]; }

    // Under the node's share's lock (a share is always locked before a sample's share): drops the
    // entry of `hash` that `isNode`.
    template <typename IsNode>
    void removeEntryLocked(NodeShard& shard, std::uint32_t hash, IsNode&& isNode) {
        const auto slot = shard.entries.find(hash, isNode);
        if (slot == SampledDigestIndex::npos) return;
        auto& entry = shard.entries.at(slot);
        shard.entries.erase(slot);
        removeHolder(entry);
        entry.release();
    }

    // Takes the sample's share's lock, under the node's share's.
    void removeHolder(Entry& entry) {
        auto& shard = sampleShardOf(entry.sampleHash());
        std::lock_guard lock(shard.mutex);
        const auto sample = entry.sample();
        const auto slot = shard.firstHolders.find(sample.hash, [&](const Entry& first) { return first.sampleEquals(sample); });
        if (slot == SampledDigestIndex::npos) return;
        auto& first = shard.firstHolders.at(slot);
        if (&first == &entry) {
            if (auto* next = entry.nextHolder()) {
                shard.firstHolders.replace(slot, *next);
            } else {
                shard.firstHolders.erase(slot);
            }
            return;
        }
        for (auto* holder = &first; holder->nextHolder(); holder = holder->nextHolder()) {
            if (holder->nextHolder() == &entry) {
                holder->setNextHolder(entry.nextHolder());
                return;
            }
        }
    }

    // First, so that it outlives the entries it holds. Entries dropped while the table lives (a
    // node asked about again, forget()) leave their bytes unused until it ends. The indexes' slots
    // of more than a page are mapped alone: the arrays a growing index leaves behind, kept in the
    // chunks, took a third as much again as the entries.
    allocator::MappedArena memory{allocator::MappedArena::kDefaultChunkBytes, 4096};
    std::array<NodeShard, kShardCount> nodeShards;
    std::array<SampleShard, kShardCount> sampleShards;
};

// Whether an entry is the node of `path` and `kind`, whose hash is `hash`.
auto isNodeOf(std::uint32_t hash, HashKind kind, std::string_view path) {
    return [=](const Entry& entry) { return entry.nodeHash() == hash && entry.nodeKind() == kind && entry.node().path() == path; };
}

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
    // The folders of the scan's files, kept while its digests are taken: the prefilter lives for
    // one scan.
    fs::KeptFolders roots;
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
        std::size_t bytes() const override { return sizeof(SharedWaitingNode); }
        WaitingNode* makeAt(void* place) override { return new (place) SharedWaitingNode(std::move(node_)); }

    private:
        std::shared_ptr<WaitingNode> node_;
    };
    Given given(std::move(waiting));
    return digestWith(std::move(request), &given);
}

Result<std::optional<ExactFileHash>> SampledDigestPrefilter::digestWith(Request request, WaitingNodeMaker* maker) {
    const HashKind kind = request.kind;
    const std::uint32_t hash = nodeHash(request.nodeURL.native(), kind);
    // Declared before anything made in its memory, so that it outlives them.
    const auto table = state_->currentTable();
    auto& nodeShard = table->nodeShardOf(hash);
    auto sample = ExactHashCalculator::createSampledDigest(request.subject, request.audioContentSize, kind,
                                                           state_->admission, &state_->roots);
    if (!sample) {
        std::lock_guard lock(nodeShard.mutex);
        // The node's earlier sample no longer stands for it.
        table->removeEntryLocked(nodeShard, hash, isNodeOf(hash, kind, request.nodeURL.native()));
        return sample.error();
    }
    // The entry is made before a lock is taken: every scan thread passes through these locks. The
    // sample stays whole: a holder whose sample read every byte takes its full digest from it below.
    const Entry::Sample sampleKey{sample->data, sample->size, sample->kind,
                                  spread(exactFileHashValue(sample->data, sample->size, sample->kind))};
    auto& sampleShard = table->sampleShardOf(sampleKey.hash);
    const std::size_t nodeBytes = maker ? maker->bytes() : sizeof(PackedWaitingNode);
    auto* entry = Entry::makeIn(table->memory.allocate(Entry::blockBytes(sample->data.size(), nodeBytes), Entry::kNodeAlignment),
                                sampleKey, hash, kind, sample->coversWholeContent);
    // A request the caller keeps a record of is still at hand when its sample is shared; a packed
    // one is taken back from its holder then.
    const bool requestIsKept = maker != nullptr;
    entry->adoptNode(requestIsKept ? maker->makeAt(entry->nodePlace())
                                   : new (entry->nodePlace())
                                         PackedWaitingNode(std::move(request), sample->coversWholeContent, state_->scanRoots));
    std::optional<TakenHolder> earlierHolder;
    std::optional<TakenHolder> ownHolder;  // when the sample is shared
    {
        std::lock_guard nodeLock(nodeShard.mutex);
        try {
            // The node's earlier entry no longer stands for it; the later request's replaces it.
            table->removeEntryLocked(nodeShard, hash, [&, path = std::optional<std::string>()](const Entry& earlier) mutable {
                if (earlier.nodeHash() != hash || earlier.nodeKind() != kind) return false;
                if (!path) path = entry->node().path();
                return earlier.node().path() == *path;
            });
            nodeShard.entries.insert(*entry);
        } catch (...) {
            entry->release();
            throw;
        }
        try {
            std::lock_guard sampleLock(sampleShard.mutex);
            const auto slot = sampleShard.firstHolders.find(
                sampleKey.hash, [&](const Entry& first) { return first.sampleEquals(sampleKey); });
            if (slot == SampledDigestIndex::npos) {
                sampleShard.firstHolders.insert(*entry);
            } else {
                auto& first = sampleShard.firstHolders.at(slot);
                if (first.waiting()) earlierHolder.emplace(first);
                ownHolder.emplace(*entry);
                entry->setNextHolder(first.nextHolder());
                first.setNextHolder(entry);
            }
        } catch (...) {
            // Only a growing index throws, before the entry is anyone's holder.
            nodeShard.entries.erase(nodeShard.entries.slotOf(*entry));
            entry->release();
            throw;
        }
    }
    state_->sampledDigests.fetch_add(1, std::memory_order_relaxed);
    state_->sampledBytes.fetch_add(sample->sampledByteCount, std::memory_order_relaxed);
    if (earlierHolder) {
        PendingFullDigest pending(state_, StartingHolder(*earlierHolder, *sample));
        earlierHolder.reset();
        state_->executor->execute([pending = std::move(pending)]() mutable { pending.run(); });
    }
    if (!ownHolder) return std::optional<ExactFileHash>();
    const auto wholeSample = sample->fullDigest();
    auto full = requestIsKept ? state_->fullDigest(request, wholeSample) : state_->fullDigest(ownHolder->takeRequest(), wholeSample);
    ownHolder.reset();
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
    const auto table = state_->currentTable();
    for (const HashKind kind : {HashKind::exact, HashKind::exactAudioContent}) {
        const std::uint32_t hash = nodeHash(path, kind);
        auto& shard = table->nodeShardOf(hash);
        std::lock_guard lock(shard.mutex);
        table->removeEntryLocked(shard, hash, isNodeOf(hash, kind, path));
    }
}

namespace {

// Completes the promise when the last release holding it has ended, run or dropped.
struct ReleaseCompletion {
    dispatch::Promise<void> released;
    ~ReleaseCompletion() { released.succeed(); }
};

// A node share's entries and a sample share's first holders, taken out of a table that is no longer
// in use, to be released on a thread of their own.
struct ShardRelease {
    explicit ShardRelease(std::shared_ptr<Table> table)
        : table(std::move(table)), entries(&this->table->memory, &nodeHashOf), firstHolders(&this->table->memory, &sampleHashOf) {}
    ShardRelease(ShardRelease&&) noexcept = default;
    ShardRelease(const ShardRelease&) = delete;
    ShardRelease& operator=(const ShardRelease&) = delete;
    ShardRelease& operator=(ShardRelease&&) = delete;
    // A release dropped without running lets its entries, and then the table, go before its
    // completion, the first member.
    ~ShardRelease() { releaseEntries(entries); }

    std::shared_ptr<ReleaseCompletion> completion;
    std::shared_ptr<Table> table;
    SampledDigestIndex entries;
    SampledDigestIndex firstHolders;

    void run() {
        // With their slots, which are in the table's memory too.
        releaseEntries(entries);
        firstHolders.clear();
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
            releases[i].entries.swap(table->nodeShards[i].entries);
            releases[i].firstHolders.swap(table->sampleShards[i].firstHolders);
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
