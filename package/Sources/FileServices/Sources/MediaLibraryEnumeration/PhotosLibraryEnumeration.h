#pragma once
// A Photos library enumeration as the scanning service sees it: the request (the library package
// the walk found), the progress reports, the result (one item node per library item) and the task
// that turns the one into the other. The task's channel sends the reports in the order of the work
// and completes with the result or the failure (a library node without a URL is
// MediaLibraryEnumerationError::invalidLibraryURL).

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationTaskType.h"
#include "platform/dispatch/Channel.h"

namespace quorin {

class PhotosLibraryEnumerationRequest final : public MediaLibraryEnumerationRequest {
public:
    explicit PhotosLibraryEnumerationRequest(MatchingDirectoryNodePtr libraryNode) : libraryNode_(std::move(libraryNode)) {}
    const MatchingDirectoryNodePtr& libraryNode() const override { return libraryNode_; }

private:
    MatchingDirectoryNodePtr libraryNode_;
};

struct PhotosLibraryEnumerationReport {
    // The number of library items that will be read.
    struct DidDetectNumberOfItems {
        std::int64_t count = 0;
    };
    // One item read: the library URL with the item's name appended (none without a library URL).
    struct DidFetchItem {
        std::optional<FileUrl> url;
    };
    // The number of item nodes whose data will be fetched ahead of matching.
    struct DidDetectNumberOfNodes {
        std::int64_t count = 0;
    };
    // The node's data are ready for matching (or were skipped because of cancellation).
    struct DidPrefetchDataForNode {
        MatchingNodePtr node;
    };

    std::variant<DidDetectNumberOfItems, DidFetchItem, DidDetectNumberOfNodes, DidPrefetchDataForNode> value;
};

struct PhotosLibraryEnumerationResult {
    std::vector<std::shared_ptr<MatchingPhotosItemNode>> nodes;
};

class PhotosLibraryEnumerationTask
    : public TaskType<PhotosLibraryEnumerationRequest,
                      dispatch::Channel<PhotosLibraryEnumerationReport, PhotosLibraryEnumerationResult>>,
      public MediaLibraryEnumerationTaskType {};

}  // namespace quorin
