/*
 * Lists a Photos library twice at once, through the application's agent and from its files, and
 * joins the two into item nodes whose image information is loaded ahead. start obtains the agent,
 * fetchNodesBasedOnPhotosApplication runs both listings and waits for them, and buildResult joins
 * them and starts one prefetch job per node. The file listing and the prefetch run on the work
 * executor, the joining on the task's own queue. Success, failure and cancellation all end in the
 * one channel.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultPhotosLibraryEnumerationTask.h"

#include <utility>

#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/FutureCombinators.h"

namespace quorin {

// Forwards the agent's progress to the task's channel; holds the task while the agent works.
class DefaultPhotosLibraryEnumerationTask::BuildingItemsDelegateProxy final : public QNPhotosApplicationAgentBuildingItemsDelegate {
public:
    explicit BuildingItemsDelegateProxy(std::shared_ptr<const DefaultPhotosLibraryEnumerationTask> task) : task_(std::move(task)) {}

    void agentDidCountItems(QNPhotosApplicationAgent&, std::int64_t count) override {
        task_->impl_.resultContainer().update({PhotosLibraryEnumerationReport::DidDetectNumberOfItems{count}});
    }
    void agentDidFetchItem(QNPhotosApplicationAgent&, const PhotosItemInfoPtr& item) override {
        // A null item sends no progress report, so there may be fewer of these reports than the
        // counted items.
        if (!item) return;
        // Takes the item's name if it has one, else its file name, else its identifier: an item
        // without a name and with an empty file name is reported under its identifier.
        if (item->name()) {
            task_->reportFetchedItem(*item->name());
        } else {
            task_->reportFetchedItem(item->filename().empty() ? item->identifier() : item->filename());
        }
    }
    // Lets the agent ask during its listing whether to go on, so a cancellation can take effect
    // before the list is complete.
    bool canContinueForAgent(QNPhotosApplicationAgent&) override { return task_->canContinue(); }

private:
    const std::shared_ptr<const DefaultPhotosLibraryEnumerationTask> task_;
};

std::shared_ptr<DefaultPhotosLibraryEnumerationTask> DefaultPhotosLibraryEnumerationTask::create(
    PhotosLibraryEnumerationRequest request, std::shared_ptr<PhotosApplicationAgentProvider> appAgentProvider,
    std::shared_ptr<dispatch::SerialQueue> queue, dispatch::ExecutorPtr workExecutor, Options options) {
    // The constructor is private, which rules out make_shared; shared ownership is needed because
    // start and itemFiles call shared_from_this.
    return std::shared_ptr<DefaultPhotosLibraryEnumerationTask>(new DefaultPhotosLibraryEnumerationTask(
        std::move(request), std::move(appAgentProvider), std::move(queue), std::move(workExecutor), std::move(options)));
}

DefaultPhotosLibraryEnumerationTask::DefaultPhotosLibraryEnumerationTask(PhotosLibraryEnumerationRequest request,
                                                                         std::shared_ptr<PhotosApplicationAgentProvider> appAgentProvider,
                                                                         std::shared_ptr<dispatch::SerialQueue> queue,
                                                                         dispatch::ExecutorPtr workExecutor, Options options)
    : impl_(std::move(request), std::move(queue)),
      internalQueue_(TZBuildInternalDispatchQueue("photos-library-enumeration-task")),
      workExecutor_(std::move(workExecutor)),
      appAgentProvider_(std::move(appAgentProvider)),
      options_(std::move(options)) {}

void DefaultPhotosLibraryEnumerationTask::cancelUnstarted() { impl_.resultContainer().fail(dispatch::cancellationError()); }

// Reports progress with a path made from the library's path and the name, not one looked up on
// disk. For a library at /P/Lib, the name "/a.jpg" gives /P/Lib//a.jpg, where joining them as
// paths would give /a.jpg. Without a library URL the report still goes out, with no URL in it.
void DefaultPhotosLibraryEnumerationTask::reportFetchedItem(const std::string& name) const {
    std::optional<FileUrl> url;
    // Appended as text: a name that starts with "/" must not replace the library's path.
    if (const auto library = request().libraryNode()->url()) url = FileUrl(std::filesystem::path(library->path().native() + "/" + name), false);
    impl_.resultContainer().update({PhotosLibraryEnumerationReport::DidFetchItem{std::move(url)}});
}

// Made anew for each use. Its predicate owns the task, so keeping the object as a member would tie
// the task to itself and it would not be freed.
PhotosItemFiles DefaultPhotosLibraryEnumerationTask::itemFiles() const {
    auto files = options_.files;
    // The task's logger only fills a gap: one set in the file options wins.
    if (!files.logger) files.logger = options_.logger;
    return PhotosItemFiles(request().libraryNode(), [self = shared_from_this()] { return self->canContinue(); }, files);
}

void DefaultPhotosLibraryEnumerationTask::start() {
    if (!canContinue()) {
        impl_.resultContainer().fail(dispatch::cancellationError());
        return;
    }
    const auto url = request().libraryNode()->url();
    // Checked before the agent is asked for, since useApplicationAgent needs the library's URL.
    if (!url) {
        impl_.resultContainer().fail(makeError(MediaLibraryEnumerationError::invalidLibraryURL));
        return;
    }
    auto self = shared_from_this();
    std::function<bool()> canContinue = [self] { return self->canContinue(); };
    // The closures own the task, so it outlives start until the result is in. complete passes on a
    // success or a failure alike, including an error from obtaining the agent.
    useApplicationAgent(appAgentProvider_, *url, AppAgentAction::scan, std::move(canContinue), internalQueue_,
                        [self](const std::shared_ptr<QNPhotosApplicationAgent>& agent) { return self->fetchNodesBasedOnPhotosApplication(agent); })
        .onComplete(internalQueue_, [self](const Result<PhotosLibraryEnumerationResult>& result) { self->impl_.resultContainer().complete(result); });
}

dispatch::Future<PhotosLibraryEnumerationResult> DefaultPhotosLibraryEnumerationTask::fetchNodesBasedOnPhotosApplication(
    const std::shared_ptr<QNPhotosApplicationAgent>& agent) {
    // Obtaining the agent may have taken time, so cancellation is checked again before either
    // listing starts.
    if (!canContinue()) return dispatch::makeFailedFuture<PhotosLibraryEnumerationResult>(dispatch::cancellationError());
    // Both listings are started before either is waited for, so they can overlap.
    auto infos = fetchItemInfos(agent);
    auto self = shared_from_this();
    auto items = dispatch::async(workExecutor_, [self]() { return self->itemFiles().fetchPhotosLibraryItemNodesBaseOnFileSystem(); });
    // The task ends only once both listings have: when the agent's fails first, the file listing
    // still runs and logs, and nothing of the task may be left running once its owner hears.
    dispatch::Promise<PhotosLibraryEnumerationResult> done;
    // Nesting the waits works whichever listing ends first, as a finished future still runs its
    // callback. If the agent fails after 1 second and the files take 5, the task fails after 5
    // with the agent's error; that error also wins when both fail.
    infos.onComplete(internalQueue_, [self, items, done](const Result<QNPhotosApplicationAgent::Infos>& listed) {
        items.onComplete(self->internalQueue_, [self, listed, done](const Result<PhotosItemFiles::Items>& found) {
            if (!listed.ok()) {
                done.fail(listed.error());
            } else if (!found.ok()) {
                done.fail(found.error());
            } else {
                // Called only when both lists are there. The outcome is passed on by whichever
                // thread finishes the build, without another hop through the queue.
                self->buildResult(*listed, *found).onComplete(dispatch::immediateExecutor(),
                                                            [done](const Result<PhotosLibraryEnumerationResult>& built) { done.complete(built); });
            }
        });
    });
    return done.future();
}

dispatch::Future<QNPhotosApplicationAgent::Infos> DefaultPhotosLibraryEnumerationTask::fetchItemInfos(
    const std::shared_ptr<QNPhotosApplicationAgent>& agent) {
    dispatch::Promise<QNPhotosApplicationAgent::Infos> fetched;
    // The proxy owns the task while the agent holds it. The callback settles the future through
    // its own copy of the promise, and infos that arrive beside an error are dropped.
    agent->buildPhotosLibraryItemInfos(std::make_shared<BuildingItemsDelegateProxy>(shared_from_this()),
                                       [fetched](QNPhotosApplicationAgent::Infos infos, std::optional<Error> error) {
                                           if (error) {
                                               fetched.fail(std::move(*error));
                                           } else {
                                               fetched.succeed(std::move(infos));
                                           }
                                       });
    return fetched.future();
}

dispatch::Future<PhotosLibraryEnumerationResult> DefaultPhotosLibraryEnumerationTask::buildResult(const QNPhotosApplicationAgent::Infos& infos,
                                                                                                  const PhotosItemFiles::Items& items) {
    // Joining and prefetching are further work, so a task cancelled during the listings stops here
    // with an error rather than a result.
    if (!canContinue()) return dispatch::makeFailedFuture<PhotosLibraryEnumerationResult>(dispatch::cancellationError());
    const auto nodes = itemFiles().buildItemNodes(infos, items);
    // Sent before any prefetch job is queued, because those jobs report from other threads. With 3
    // nodes a listener first hears the count 3 and can then expect 3 prefetch reports.
    impl_.resultContainer().update({PhotosLibraryEnumerationReport::DidDetectNumberOfNodes{static_cast<std::int64_t>(nodes.size())}});
    std::vector<dispatch::Future<std::shared_ptr<MatchingPhotosItemNode>>> jobs;
    jobs.reserve(nodes.size());
    auto self = shared_from_this();
    // Each job owns the task and its node. Jobs may run side by side, so the prefetch reports need
    // not follow the order of the nodes.
    for (const auto& node : nodes) jobs.push_back(dispatch::async(workExecutor_, [self, node] { return self->prefetchData(node); }));
    return dispatch::all(jobs).map(dispatch::immediateExecutor(), [](const Nodes& prefetched) { return PhotosLibraryEnumerationResult{prefetched}; });
}

// Runs on the work executor, possibly for several nodes at once, so what it touches on the task
// must bear concurrent use.
std::shared_ptr<MatchingPhotosItemNode> DefaultPhotosLibraryEnumerationTask::prefetchData(const std::shared_ptr<MatchingPhotosItemNode>& node) const {
    // A cancellation at this stage skips only the loading. The report still goes out and the node
    // is still returned, so the result keeps its full list of nodes.
    if (canContinue()) {
        // Loads for the first exact and the first similar match node only; a node may lack either,
        // hence the tests for empty before front.
        if (const auto exact = exactMatchNodes(node); !exact.empty()) exact.front()->fetchImageInfoIfNeeded(false);
        if (const auto similar = similarMatchNodes(node); !similar.empty()) similar.front()->fetchImageInfoIfNeeded(true);
    }
    impl_.resultContainer().update({PhotosLibraryEnumerationReport::DidPrefetchDataForNode{node}});
    return node;
}

}  // namespace quorin
