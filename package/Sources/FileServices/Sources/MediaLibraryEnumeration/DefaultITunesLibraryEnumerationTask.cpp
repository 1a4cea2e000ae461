/*
 * Lists the items of a music library by asking the application's agent or by walking the library's
 * files, and completes one channel with the nodes. start picks the road, and both roads hand their
 * outcome to finish, which sends the closing reports. The callbacks of either road hold the task
 * by shared pointer, so it lives until they are done. Cancellation is polled through canContinue
 * at several points rather than interrupting work.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultITunesLibraryEnumerationTask.h"

#include <unistd.h>

#include <utility>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryFiles.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"
#include "SpecificTools/Sources/DiskAccess/ManagedAccessing.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

namespace {

// The kinds that map to audio share the return after the switch, which also catches a value
// outside the enum.
NodeType nodeTypeOfItem(ITunesItemType type) {
    switch (type) {
        case ITunesItemType::movie: return NodeType::video;
        case ITunesItemType::book: return NodeType::document;
        case ITunesItemType::track:
        case ITunesItemType::podcast:
        case ITunesItemType::audiobook: break;
    }
    return NodeType::audio;
}

}  // namespace

// Forwards the agent's progress to the task's channel; holds the task until the agent lets it go.
class DefaultITunesLibraryEnumerationTask::FetchingTracksDelegate final : public QNITunesApplicationAgentFetchingTracksDelegate {
public:
    explicit FetchingTracksDelegate(std::shared_ptr<const DefaultITunesLibraryEnumerationTask> task) : task_(std::move(task)) {}

    void agentDidCountTracks(QNITunesApplicationAgent&, std::int64_t count) override {
        post({ITunesLibraryEnumerationReport::DidDetectNumberOfTracks{count}});
    }
    void agentDidProcessTrackWithURL(QNITunesApplicationAgent&, const std::optional<FileUrl>& url) override {
        post({ITunesLibraryEnumerationReport::DidProcessTrack{url}});
    }
    void agentDidSkipProcessingTracks(QNITunesApplicationAgent&, std::int64_t count) override {
        post({ITunesLibraryEnumerationReport::DidSkipProcessingTracks{count}});
    }

private:
    // Each agent callback ends here, so the reports reach the channel in the order the agent makes
    // its calls.
    void post(ITunesLibraryEnumerationReport report) const { task_->impl_.resultContainer().update(std::move(report)); }

    const std::shared_ptr<const DefaultITunesLibraryEnumerationTask> task_;
};

std::shared_ptr<DefaultITunesLibraryEnumerationTask> DefaultITunesLibraryEnumerationTask::create(
    ITunesLibraryEnumerationRequest request, std::shared_ptr<ITunesApplicationAgentProvider> appAgentProvider,
    std::shared_ptr<dispatch::SerialQueue> queue, Options options) {
    // The constructor is private, which rules out make_shared. The task must be owned by a
    // shared_ptr from the beginning, because start calls shared_from_this.
    return std::shared_ptr<DefaultITunesLibraryEnumerationTask>(new DefaultITunesLibraryEnumerationTask(
        std::move(request), std::move(appAgentProvider), std::move(queue), std::move(options)));
}

DefaultITunesLibraryEnumerationTask::DefaultITunesLibraryEnumerationTask(ITunesLibraryEnumerationRequest request,
                                                                         std::shared_ptr<ITunesApplicationAgentProvider> appAgentProvider,
                                                                         std::shared_ptr<dispatch::SerialQueue> queue, Options options)
    : impl_(std::move(request), std::move(queue)),
      internalQueue_(TZBuildInternalDispatchQueue("itunes-library-enumeration-task")),
      appAgentProvider_(std::move(appAgentProvider)),
      options_(std::move(options)) {}

// Completes the channel of a task whose start is not going to run, so whoever waits on it still
// gets an end.
void DefaultITunesLibraryEnumerationTask::cancelUnstarted() { impl_.resultContainer().fail(dispatch::cancellationError()); }

void DefaultITunesLibraryEnumerationTask::start() {
    // The task may have been cancelled between its creation and this call; nothing of the library
    // has been looked at yet.
    if (!canContinue()) {
        impl_.resultContainer().fail(dispatch::cancellationError());
        return;
    }
    const auto& libraryNode = request().libraryNode();
    const auto info = libraryNode->mediaLibraryInfo();
    // Null when there is no info or it is of another kind, and the library then counts as not the
    // current one. The pointer aims into `info`, which therefore has to stay in scope while it is
    // used.
    const auto* iTunesInfo = dynamic_cast<const ITunesLibraryInfo*>(info.get());
    const bool isDefault = iTunesInfo && iTunesInfo->isDefault();
    const auto url = libraryNode->url();
    const auto libraryFile = url ? iTunesLibraryFile(url->path()) : std::nullopt;
    // The order of the tests matters: libraryFile is dereferenced only once it is known to be set,
    // and the permission check comes last, on a file already recognised as an export.
    const bool hasReadableExport =
        libraryFile && isITunesLibraryExport(libraryFile->path()) && ::access(libraryFile->path().c_str(), R_OK) == 0;

    auto self = shared_from_this();
    // A current library with a readable export goes to the application, and one whose export is
    // absent or unreadable goes to the files. Without a URL, a current library takes the first
    // road and another library the second, and both then fail with invalidLibraryURL.
    if (isDefault && (hasReadableExport || !url)) {
        fetchNodesFromITunesApplication().onComplete(internalQueue_, [self](const Result<Nodes>& nodes) { self->finish(nodes); });
        return;
    }
    // The walk is queued rather than run here, so start returns without waiting for the disk. The
    // captured self keeps the task alive until the walk has finished.
    internalQueue_->execute([self, libraryFile] { self->finish(self->fetchNodesFromITunesLibraryFiles(libraryFile)); });
}

// The common end of both roads, run on the task's queue. An empty list is a success: it reports a
// count of 0 and then completes with no nodes.
void DefaultITunesLibraryEnumerationTask::finish(const Result<Nodes>& nodes) const {
    const auto& producer = impl_.resultContainer();
    if (!nodes) {
        producer.fail(nodes.error());
        return;
    }
    // Has to precede succeed, which completes the channel. With 12 nodes a listener hears the
    // count 12, then the result.
    producer.update({ITunesLibraryEnumerationReport::DidDetectNumberOfNodes{static_cast<std::int64_t>(nodes->size())}});
    producer.succeed(ITunesLibraryEnumerationResult{*nodes});
}

dispatch::Future<DefaultITunesLibraryEnumerationTask::Nodes> DefaultITunesLibraryEnumerationTask::fetchNodesFromITunesApplication() {
    const auto url = request().libraryNode()->url();
    if (!url) {
        dispatch::Promise<Nodes> invalid;
        invalid.fail(makeError(MediaLibraryEnumerationError::invalidLibraryURL));
        return invalid.future();
    }
    std::shared_ptr<const DefaultITunesLibraryEnumerationTask> self = shared_from_this();
    // Holds the task weakly, so an agent that keeps this predicate does not keep the task alive
    // with it. Once the task is gone the answer is false, the same as for a cancelled one.
    const std::function<bool()> canContinue = [weak = weak_from_this()] {
        const auto task = weak.lock();
        return task && task->canContinue();
    };
    using Tracks = QNITunesApplicationAgent::Tracks;
    // A track outside the scan location is no item of this scan: its file is never looked at.
    QNITunesApplicationAgent::FileFilter insideScanLocation = [scanLocation = request().libraryNode()->location().scanLocation()](
                                                                   const FileUrl& file) {
        // Without a scan location the filter refuses each file, so no track gets through.
        return scanLocation && scanLocation->relativePathComponentsForURL(file).has_value();
    };
    auto tracks = useApplicationAgent(appAgentProvider_, *url, AppAgentAction::scan, canContinue, internalQueue_,
                                      [self, canContinue, insideScanLocation](const std::shared_ptr<QNITunesApplicationAgent>& agent) {
                                          // Turns the agent's callback into a future: the copy
                                          // captured by the callback settles the future returned
                                          // below.
                                          dispatch::Promise<Tracks> fetched;
                                          agent->fetchITunesTracks(
                                              std::make_shared<FetchingTracksDelegate>(self), canContinue,
                                              [fetched](Tracks tracks, std::optional<Error> error) {
                                                  // Tracks delivered beside an error are dropped.
                                                  if (error) {
                                                      fetched.fail(std::move(*error));
                                                  } else {
                                                      fetched.succeed(std::move(tracks));
                                                  }
                                              },
                                              insideScanLocation);
                                          return fetched.future();
                                      });
    return tracks.map(internalQueue_, [self](const Tracks& converted) -> Result<Nodes> {
        // The task may have been cancelled while the agent worked, and the agent can stop early
        // and still deliver a list. Checking here turns such a list into an error instead of
        // passing it off as the whole library.
        if (!self->canContinue()) return dispatch::cancellationError();
        return self->nodesOfTracks(converted);
    });
}

// Makes the nodes in track order, leaving out tracks that get no location or no node: of 5 tracks,
// one outside the scan location and one the factory declines, 3 nodes remain. The count that
// finish reports is therefore of nodes, not tracks.
Result<DefaultITunesLibraryEnumerationTask::Nodes> DefaultITunesLibraryEnumerationTask::nodesOfTracks(
    const std::vector<ConvertedITunesFileTrackPtr>& tracks) const {
    const auto& libraryNode = request().libraryNode();
    const auto factory = std::dynamic_pointer_cast<MatchingNodesFactory>(libraryNode->factory());
    Nodes nodes;
    // A factory of another kind cannot build item nodes; that gives an empty success, not an
    // error.
    if (!factory) return nodes;
    for (const auto& track : tracks) {
        // A track outside the scan location is no item of this scan.
        auto location = factory->location(track->url(), libraryNode->location().scanLocation());
        if (!location) continue;
        auto node = factory->buildITunesItemNode(track->uniqueIdentifier(), track->itemInfo(), std::move(location), libraryNode,
                                                 track->nodeAttributes());
        if (!node) continue;
        node->setType(nodeTypeOfItem(track->itemInfo()->type()));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

Result<DefaultITunesLibraryEnumerationTask::Nodes> DefaultITunesLibraryEnumerationTask::fetchNodesFromITunesLibraryFiles(
    const std::optional<FileUrl>& urlOfDB) const {
    const auto& libraryNode = request().libraryNode();
    const auto libraryURL = libraryNode->url();
    // The one error this method returns. Refused access, a factory of another kind or an
    // unreadable export each still end in a success.
    if (!libraryURL) return makeError(MediaLibraryEnumerationError::invalidLibraryURL);
    auto session = beginManagedAccessing(*libraryURL, "fetchNodesFromITunesLibraryFiles(urlOfDB:)");
    // Ends as an empty library: finish reports 0 nodes and succeeds.
    if (!session) return Nodes{};
    const auto factory = std::dynamic_pointer_cast<MatchingNodesFactory>(libraryNode->factory());
    Nodes nodes;
    if (factory) {
        // The predicate can hold a bare `this` because the walk ends before this method returns,
        // and start's closure owns the task meanwhile. The track table begins unset and is filled
        // only from an export that could be read.
        ITunesLibraryFilesWalk walk{libraryNode, factory, std::nullopt, [this] { return canContinue(); }, options_.walkOptions};
        if (urlOfDB && isITunesLibraryExport(urlOfDB->path())) {
            auto table = iTunesTrackTable(urlOfDB->path(), libraryURL->path());
            if (table) {
                walk.trackTable = std::move(*table);
            } else {
                // A failed read is logged and costs only the table: the walk below still lists the
                // media folder.
                logError(table.error(), std::string("Reading the library export"), urlOfDB->path());
            }
        }
        nodes = walkITunesMediaFolder(walk);
    }
    // Comes after the walk, which reads the folder under this access, and is reached with or
    // without a usable factory.
    session->endAccessing();
    return nodes;
}

}  // namespace quorin
