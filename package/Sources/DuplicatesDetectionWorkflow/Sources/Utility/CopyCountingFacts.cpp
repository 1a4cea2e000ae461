#include "DuplicatesDetectionWorkflow/Sources/Utility/CopyCountingFacts.h"

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"

namespace quorin {

bool isRemainingCopy(QNDuplicate& duplicate) { return shouldExist(duplicate) && !duplicate.ignored(); }

std::optional<archive::Bytes> hardLinkIdentityOf(QNDuplicate& duplicate) {
    auto node = duplicate.node();
    if (!node || node->numberOfHardlinks() < 2) return std::nullopt;
    return node->fileResourceID();
}

bool hasDetectedDifferences(const QNDuplicate& duplicate) {
    return std::any_cast<DuplicateDifferences>(&duplicate.privateDifferences()) != nullptr;
}

}  // namespace quorin
