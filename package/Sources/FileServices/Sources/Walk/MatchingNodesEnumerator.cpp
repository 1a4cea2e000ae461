/*
 * Starts a folder walk with a wrapper around the caller's node callback. When a node's validation
 * report names paths to enumerate, the wrapper feeds them back into the same walk before it hands
 * the node on. Wrapper and walk need each other, so a shared holder, filled once the walk exists,
 * connects them.
 */
#include "FileServices/Sources/Walk/MatchingNodesEnumerator.h"

namespace quorin {

namespace {

// Reaches the walk from its own processNode without owning it.
struct WalkHolder {
    std::weak_ptr<FileSystemFastEnumeration> walk;
};

}  // namespace

std::shared_ptr<FileSystemEnumerator> MatchingNodesEnumerator::enumerate(
    const std::vector<EnumerationSpecification>& specifications, std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
    std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue, bool recursively, bool shouldEnumerateWhitelistedPaths,
    bool isBundleEnumerationAllowed, bool shouldWaitUntilFinish, FileSystemEnumerationStatusFunction status,
    ProcessNode processNode, FileSystemFastEnumeration::Options walkOptions) {
    const auto resolver = matchingNodesFactory->resolver();
    const bool addsExtraRoots = recursively && shouldEnumerateWhitelistedPaths;
    auto holder = std::make_shared<WalkHolder>();

    // `status` is copied here because the first enumerate call below moves it away, while extra
    // roots still need it.
    auto handleNode = [holder, resolver, addsExtraRoots, status, processNode = std::move(processNode)](
                          const MatchingNodePtr& node, const EnumerationFilterPredicate& filter) {
        if (addsExtraRoots) {
            for (const auto& path : node->validationReport().pathsToEnumerate) {
                const auto url = resolver->fileURLWithPath(path);
                if (!url) continue;
                const auto bookmarked = url->bookmarkedURL();
                if (!bookmarked) continue;
                auto walk = holder->walk.lock();
                // With the walk gone no further path can be added, so the loop ends; a path
                // without URL or bookmark is merely skipped.
                if (!walk) break;
                walk->enumerate({EnumerationSpecification{*bookmarked, node->location().scanLocation(), filter}}, true, status);
            }
        }
        processNode(node);
    };

    auto walk = FileSystemFastEnumeration::create(std::move(matchingNodesFactory), isBundleEnumerationAllowed, operationQueue,
                                                  std::move(handleNode), std::move(walkOptions));
    // Must come before enumerate starts operations, or an early node would find the holder empty
    // and lose its extra roots.
    holder->walk = walk;
    walk->enumerate(specifications, recursively, std::move(status));
    if (shouldWaitUntilFinish) operationQueue->waitUntilAllOperationsAreFinished();
    return walk;
}

}  // namespace quorin
