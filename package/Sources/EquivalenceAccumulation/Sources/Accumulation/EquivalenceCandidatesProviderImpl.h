#pragma once
// EquivalenceCandidatesProviderImpl: the front of the matching engine. It routes each node and info
// by the info's kind to the one accumulator of that kind, on its serial queue; tells its delegate
// which groups gained or lost members; passes the accumulators' digest and link requests on to its
// delegate; and, in finite mode, finishes the accumulators in the order of its kinds and yields the
// groups to hand on.
//
// Group accounting. The finishing-ready group, given by the creator, counts all work in flight:
// every accepted add and update from acceptance until its accumulator has handled it, every digest
// and link request until the delegate's future completes, and the background work of fuzzy
// accumulators. Each enters the group once and leaves it exactly once, also when the work is
// dropped without running. A request answered with the same future as the request counted before
// it leaves at once: that one's entry holds the group until their one future completes.
// Finishing waits for the group to empty before each accumulator.
//
// Threads.
// - add, update, removeNodes and cancelAccumulation return at once from any thread; the routing
//   (the cancellation check and the table lookup) runs on the calling thread; the table is written
//   only during creation; the cancellation mode is atomic and the first mode wins.
// - The accumulators, and the group callbacks that reach the delegate, run on the queue.
// - nodeByPath and merge run on the queue too (inline when the caller is on it already); merge
//   reads the other storage's tables, which must not be accumulating any more.
// - Finishing holds no thread while it waits: each accumulator's finishing runs on the queue as a
//   continuation once the group has emptied, and the last one completes the future.
//
// Cost: each call is a table lookup and one dispatch, or, inside an AddBatch, a table lookup and
// an append; all grouping runs on one serial queue. An add to an accumulator that files members by
// path also hashes the node's path on the calling thread, so the queue does not.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulatorFactory.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProvider.h"
#include "EquivalenceAccumulation/Sources/Accumulation/GroupEntries.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/error/Error.h"

namespace quorin {

inline constexpr const char* kAccumulationErrorDomain = "EquivalenceAccumulation.AccumulationError";

enum class AccumulationError : std::int64_t {
    notSupportedInMode = 0,  // finishing a continuous accumulation
};

Error accumulationError(AccumulationError code);

class EquivalenceCandidatesProviderImpl final : public EquivalenceCandidatesProvider,
                                                public EquivalenceCandidatesStorage,
                                                public EquivalenceCandidatesAccumulatorsOwner,
                                                public EquivalenceCandidatesAccumulatorDelegate,
                                                public std::enable_shared_from_this<EquivalenceCandidatesProviderImpl> {
    struct Key {};

    // An accepted add on its way to its accumulator, with the hash of the node's path when the
    // accumulator files members by it (taken by the thread that gives the add). A walk gives adds
    // faster than the queue takes them: at its end nearly every file's add is waiting, and the
    // blocks they took stay free in the walk threads' heaps once the queue is done with them. So a
    // waiting add keeps the hash only, not a whole key (NodePathKey(node->location(), pathHash)).
    struct PendingAdd {
        PendingAdd(EquivalenceCandidatesAccumulatorBridgePtr accumulator, const MatchingNodePtr& node,
                   const EquivalenceInfoPtr& equivalenceInfo);

        EquivalenceCandidatesAccumulatorBridgePtr accumulator;
        MatchingNodePtr node;
        EquivalenceInfoPtr equivalenceInfo;
        std::size_t pathHash = 0;  // when accumulator->keysMembersByPath()
    };

public:
    // While it lives, collects the adds its provider is given on the constructing thread, and
    // hands them to the queue as one piece of work when it ends, in the order given: a walk adds
    // one info per file, and a dispatch per add cost more than the add. Each add still enters the
    // groups when it is given (and leaves them when the whole batch has been handled), so
    // finishing waits for it. An update, removal or cancellation given on the thread meanwhile
    // first hands on the adds collected so far, so the queue sees the calls in the order they
    // were made. Batches on one thread nest: the innermost collects, and only its provider's adds.
    class AddBatch {
    public:
        explicit AddBatch(std::shared_ptr<EquivalenceCandidatesProviderImpl> provider);
        ~AddBatch();
        AddBatch(const AddBatch&) = delete;
        AddBatch& operator=(const AddBatch&) = delete;

    private:
        friend class EquivalenceCandidatesProviderImpl;
        // The innermost batch of the calling thread when it collects for `provider`; null otherwise.
        static AddBatch* collectingFor(const EquivalenceCandidatesProviderImpl& provider);
        void handOn();

        const std::shared_ptr<EquivalenceCandidatesProviderImpl> provider_;
        AddBatch* const outer_;
        std::vector<PendingAdd> adds_;
        GroupEntries entries_;
    };

    // One accumulator per kind, in the given order (a kind given twice makes two; its infos go to
    // the later one; a kind `makeAccumulator` has none for is dropped). Without `internalQueue`
    // the provider makes its own serial queue.
    static std::shared_ptr<EquivalenceCandidatesProviderImpl> make(
        std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<dispatch::SerialQueue> internalQueue,
        std::weak_ptr<EquivalenceCandidatesProviderDelegate> delegate, EquivalenceCandidatesAccumulationMode accumulationMode,
        dispatch::DispatchGroup finishingReadyGroup, const std::vector<EquivalenceKind>& equivalenceKinds,
        const EquivalenceCandidatesAccumulatorMaker& makeAccumulator = makeEquivalenceCandidatesAccumulator);

    EquivalenceCandidatesProviderImpl(Key, std::shared_ptr<const ExtendedScanRules> scanRules,
                                      std::shared_ptr<dispatch::SerialQueue> internalQueue,
                                      std::weak_ptr<EquivalenceCandidatesProviderDelegate> delegate,
                                      EquivalenceCandidatesAccumulationMode accumulationMode,
                                      dispatch::DispatchGroup finishingReadyGroup);

    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }
    std::optional<CancellationMode> cancellationMode() const { return cancellation_.mode(); }
    const dispatch::DispatchGroup& finishingReadyGroup() const { return finishingReadyGroup_; }

