#pragma once
// The faces through which the provider, the scan and the monitor handle candidate groups and their
// members without knowing their info types.
//
// - DuplicateCandidateInfo: what any member, live or stored, offers: its match criterion and its
//   stored form.
// - DuplicateCandidateBridge: a live member: its node, its info, its group (held weakly), and
//   whether it may become a stored duplicate under a claim.
// - EquivalenceCandidateInfo: what any group, live or stored, offers.
// - EquivalenceCandidateBridge: a live group: its claim and its members.
// - EquivalenceCandidateDelegate: told synchronously, on the thread that changes a group, which
//   members it gained or lost. Only the candidates provider adopts it.
//
// Groups and members hold no locks: each is changed by one accumulator at a time (on the provider's
// queue) and read by others after accumulation has finished or inside the delegate calls.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/MatchCriterion.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Preferences/ScanRules.h"
#include "FileServices/Sources/Matching/MatchingNode.h"

namespace quorin {

class EquivalenceCandidateBridge;
class DuplicateCandidateBridge;
using EquivalenceCandidateBridgePtr = std::shared_ptr<EquivalenceCandidateBridge>;
using DuplicateCandidateBridgePtr = std::shared_ptr<DuplicateCandidateBridge>;

class DuplicateCandidateInfo {
public:
    virtual ~DuplicateCandidateInfo() = default;
    virtual std::optional<MatchCriterion> matchCriterion() const = 0;
    virtual QNBaseNodePtr buildStorableNode() const = 0;
    // Where the member lies and what the file system said of it, without building its stored
    // form; null when not known (a stored copy whose node does not decode).
    virtual NodeLocationPtr nodeLocation() const = 0;
    virtual NodeAttributesPtr nodeAttributes() const = 0;
};

class DuplicateCandidateBridge : public DuplicateCandidateInfo {
public:
    virtual const MatchingNodePtr& node() const = 0;
    virtual EquivalenceInfoPtr equivalenceInfo() const = 0;
    // The member's group; null before it joins one and once the group is gone.
    virtual EquivalenceCandidateBridgePtr equivalenceCandidate() const = 0;
    virtual void setEquivalenceCandidate(const EquivalenceCandidateBridgePtr& group) = 0;

    // In this order, stopping at the first false: no claim on the node is stronger than
    // `claimer`; the node may be modelled; the info may be modelled under the scan rules.
    virtual bool isModelingIntoDuplicateAllowed(const ScanRules& scanRules, MatchingNodeClaimers claimer) const;

    // The criterion of the info's kind for the node.
    std::optional<MatchCriterion> matchCriterion() const override;
    QNBaseNodePtr buildStorableNode() const override;
    NodeLocationPtr nodeLocation() const override;
    NodeAttributesPtr nodeAttributes() const override;
};

class EquivalenceCandidateInfo {
public:
    virtual ~EquivalenceCandidateInfo() = default;
    virtual std::vector<std::shared_ptr<const DuplicateCandidateInfo>> duplicateInfos() const = 0;
    virtual std::size_t duplicatesCount() const = 0;
    virtual EquivalenceKind equivalenceKind() const = 0;
    // The first member's criterion; none for an empty group.
    virtual std::optional<MatchCriterion> matchCriterion() const = 0;
};

class EquivalenceCandidateBridge : public EquivalenceCandidateInfo,
                                   public std::enable_shared_from_this<EquivalenceCandidateBridge> {
public:
    bool hasMultipleDuplicates() const { return duplicatesCount() > 1; }
    virtual MatchingNodeClaimers claimer() const = 0;
    // The info of the member that opened the group.
    virtual EquivalenceInfoPtr equivalenceInfoBridge() const = 0;

    virtual void forEachDuplicate(const std::function<void(const DuplicateCandidateBridgePtr&)>& body) const = 0;
    DuplicateCandidateBridgePtr firstDuplicate() const;
    std::vector<DuplicateCandidateBridgePtr> filterDuplicates(
        const std::function<bool(const DuplicateCandidateBridgePtr&)>& predicate) const;

    template <typename F>
    auto mapDuplicates(F transform) const {
        std::vector<std::invoke_result_t<F&, const DuplicateCandidateBridgePtr&>> mapped;
        mapped.reserve(duplicatesCount());
        forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) { mapped.push_back(transform(member)); });
        return mapped;
    }
    // Like mapDuplicates, dropping results that hold nothing (an empty optional or pointer).
    template <typename F>
    auto compactMapDuplicates(F transform) const {
        using Produced = std::invoke_result_t<F&, const DuplicateCandidateBridgePtr&>;
        std::vector<std::decay_t<decltype(*std::declval<Produced&>())>> mapped;
        forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) {
            if (auto produced = transform(member)) mapped.push_back(std::move(*produced));
        });
        return mapped;
    }
};

class EquivalenceCandidateDelegate {
public:
    virtual ~EquivalenceCandidateDelegate() = default;
    virtual void equivalenceCandidateDidAddDuplicates(const EquivalenceCandidateBridgePtr& group,
                                                      const std::vector<DuplicateCandidateBridgePtr>& added) = 0;
    virtual void equivalenceCandidateDidRemoveDuplicates(const EquivalenceCandidateBridgePtr& group,
                                                         const std::vector<DuplicateCandidateBridgePtr>& removed) = 0;
};

// The collection point of one finishing run: each accumulator appends the groups it publishes.
struct EquivalenceCandidatesMatchingContext {
    std::vector<EquivalenceCandidateBridgePtr> equivalencesToModel;
};

}  // namespace quorin
