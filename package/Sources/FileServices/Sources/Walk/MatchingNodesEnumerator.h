#pragma once
// MatchingNodesEnumerator: the one entry through which folder trees are walked for matching. It
// sets up a fast folder walk on the caller's queue, adds the let-through paths of ignored folders
// as extra roots when asked to, hands every node to the caller's `processNode`, and either waits
// for the whole walk (extra roots included) or returns at once with the walk in hand.
//
// How the two callers use it:
//   scanning task:      recursively, let-through paths, bundles opened, waits; drops the walk.
//   duplicates monitor: its own choice of recursion, no let-through paths, bundles not opened,
//                       does not wait; keeps the walk to resume parked work after a pause.
//
// Lifetime: the queued operations keep the walk and the caller's functions alive; the function
// that adds extra roots reaches the walk only weakly, so the walk does not keep itself alive once
// the caller and the queue have let it go. An extra root naming a folder the walk already reached
// (itself, an ancestor, another extra root) gives nothing, so the walk always ends.
//
// Threads: `processNode` and `status` are called from the queue's operations, concurrently. With
// `shouldWaitUntilFinish` the calling thread blocks until the queue is empty: it must not be a
// thread those operations need.

#include <functional>
#include <memory>
#include <vector>

#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"

namespace quorin {

class MatchingNodesEnumerator {
public:
    MatchingNodesEnumerator() = delete;

    using ProcessNode = std::function<void(const MatchingNodePtr& node)>;

    static std::shared_ptr<FileSystemEnumerator> enumerate(
        const std::vector<EnumerationSpecification>& specifications, std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
        std::shared_ptr<FileSystemEnumerationOperationQueue> operationQueue, bool recursively, bool shouldEnumerateWhitelistedPaths,
        bool isBundleEnumerationAllowed, bool shouldWaitUntilFinish, FileSystemEnumerationStatusFunction status,
        ProcessNode processNode, FileSystemFastEnumeration::Options walkOptions = {});
};

}  // namespace quorin
