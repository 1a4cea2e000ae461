/*
 * Judges a whole store by one sample: it fetches a single group of either exact kind and compares
 * the byte length of the first digest found there with kDigestLength. Only lengths are compared,
 * not digest contents.
 */
#include "DuplicatesDetectionWorkflow/Sources/Results/StoredDigestsCheck.h"

#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

Result<bool> holdsExactDigestsOfThisBuild(objectstore::ManagedObjectContext& context) {
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::in(
        QNEquivalence::kPrivateEquivalenceKindKey,
        {objectstore::Value(EquivalenceKind(EquivalenceKind::exactHash).rawValue()),
         objectstore::Value(EquivalenceKind(EquivalenceKind::exactAudioHash).rawValue())});
    request.fetchLimit = 1;
    auto groups = context.fetch<QNEquivalence>(request);
    if (!groups.ok()) return groups.error();
    for (const auto& group : *groups) {
        for (const auto& duplicate : group->duplicates()) {
            const auto node = duplicate->node();
            const auto digest = node ? node->exactFileHashData() : std::nullopt;
            // The first digest found decides, and copies without a node or digest are passed over;
            // 20 stored bytes against 32 give false.
            if (digest) return digest->size() == QNExactHashingHelper::kDigestLength;
        }
    }
    // An empty fetch ends here too.
    return true;
}

}  // namespace quorin
