#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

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

void setDifferences(QNDuplicate& duplicate, DuplicateDifferences differences) {
    duplicate.changeValuesForKeys({kDifferencesKey, kHardlinkedGroupIDKey},
                                  [&] { duplicate.setPrivateDifferences(std::move(differences)); });
}

std::optional<std::int64_t> hardlinkedGroupID(QNDuplicate& duplicate) { return differences(duplicate).hardlinkedGroupID(); }

}  // namespace quorin
