/*
 * Reads single properties of a stored copy or group, taking the location and URL from the node
 * itself and the sizes, folder test and type from the copy's counting facts, with a fallback
 * wherever either is null.
 */
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"

namespace quorin {

ScanLocationPtr scanLocationOf(QNDuplicate& duplicate) {
    auto node = duplicate.node();
    return node ? node->scanLocation() : nullptr;
}

std::optional<FileUrl> urlOf(QNDuplicate& duplicate) {
    auto node = duplicate.node();
    return node ? node->url() : std::nullopt;
}

namespace {

std::int64_t diskSizeIn(const NodeCountingFacts* facts) { return facts ? facts->diskSize : 0; }

}  // namespace

std::int64_t sizeOf(QNDuplicate& duplicate) { return diskSizeIn(duplicate.countingFacts()); }

std::int64_t sizeOf(QNDuplicate& duplicate, const NodeFactsCheck& check) { return diskSizeIn(duplicate.countingFacts(check)); }

std::int64_t exactSizeOf(QNDuplicate& duplicate) {
    const auto* facts = duplicate.countingFacts();
    return facts ? facts->exactSize : 0;
}

bool isFolder(QNDuplicate& duplicate) {
    if (equivalenceKind(duplicate) != EquivalenceKind::directory) return false;
    const auto* facts = duplicate.countingFacts();
    // Missing facts answer false, so a copy that cannot be examined is not taken for a folder.
    return facts && !facts->hasBundle;
}

// The first member is consulted only when the group has no initial original. If the chosen member
// has no facts the answer is none; no other member is tried.
std::optional<NodeType> typeOf(QNEquivalence& group) {
    auto member = group.initialOriginalDuplicate();
    if (!member) {
        const auto members = group.duplicates();
        if (members.empty()) return std::nullopt;
        member = members.front();
    }
    const auto* facts = member->countingFacts();
    return facts ? std::optional<NodeType>(facts->type) : std::nullopt;
}

}  // namespace quorin