    // --- EquivalenceCandidatesProvider
    NodeByPath nodeByPath() const override;
    void add(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo,
             const std::optional<dispatch::DispatchGroup>& processingGroup = std::nullopt) override;
    void update(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, bool addIfAbsent,
                const std::optional<dispatch::DispatchGroup>& processingGroup = std::nullopt) override;
    void removeNodes(const NodePathSet& paths) override;
    void cancelAccumulation(CancellationMode mode) override;
    dispatch::Future<std::vector<EquivalenceCandidateBridgePtr>> finishAccumulationAndProvideEquivalences() override;
    // Settles the accumulator of `kind` (EquivalenceCandidatesAccumulatorBridge::settle) on the
    // queue, after the adds given before, counted in the finishing-ready group; nothing without one.
    void settle(EquivalenceKind kind);

    // --- EquivalenceCandidatesStorage and EquivalenceCandidatesAccumulatorsOwner
    std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesStorage& storage,
                                                     const std::optional<NodePathSet>& skipping) override;
    const std::vector<EquivalenceCandidatesAccumulatorBridgePtr>& accumulators() const override { return accumulators_; }

    // --- EquivalenceCandidatesAccumulatorDelegate
    dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind) override;
    dispatch::Future<void> matchSymLink(const MatchingNodePtr& node) override;
    void accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate, std::int64_t deltaNumberOfAccumulatedItems,
                                     const std::optional<FileUrl>& lastProcessedURL) override;
    EquivalenceCandidatesAccumulationMode accumulationMode() const override { return accumulationMode_; }
    void equivalenceCandidateDidAddDuplicates(const EquivalenceCandidateBridgePtr& group,
                                              const std::vector<DuplicateCandidateBridgePtr>& added) override;
    void equivalenceCandidateDidRemoveDuplicates(const EquivalenceCandidateBridgePtr& group,
                                                 const std::vector<DuplicateCandidateBridgePtr>& removed) override;

private:
    // The accumulator of the kind, when the provider still accepts work for it; null otherwise.
    EquivalenceCandidatesAccumulatorBridgePtr acceptingAccumulator(const EquivalenceInfoPtr& equivalenceInfo) const;
    // Runs on the queue: hands the add to its accumulator, after counting it in the parent folder.
    static void handle(const PendingAdd& add, bool countsInParent);
    // A child's digest or link target also counts in its parent folder's digest.
    static void insertChildHashIntoParent(const MatchingNode& node, const EquivalenceInfo& equivalenceInfo);
    // Hands on the adds the calling thread's batch collected for this provider, if any.
    void handOnCollectedAdds() const;
    void reportMatchedDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                 const EquivalenceCandidateBridgePtr& group);
    // Asks the delegate, when it lives, with the request counted in the finishing-ready group
    // until its future completes; without a delegate, a completed future. `ask(delegate)` answers
    // the request's future (a callable of any type rather than a std::function: a request is made
    // on the queue for every file that shares its size).
    template <typename Ask>
    dispatch::Future<void> countedRequest(const Ask& ask);
    bool mayFinish(const EquivalenceCandidatesAccumulatorBridge& accumulator) const;
    // Finishes the accumulators from `index` on, each once the finishing-ready group is empty.
    void finishFrom(std::size_t index, std::shared_ptr<EquivalenceCandidatesMatchingContext> context,
                    dispatch::Promise<std::vector<EquivalenceCandidateBridgePtr>> finished);
    // Runs `work` on the queue, inline when the caller already holds it.
    void runOnQueue(const std::function<void()>& work) const;

    const std::shared_ptr<const ExtendedScanRules> scanRules_;
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    const std::weak_ptr<EquivalenceCandidatesProviderDelegate> delegate_;
    CancellationState cancellation_;
    const EquivalenceCandidatesAccumulationMode accumulationMode_;
    const dispatch::DispatchGroup finishingReadyGroup_;
    std::vector<EquivalenceCandidatesAccumulatorBridgePtr> accumulators_;
    std::unordered_map<EquivalenceKind, EquivalenceCandidatesAccumulatorBridgePtr> accumulatorsByEqivalenceKind_;
    // Folders are matched: children's keys count in their parents' digests.
    bool matchesDirectories_ = false;
    // The future of the last request counted in the finishing-ready group with a handler of its own.
    std::mutex lastCountedRequestMutex_;
    std::optional<dispatch::Future<void>> lastCountedRequest_;
};

}  // namespace quorin
