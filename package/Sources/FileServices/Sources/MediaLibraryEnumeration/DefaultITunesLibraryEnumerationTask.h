#pragma once
// DefaultITunesLibraryEnumerationTask: turns one Music/iTunes library folder into one item node per
// track file. It takes one of two roads:
// - the application road, for the application's current library (its ITunesLibraryInfo says
//   isDefault) when the library has a readable export: the provider's agent for `scan` lists the
//   tracks (QNITunesApplicationAgent); its progress is forwarded as reports; each track becomes a
//   node located by the library's factory (a track outside the scan location gets none), typed by
//   its item kind (track, podcast, audiobook: audio; movie: video; book: document). A refused
//   agent fails the task with the provider's error; a task cancelled while the agent worked fails
//   with the cancellation error (no partial result). A library node without a URL fails with
//   invalidLibraryURL.
// - the library-file road otherwise, also for a current library without a readable export
//   (ITunesLibraryFiles.h), under a managed disk access to the library folder: no access, no
//   nodes; cancellation answers the nodes taken so far.
// The channel sends the progress reports in order, then DidDetectNumberOfNodes with the count of
// the result, then completes with the result; or fails. A task cancelled before start fails with
// the cancellation error and reads nothing.
//
// Threads: the roads run on the task's own queue ("com.tervex.itunes-library-enumeration-task
// .internal-queue"); agent progress comes from the agent's queue; cancellation from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/ConvertedITunesFileTrack.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryEnumeration.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskType.h"
#include "FileServices/Sources/Walk/FileSystemEnumeration.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin {

struct ITunesLibraryTaskOptions {
    Logger* logger = nullptr;  // null: the shared logger
    PlainWalkOptions walkOptions;
};

class DefaultITunesLibraryEnumerationTask final : public ITunesLibraryEnumerationTask,
                                                  public std::enable_shared_from_this<DefaultITunesLibraryEnumerationTask> {
public:
    using Producer = dispatch::Producer<ITunesLibraryEnumerationReport, ITunesLibraryEnumerationResult>;
    using Nodes = std::vector<std::shared_ptr<MatchingITunesItemNode>>;

    using Options = ITunesLibraryTaskOptions;

    // `queue`: the service's queue, kept with the request.
    static std::shared_ptr<DefaultITunesLibraryEnumerationTask> create(ITunesLibraryEnumerationRequest request,
                                                                       std::shared_ptr<ITunesApplicationAgentProvider> appAgentProvider,
                                                                       std::shared_ptr<dispatch::SerialQueue> queue, Options options = {});

    const Request& request() const override { return impl_.request(); }
    ResultContainer resultContainer() const override { return impl_.resultContainer().channel(); }
    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const override { return internalQueue_; }
    const dispatch::ReleasePool& releasePool() const override { return releasePool_; }
    std::string logAuthor() const override { return "ITunesLibraryEnumerationTask"; }
    Logger& logger() const override { return options_.logger ? *options_.logger : LoggingObject::logger(); }

    void start() override;
    void cancelUnstarted() override;

    // The library-file road, on the task's queue; fails only without a library URL.
    Result<Nodes> fetchNodesFromITunesLibraryFiles(const std::optional<FileUrl>& urlOfDB) const;

protected:
    CancellationState& cancellation() override { return cancellation_; }
    const CancellationState& cancellation() const override { return cancellation_; }

private:
    class FetchingTracksDelegate;

    DefaultITunesLibraryEnumerationTask(ITunesLibraryEnumerationRequest request,
                                        std::shared_ptr<ITunesApplicationAgentProvider> appAgentProvider,
                                        std::shared_ptr<dispatch::SerialQueue> queue, Options options);

    dispatch::Future<Nodes> fetchNodesFromITunesApplication();
    Result<Nodes> nodesOfTracks(const std::vector<ConvertedITunesFileTrackPtr>& tracks) const;
    void finish(const Result<Nodes>& nodes) const;

    TaskImpl<ITunesLibraryEnumerationRequest, Producer> impl_;
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    dispatch::ReleasePool releasePool_;
    const std::shared_ptr<ITunesApplicationAgentProvider> appAgentProvider_;
    const Options options_;
    CancellationState cancellation_;
};

}  // namespace quorin
