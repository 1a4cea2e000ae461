#pragma once
// DefaultPhotosLibraryEnumerationTask: turns one Photos library package into one item node per
// library item, through the Photos application's agent.
//
// There is no system Photos library on this system (systemLibraryOnlyMode() is false), so every
// library takes the application road:
// 1. A library node without a URL fails with invalidLibraryURL. The provider's agent for `scan`
//    is asked for (its can-continue test is the task's); a refused agent fails the task with the
//    provider's error. Once an agent was received the provider is told exactly once, whatever
//    happens next (useApplicationAgent).
// 2. Both listings run at once: the items' facts from the agent (its progress forwarded as
//    DidDetectNumberOfItems and DidFetchItem reports) and the library's files on the work executor
//    (PhotosItemFiles). Either failure fails the task with its error.
// 3. The join (checked for cancellation first) gives the item nodes; DidDetectNumberOfNodes
//    reports their count; each node's image facts are fetched ahead of matching as a job of its own
//    on the work executor (the jobs run in parallel, their nodes are collected in order), and
//    each job reports DidPrefetchDataForNode once, also when cancellation made it skip the fetch.
// 4. The channel completes with the nodes.
// Cancelled before start, the task fails with the cancellation error without asking for an agent;
// cancelled later, the running listing stops at its next check and the task fails with the
// cancellation error at the latest at the join.
//
// Threads: the chaining runs on the task's own queue; the file listing and the prefetch jobs on
// the work executor; the agent reports from its queue. Reports may come from any of them.

#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "FileServices/Sources/MediaLibraryEnumeration/PhotosLibraryEnumeration.h"
#include "FileServices/Sources/PhotosLibrary/PhotosItemFiles.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskType.h"
#include "platform/dispatch/ReleasePool.h"

namespace quorin {

struct PhotosLibraryTaskOptions {
    Logger* logger = nullptr;  // null: the shared logger
    PhotosItemFilesOptions files;
};

class DefaultPhotosLibraryEnumerationTask final : public PhotosLibraryEnumerationTask,
                                                  public std::enable_shared_from_this<DefaultPhotosLibraryEnumerationTask> {
public:
    using Producer = dispatch::Producer<PhotosLibraryEnumerationReport, PhotosLibraryEnumerationResult>;
    using Nodes = std::vector<std::shared_ptr<MatchingPhotosItemNode>>;
    using Options = PhotosLibraryTaskOptions;

    // `queue`: the service's queue, kept with the request; `workExecutor`: where the heavy steps run.
    static std::shared_ptr<DefaultPhotosLibraryEnumerationTask> create(PhotosLibraryEnumerationRequest request,
                                                                       std::shared_ptr<PhotosApplicationAgentProvider> appAgentProvider,
                                                                       std::shared_ptr<dispatch::SerialQueue> queue,
                                                                       dispatch::ExecutorPtr workExecutor, Options options = {});

    static constexpr bool systemLibraryOnlyMode() { return false; }

    const Request& request() const override { return impl_.request(); }
    ResultContainer resultContainer() const override { return impl_.resultContainer().channel(); }
    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const override { return internalQueue_; }
    const dispatch::ReleasePool& releasePool() const override { return releasePool_; }
    std::string logAuthor() const override { return "PhotosLibraryEnumerationTask"; }
    Logger& logger() const override { return options_.logger ? *options_.logger : LoggingObject::logger(); }

    void start() override;
    void cancelUnstarted() override;

    // Sends DidFetchItem with the library URL and `name` appended as one more component.
    void reportFetchedItem(const std::string& name) const;

protected:
    CancellationState& cancellation() override { return cancellation_; }
    const CancellationState& cancellation() const override { return cancellation_; }

private:
    class BuildingItemsDelegateProxy;

    DefaultPhotosLibraryEnumerationTask(PhotosLibraryEnumerationRequest request,
                                        std::shared_ptr<PhotosApplicationAgentProvider> appAgentProvider,
                                        std::shared_ptr<dispatch::SerialQueue> queue, dispatch::ExecutorPtr workExecutor, Options options);

    dispatch::Future<PhotosLibraryEnumerationResult> fetchNodesBasedOnPhotosApplication(const std::shared_ptr<QNPhotosApplicationAgent>& agent);
    dispatch::Future<QNPhotosApplicationAgent::Infos> fetchItemInfos(const std::shared_ptr<QNPhotosApplicationAgent>& agent);
    dispatch::Future<PhotosLibraryEnumerationResult> buildResult(const QNPhotosApplicationAgent::Infos& infos,
                                                                 const PhotosItemFiles::Items& items);
    std::shared_ptr<MatchingPhotosItemNode> prefetchData(const std::shared_ptr<MatchingPhotosItemNode>& node) const;
    PhotosItemFiles itemFiles() const;

    TaskImpl<PhotosLibraryEnumerationRequest, Producer> impl_;
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    dispatch::ReleasePool releasePool_;
    const dispatch::ExecutorPtr workExecutor_;
    const std::shared_ptr<PhotosApplicationAgentProvider> appAgentProvider_;
    const Options options_;
    CancellationState cancellation_;
};

}  // namespace quorin
