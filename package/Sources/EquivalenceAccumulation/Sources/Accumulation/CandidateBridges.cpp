/*
 * Answers the questions common to all live members and groups using the accessors that concrete
 * classes supply. A member passes them on to its node and info, so both must be non-null. A
 * group's searches go through forEachDuplicate and keep the order in which it visits.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceKindMatchCriterion.h"

namespace quorin {

bool DuplicateCandidateBridge::isModelingIntoDuplicateAllowed(const ScanRules& scanRules, MatchingNodeClaimers claimer) const {
    return node()->claimers().isTop(claimer) && node()->isModelingIntoDuplicateAllowed() &&
           equivalenceInfo()->isModelingIntoDuplicateAllowed(scanRules);
}

std::optional<MatchCriterion> DuplicateCandidateBridge::matchCriterion() const {
    // The qualification is needed: inside the class, the method's own name hides the free
    // function.
    return quorin::matchCriterion(equivalenceInfo()->kind(), *node());
}

QNBaseNodePtr DuplicateCandidateBridge::buildStorableNode() const {
    return node()->buildStorableNode();
}

NodeLocationPtr DuplicateCandidateBridge::nodeLocation() const { return node()->locationPtr(); }
NodeAttributesPtr DuplicateCandidateBridge::nodeAttributes() const { return node()->attributesPtr(); }

DuplicateCandidateBridgePtr EquivalenceCandidateBridge::firstDuplicate() const {
    DuplicateCandidateBridgePtr first;
    // The visit cannot be stopped early, so later members are passed over. An empty group gives
    // null.
    forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) {
        if (!first) first = member;
    });
    return first;
}

std::vector<DuplicateCandidateBridgePtr> EquivalenceCandidateBridge::filterDuplicates(
    const std::function<bool(const DuplicateCandidateBridgePtr&)>& predicate) const {
    std::vector<DuplicateCandidateBridgePtr> kept;
    forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) {
        if (predicate(member)) kept.push_back(member);
    });
    return kept;
}

}  // namespace quorin
