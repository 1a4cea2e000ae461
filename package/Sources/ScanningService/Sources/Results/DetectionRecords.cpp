#include "ScanningService/Sources/Results/DetectionRecords.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

HardlinkKey hardlinkKey(const ScanningServiceDuplicate& duplicate) {
    if (duplicate.node && duplicate.node->fileResourceID()) return *duplicate.node->fileResourceID();
    return duplicate.identifier;
}

Result<std::shared_ptr<QNEquivalence>> ScanningServiceDetectionResult::buildModelOfDetectionResult(
    objectstore::ManagedObjectContext& context, Archived archived) const {
    QNEquivalence::Duplicates copies;
    copies.reserve(equivalence.duplicates.size());
    for (const auto& duplicate : equivalence.duplicates) {
        const auto position = copies.size();
        auto copy = context.insertNewObject<QNDuplicate>();
        copy->setIdentifier(duplicate.identifier);
        // Only archived: the stored copy decodes a node of its own whenever it is read.
        auto node = std::const_pointer_cast<QNBaseNode>(duplicate.node);
        if (position < archived.nodes.size() && archived.nodes[position]) {
            copy->setNode(node, std::move(*archived.nodes[position]));
        } else if (auto stored = copy->setNode(node); !stored) {
            return stored.error();
        }
        setEquivalenceKind(*copy, duplicate.equivalenceKind);
        setDifferences(*copy, *duplicateDifferences.at(position));
        copies.push_back(std::move(copy));
    }
    auto group = context.insertNewObject<QNEquivalence>();
    group->setUniqueIdentifier(equivalence.duplicates.front().identifier);
    auto members = group->duplicates();
    members.insert(members.end(), copies.begin(), copies.end());
    group->setDuplicates(members);
    setEquivalenceKind(*group, equivalence.duplicates.front().equivalenceKind);
    setSelectedDifference(*group, EquivalenceDifference::path);
    const auto current = selectionConfigurations.setup(*group, std::move(archived.availableSelectionConfigurations),
                                                       std::move(archived.currentSelectionConfiguration));
    // The group starts where it is: its initial configuration is the object its current one is.
    group->setInitialSelectionConfiguration(current);
    if (current) group->setInitialOriginalDuplicateID(current->originalID());
    // The scan detected the group's differences already: reading them must not detect them again,
    // which would drop the marks the auto-selector left on the copies.
    setDifferencesInfo(*group, equivalenceDifferences);
    const auto original = group->originalDuplicate();
    const auto originalNode = original ? original->node() : nullptr;
    group->setLastResortName(originalNode ? std::string(originalNode->relativeName()) : "undefined");
    return group;
}

}  // namespace quorin
