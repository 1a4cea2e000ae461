#pragma once
// A Music/iTunes library enumeration as the scanning service sees it: the request (the library
// folder the walk found), the progress reports, the result (one item node per track file) and the
// task that turns the one into the other. The task's channel sends the reports in the order of
// the work and completes with the result or the failure (a library node without a URL is
// MediaLibraryEnumerationError::invalidLibraryURL).

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "FileServices/Sources/Matching/MatchingITunesItemNode.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationTaskType.h"
#include "platform/dispatch/Channel.h"

namespace quorin {

class ITunesLibraryEnumerationRequest final : public MediaLibraryEnumerationRequest {
public:
    explicit ITunesLibraryEnumerationRequest(MatchingDirectoryNodePtr libraryNode) : libraryNode_(std::move(libraryNode)) {}
    const MatchingDirectoryNodePtr& libraryNode() const override { return libraryNode_; }

private:
    MatchingDirectoryNodePtr libraryNode_;
};

struct ITunesLibraryEnumerationReport {
    // The number of progress steps the application's road will report.
    struct DidDetectNumberOfTracks {
        std::int64_t count = 0;
    };
    // One step done; the track's file when it has one.
    struct DidProcessTrack {
        std::optional<FileUrl> url;
    };
    struct DidSkipProcessingTracks {
        std::int64_t count = 0;
    };
    // Sent once, just before the result.
    struct DidDetectNumberOfNodes {
        std::int64_t count = 0;
    };

    std::variant<DidDetectNumberOfTracks, DidProcessTrack, DidSkipProcessingTracks, DidDetectNumberOfNodes> value;
};

struct ITunesLibraryEnumerationResult {
    std::vector<std::shared_ptr<MatchingITunesItemNode>> nodes;
};

class ITunesLibraryEnumerationTask
    : public TaskType<ITunesLibraryEnumerationRequest,
                      dispatch::Channel<ITunesLibraryEnumerationReport, ITunesLibraryEnumerationResult>>,
      public MediaLibraryEnumerationTaskType {};

}  // namespace quorin
