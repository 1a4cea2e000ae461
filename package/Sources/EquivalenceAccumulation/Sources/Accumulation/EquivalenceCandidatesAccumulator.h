#pragma once
// The interface every accumulator adopts, and the face of the candidates provider that
// accumulators see.
//
// Threads. The provider calls every operation of an accumulator on its own serial queue, except
// `nodeByPath` and `merge`, which it also runs on that queue unless it is already on it. An
// accumulator therefore needs no locks for its tables. An accumulator that moves work to queues of
// its own must do that work inside the provider's finishing-ready group (enter before the
// dispatch, leave when the work is done), so that finishing waits for it; the group comes with
// the environment it is made in (EquivalenceCandidatesAccumulatorFactory.h).
//
// Finishing runs the accumulators one after the other, in the order of their kinds, each on the
// provider's queue with the group empty, so claims laid by earlier accumulators on nodes are
// visible to later ones.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "EquivalenceAccumulation/Sources/Accumulation/NodePathKey.h"
#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"

namespace quorin {

// finite: a scan, finished once; continuous: the monitor, never finished.
enum class EquivalenceCandidatesAccumulationMode { finite, continuous };

// Nodes by their full path (the node location's path bytes).
using NodeByPath = std::unordered_map<std::string, MatchingNodePtr>;
// Full paths of nodes, as the node locations spell them.
using NodePathSet = std::unordered_set<std::string>;

// What accumulators may ask of the provider.
class EquivalenceCandidatesAccumulatorDelegate : public EquivalenceCandidateDelegate {
public:
    // Asks for the node's digest of the given kind, or for its link target; the answer arrives
    // later as another info for the node, through the provider's add or update. The request is
    // counted in the finishing-ready group until the returned future completes.
    virtual dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind) = 0;
    virtual dispatch::Future<void> matchSymLink(const MatchingNodePtr& node) = 0;
    virtual void accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate,
                                             std::int64_t deltaNumberOfAccumulatedItems,
                                             const std::optional<FileUrl>& lastProcessedURL) = 0;
    virtual EquivalenceCandidatesAccumulationMode accumulationMode() const = 0;
};

// The face the provider holds.
class EquivalenceCandidatesAccumulatorBridge {
public:
    virtual ~EquivalenceCandidatesAccumulatorBridge() = default;

    virtual EquivalenceKind equivalenceKind() const = 0;
    // True: only finishes while no cancellation happened; false: also after keepLightActivities.
    virtual bool requiresHeavyActivities() const = 0;
    virtual NodeByPath nodeByPath() const = 0;
    virtual void update(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, bool addIfAbsent) = 0;
    virtual void add(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo) = 0;
    // Whether the accumulator files its members by their node's path key. The provider then makes
    // the key on the thread that gives the add, before it posts it, and hands it in with
    // addWithPathKey: hashing a path means putting it together from its folders, and the queue the
    // accumulators run on is the scan's one serial stage.
    virtual bool keysMembersByPath() const { return false; }
    // add, with `pathKey` the key of the node's location (NodePathKey(node->location())).
    virtual void addWithPathKey(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, const NodePathKey& pathKey) {
        (void)pathKey;
        add(node, equivalenceInfo);
    }
    // Appends the groups it publishes to the context, in its own order.
    virtual void finishAccumulation(EquivalenceCandidatesMatchingContext& context) = 0;
    // Told when its kind expects no more adds for a long while (a scan's sizes once the walk has
    // ended): it may keep what it holds in a smaller form until the next change or view, which
    // then pays for making it live again. Changes no group, publishes nothing; does nothing unless
    // overridden.
    virtual void settle() {}
    virtual void cancelAccumulation() = 0;
    // Takes over the groups of `other` (an accumulator of a finished provider), leaving out the
    // members whose node path is in `skipping`; answers the groups it changed or made.
    virtual std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesAccumulatorBridge& other,
                                                             const std::optional<NodePathSet>& skipping) = 0;
    virtual void removeNodes(const NodePathSet& paths) = 0;
};

using EquivalenceCandidatesAccumulatorBridgePtr = std::shared_ptr<EquivalenceCandidatesAccumulatorBridge>;

// The typed base: routes untyped infos to the typed operations of the accumulator's info class.
// Update, removal and merge do nothing unless an accumulator supports them (only the exact family
// does); cancellation does nothing unless overridden.
template <typename Info>
class EquivalenceCandidatesAccumulator : public EquivalenceCandidatesAccumulatorBridge {
public:
    explicit EquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    EquivalenceKind equivalenceKind() const override { return Info::staticKind; }

    virtual void add(const MatchingNodePtr& node, const std::shared_ptr<const Info>& equivalenceInfo) = 0;
    virtual void update(const MatchingNodePtr&, const std::shared_ptr<const Info>&, bool /*addIfAbsent*/) {}

    // An info of another class (which routing by kind never gives) is dropped.
    void add(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo) final {
        if (auto typed = std::dynamic_pointer_cast<const Info>(equivalenceInfo)) add(node, typed);
    }
    void update(const MatchingNodePtr& node, const EquivalenceInfoPtr& equivalenceInfo, bool addIfAbsent) final {
        if (auto typed = std::dynamic_pointer_cast<const Info>(equivalenceInfo)) update(node, typed, addIfAbsent);
    }

    void cancelAccumulation() override {}
    void removeNodes(const NodePathSet&) override {}
    std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesAccumulatorBridge&,
                                                     const std::optional<NodePathSet>&) override {
        return {};
    }

    const std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate>& delegate() const { return delegate_; }

protected:
    void reportAccumulationProgress(std::int64_t deltaNumberOfItemsToAccumulate, std::int64_t deltaNumberOfAccumulatedItems,
                                    const std::optional<FileUrl>& lastProcessedURL) const {
        if (auto delegate = delegate_.lock()) {
            delegate->accumulationProgressChanged(deltaNumberOfItemsToAccumulate, deltaNumberOfAccumulatedItems, lastProcessedURL);
        }
    }

private:
    const std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate_;
};

}  // namespace quorin
