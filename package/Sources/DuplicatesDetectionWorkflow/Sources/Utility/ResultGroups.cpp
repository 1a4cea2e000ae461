#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"

#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

namespace quorin {

namespace {

ResultGroupFacts readGroupFacts(QNEquivalence& group) {
    ResultGroupFacts facts;
    facts.isSimilar = equivalenceKind(group).isSimilar();
    facts.nodeType = typeOf(group);
    if (auto original = group.originalDuplicate()) facts.originalIsFolder = isFolder(*original);
    for (auto& member : group.duplicates()) {
        if (!isRemainingCopy(*member)) continue;
        CountedCopy copy{nullptr, member->identifier(), sizeOf(*member), hardLinkIdentityOf(*member)};
        copy.duplicate = std::move(member);
        facts.remaining.push_back(std::move(copy));
    }
    for (const auto& configuration : group.availableSelectionConfigurations()) facts.strategies.insert(configuration->strategy());
    return facts;
}

}  // namespace

const std::shared_ptr<const ResultGroupFacts>& ResultGroups::factsAt(std::size_t position) const {
    auto& slot = facts_.at(position);
    if (!slot) slot = std::make_shared<const ResultGroupFacts>(readGroupFacts(*equivalences_[position]));
    return slot;
}

void ResultGroups::forgetFacts() {
    for (auto& slot : facts_) slot.reset();
}

}  // namespace quorin
