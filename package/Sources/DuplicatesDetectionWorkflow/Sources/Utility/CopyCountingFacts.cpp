#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"

#include <algorithm>
#include <iterator>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"

namespace quorin {

bool isRemainingCopy(QNDuplicate& duplicate) {
    if (duplicate.ignored()) return false;
    // A success note (a failed put back is one) took the file. The outcome alone, from the copy's
    // stored facts where it can: decoding every note (each note's bytes read by a query of its own)
    // was over a third of reading the groups of a store reopened after a clean.
    const auto outcome = cleaningNoteOutcome(duplicate);
    return outcome != CleaningNoteOutcome::cleaned && outcome != CleaningNoteOutcome::failedToRevert;
}

std::optional<archive::Bytes> hardLinkIdentityOf(QNDuplicate& duplicate) {
    const auto* facts = duplicate.countingFacts();
    return facts ? facts->hardLinkIdentity() : std::nullopt;
}

bool HardLinkTally::countsOnce(const std::optional<archive::Bytes>& identity) {
    if (!identity) return true;
    if (tree_.empty()) {
        if (std::find(listed_.begin(), listed_.end(), *identity) != listed_.end()) return false;
        if (listed_.size() < kListedIdentities) {
            if (listed_.empty()) listed_.reserve(kListedIdentities);
            listed_.push_back(*identity);
            return true;
        }
        tree_.insert(std::make_move_iterator(listed_.begin()), std::make_move_iterator(listed_.end()));
        listed_.clear();
    }
    return tree_.insert(*identity).second;
}

bool hasDetectedDifferences(const QNDuplicate& duplicate) {
    return std::any_cast<DuplicateDifferences>(&duplicate.privateDifferences()) != nullptr;
}

}  // namespace quorin
