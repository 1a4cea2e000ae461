// Files the monitor knew that were deleted or moved away: their copies leave the store, and their
// groups go on with what is left or go too.

#include <algorithm>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"

namespace quorin {

namespace {

// Null entries and copies already marked deleted are left out, so a group can still list a copy
// that no longer counts here. An empty result means the group has nothing left to stand on.
DuplicatesMonitorStateStorage::Duplicates remainingCopies(const QNEquivalence& equivalence) {
    DuplicatesMonitorStateStorage::Duplicates left;
    for (const auto& duplicate : equivalence.duplicates()) {
        if (duplicate && !duplicate->isDeleted()) left.push_back(duplicate);
    }
    return left;
}

}  // namespace

std::optional<MatchCriterion> DuplicatesMonitorStateStorage::detachDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) {
    std::optional<MatchCriterion> criterion;
    // The group's key is read before the deletion, while the copy being detached can still be
    // among the members asked. That way even a group losing its last copy can yield a criterion,
    // which reconcileEquivalence needs to find its index entry.
    if (auto equivalence = duplicate->equivalence()) {
        const auto members = remainingCopies(*equivalence);
        if (!members.empty()) criterion = StoredDuplicateCandidateInfo(members.front()).matchCriterion();
    }
    std::optional<std::string> path;
    if (auto node = duplicate->node()) path = node->location().path();
    // On failure the path index keeps its entry, and the empty result makes detachDuplicates leave
    // the group out of the reconciling.
    if (auto deleted = context_->deleteObject(duplicate); !deleted) {
        logError(deleted.error());
        return std::nullopt;
    }
    // Another copy may have taken the path since (a file whose content changed).
    if (path) {
        if (auto indexed = duplicatesByPath_.find(*path); indexed != duplicatesByPath_.end() && indexed->second == duplicate) {
            duplicatesByPath_.erase(indexed);
        }
    }
    return criterion;
}

DuplicatesMonitorStateStorage::MatchCriterionIndex DuplicatesMonitorStateStorage::detachDuplicates(const std::vector<FileUrl>& urls) {
    requireOnPrivateQueue("detachDuplicates");
    MatchCriterionIndex affected;
    for (const auto& url : urls) {
        const auto indexed = duplicatesByPath_.find(url.path().string());
        if (indexed == duplicatesByPath_.end()) continue;
        auto duplicate = indexed->second;
        // Its file is meant to be gone, and it can still be put back.
        if (isCleaned(*duplicate)) continue;
        auto equivalence = duplicate->equivalence();
        auto criterion = detachDuplicate(duplicate);
        // Copies of one group share a criterion, so three vanished copies of it leave one entry
        // here and the group is reconciled once.
        if (criterion && equivalence) affected.insert_or_assign(*criterion, equivalence);
    }
    return affected;
}

void DuplicatesMonitorStateStorage::removeDuplicates(const std::vector<FileUrl>& urls) {
    requireOnPrivateQueue("removeDuplicates");
    const auto affected = detachDuplicates(urls);
    if (affected.empty()) return;
    perform(Execution::immediate, [this] { saveChanges(); });
    for (const auto& [criterion, equivalence] : affected) reconcileEquivalence(*equivalence, criterion);
    perform(Execution::immediate, [this] { saveChanges(); });
    refreshRecentDuplicates();
}

// Settles a group after losing copies. If each copy left is a recent finding, none serves as the
// original, so the one found first takes that role and its finding is deleted. With copies found
// at times 5 and 3, the second becomes the original and the first stays a finding. A group with no
// copies left is deleted.
void DuplicatesMonitorStateStorage::reconcileEquivalence(QNEquivalence& equivalence, const MatchCriterion& criterion) {
    requireOnPrivateQueue("reconcileEquivalence");
    if (equivalence.isDeleted()) return;
    resetIsActive(equivalence);
    const auto left = remainingCopies(equivalence);
    // all_of is true for an empty list, hence the separate emptiness test below.
    const bool allFound = std::all_of(left.begin(), left.end(), [](const auto& duplicate) { return duplicate->recentDuplicate() != nullptr; });
    if (allFound && !left.empty()) {
        auto findings = recentDuplicatesOf(left);
        // Equal dates: the copy stored first, as it was found first.
        std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) {
            const auto da = a->foundDate().value_or(objectstore::Date{});
            const auto db = b->foundDate().value_or(objectstore::Date{});
            if (da != db) return da < db;
            return a->duplicate()->identifier() < b->duplicate()->identifier();
        });
        if (!findings.empty()) {
            const auto oldest = findings.front();
            equivalence.setInitialOriginalDuplicateID(oldest->duplicate()->identifier());
            managedState_->removeRecentDuplicate(oldest);
            if (auto deleted = context_->deleteObject(oldest); !deleted) logError(deleted.error());
        }
    }
    if (left.empty()) {
        // The criterion may be indexed to a different group by now, so the entry goes only if it
        // points to this very object.
        if (auto indexed = equivalenceByCriterion_.find(criterion); indexed != equivalenceByCriterion_.end() && indexed->second.get() == &equivalence) {
            equivalenceByCriterion_.erase(indexed);
        }
        auto self = std::static_pointer_cast<QNEquivalence>(equivalence.shared_from_this());
        if (auto deleted = context_->deleteObject(self); !deleted) logError(deleted.error());
    }
}

}  // namespace quorin
