#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Differences/DifferencesDetection.h"
#include "FileServices/Sources/Differences/NodeDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/NodeSubstitutionIdentifierOwner.h"
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"

namespace quorin {

namespace {

NodeDifferencesInfoPtr nodeDifferencesInfo(QNDuplicate& duplicate) {
    return std::make_shared<NodeDifferencesInfo>(duplicate.identifier(), storedNodeFacts(duplicate), equivalenceKind(duplicate),
                                                 substitutionIdentifierOf(duplicate));
}

const DuplicateDifferences* storedDifferences(const QNDuplicate& duplicate) {
    return std::any_cast<DuplicateDifferences>(&duplicate.privateDifferences());
}

}  // namespace

EquivalenceDifferencesInfo differencesInfo(QNEquivalence& group) {
    if (const auto* info = std::any_cast<EquivalenceDifferencesInfo>(&group.privateDifferencesInfo())) return *info;
    resetDifferencesInfo(group);
    const auto* info = std::any_cast<EquivalenceDifferencesInfo>(&group.privateDifferencesInfo());
    return info ? *info : EquivalenceDifferencesInfo();
}

void setDifferencesInfo(QNEquivalence& group, EquivalenceDifferencesInfo info) { group.setPrivateDifferencesInfo(std::move(info)); }

void resetDifferencesInfo(QNEquivalence& group) {
    const auto duplicates = group.duplicates();
    std::vector<NodeDifferencesInfoPtr> infos;
    infos.reserve(duplicates.size());
    for (const auto& duplicate : duplicates) infos.push_back(nodeDifferencesInfo(*duplicate));
    group.setPrivateDifferencesInfo(detectDifferenceInNodeInfos(infos));
    for (std::size_t i = 0; i < duplicates.size(); ++i) setDifferences(*duplicates[i], infos[i]->differences);
}

DuplicateDifferences differences(QNDuplicate& duplicate) {
    if (const auto* stored = storedDifferences(duplicate)) return *stored;
    if (auto group = duplicate.equivalence()) resetDifferencesInfo(*group);
    if (const auto* stored = storedDifferences(duplicate)) return *stored;
    // Outside its group's copies: nothing to compare it with.
    return nodeDifferencesInfo(duplicate)->differences;
}

DuplicateDifferenceFlags differenceFlags(QNDuplicate& duplicate) {
    if (const auto* stored = storedDifferences(duplicate)) return stored->flags;
    return differences(duplicate).flags;
}

void setDifferences(QNDuplicate& duplicate, DuplicateDifferences differences) {
    duplicate.changeValuesForKeys({kDifferencesKey, kHardlinkedGroupIDKey},
                                  [&] { duplicate.setPrivateDifferences(std::move(differences)); });
}

std::optional<std::int64_t> hardlinkedGroupID(QNDuplicate& duplicate) { return differences(duplicate).hardlinkedGroupID(); }

std::optional<std::vector<std::optional<std::int64_t>>> hardlinkedGroupIDsBeforeDetection(QNEquivalence& group) {
    const auto duplicates = group.duplicates();
    const bool detected = std::any_of(duplicates.begin(), duplicates.end(), [](const auto& duplicate) { return storedDifferences(*duplicate); });
    if (detected) return std::nullopt;
    std::vector<HardLinkCandidate> candidates;
    candidates.reserve(duplicates.size());
    for (const auto& duplicate : duplicates) {
        candidates.push_back({duplicate->identifier(), storedNodeFacts(*duplicate)->fileResourceID(), substitutionIdentifierOf(*duplicate)});
    }
    std::vector<std::optional<std::int64_t>> ids;
    ids.reserve(duplicates.size());
    for (auto& membership : detectHardLinkGroups(candidates)) ids.push_back(membership.number);
    return ids;
}

}  // namespace quorin
