#pragma once
// The faces of the candidates provider: what its users call (EquivalenceCandidatesProvider), what
// the monitor merges (EquivalenceCandidatesStorage, EquivalenceCandidatesAccumulatorsOwner), and
// what it asks of its delegate (EquivalenceCandidatesProviderDelegate).

#include <cstdint>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class EquivalenceCandidatesProvider {
public:
    virtual ~EquivalenceCandidatesProvider() = default;

    // Every node of every accumulator by its path; for a path in several accumulators, the node of
    // the first accumulator in kind order.
    virtual NodeByPath nodeByPath() const = 0;
    // Hands a node with one of its infos to the accumulator of the info's kind; returns at once.
    // The work counts in the provider's finishing-ready group and in `processingGroup`, when
    // given, until the accumulator has handled it. Dropped after a cancellation, and when no
    // accumulator serves the kind (then no group is entered).
    virtual void add(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo,
                     const std::optional<dispatch::DispatchGroup>& processingGroup = std::nullopt) = 0;
    // The same for a node seen again (the monitor): see the accumulators' update.
    virtual void update(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, bool addIfAbsent,
                        const std::optional<dispatch::DispatchGroup>& processingGroup = std::nullopt) = 0;
    virtual void removeNodes(const NodePathSet& paths) = 0;
    // Only the first cancellation counts.
    virtual void cancelAccumulation(CancellationMode mode) = 0;
    // Finite mode: once all nodes are handed over, finishes every accumulator that the
    // cancellation (if any) lets finish and yields the groups to hand on. Continuous mode: fails at
    // once with notSupportedInMode.
    virtual dispatch::Future<std::vector<EquivalenceCandidateBridgePtr>> finishAccumulationAndProvideEquivalences() = 0;
};

class EquivalenceCandidatesAccumulatorsOwner {
public:
    virtual ~EquivalenceCandidatesAccumulatorsOwner() = default;
    virtual const std::vector<EquivalenceCandidatesAccumulatorBridgePtr>& accumulators() const = 0;
};

class EquivalenceCandidatesStorage {
public:
    virtual ~EquivalenceCandidatesStorage() = default;
    // Takes over the groups of a finished storage, kind by kind, leaving out members whose node
    // path is in `skipping`; answers the groups changed or made. Nobody is told.
    virtual std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesStorage& storage,
                                                             const std::optional<NodePathSet>& skipping) = 0;
};

// The provider's delegate (the scan task, or the monitor). Calls arrive on the provider's queue,
// except that the requests may be answered on any thread.
class EquivalenceCandidatesProviderDelegate {
public:
    virtual ~EquivalenceCandidatesProviderDelegate() = default;

    // Compute the node's digest of `hashKind` (or read its link target) and hand the resulting info
    // to the provider's add or update BEFORE completing the returned future: the provider counts
    // the request in its finishing-ready group until the future completes, and the add enters the
    // group at once, so the group cannot empty while the answer is still on its way. A request
    // that yields no info completes the future all the same. Work that outlives the request (a
    // full digest the sampled prefilter starts later for an earlier node) must enter the
    // finishing-ready group before the request's future completes, and hand its info in before it
    // leaves the group.
    virtual dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind,
                                                 EquivalenceCandidatesProvider& provider) = 0;
    virtual dispatch::Future<void> matchSymLink(const MatchingNodePtr& node, EquivalenceCandidatesProvider& provider) = 0;

    // A group gained members: at its second member both members, later each new one; `size` is the
    // sum of their disk sizes, so the sizes of all found copies add up.
    virtual void didMatchDuplicates(std::int64_t size, const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                    const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) = 0;
    virtual void didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                                      const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) = 0;
    virtual void accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate,
                                             std::int64_t deltaNumberOfAccumulatedItems,
                                             const std::optional<FileUrl>& lastProcessedURL,
                                             EquivalenceCandidatesProvider& provider) = 0;
};

}  // namespace quorin
