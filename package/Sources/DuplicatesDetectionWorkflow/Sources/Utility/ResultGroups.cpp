#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"

#include <algorithm>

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
    auto members = group.duplicates();
    facts.remaining.reserve(members.size());
    for (auto& member : members) {
        if (!isRemainingCopy(*member)) continue;
        CountedCopy copy{nullptr, member->identifier(), sizeOf(*member), hardLinkIdentityOf(*member)};
        copy.duplicate = std::move(member);
        facts.remaining.push_back(std::move(copy));
    }
    for (const auto& configuration : group.availableSelectionConfigurations()) {
        const auto strategy = configuration->strategy();
        const auto place = std::lower_bound(facts.strategies.begin(), facts.strategies.end(), strategy);
        if (place == facts.strategies.end() || *place != strategy) facts.strategies.insert(place, strategy);
    }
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
