/*
 * Makes one task per request, hands it to addTask and returns that same object, so the caller
 * follows the very task the service runs. Each overload takes the agent provider of its kind and a
 * copy of that kind's options; the Photos one also passes on the work executor.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultMediaLibraryEnumerationService.h"

namespace quorin {

// `appAgentsProvider` must not be null: both perform overloads dereference it.
DefaultMediaLibraryEnumerationService::DefaultMediaLibraryEnumerationService(std::shared_ptr<AppAgentsProvider> appAgentsProvider,
                                                                             dispatch::ExecutorPtr workExecutor, Options options)
    : appAgentsProvider_(std::move(appAgentsProvider)), workExecutor_(std::move(workExecutor)), options_(std::move(options)) {}

std::shared_ptr<ITunesLibraryEnumerationTask> DefaultMediaLibraryEnumerationService::perform(ITunesLibraryEnumerationRequest request) {
    auto task = DefaultITunesLibraryEnumerationTask::create(std::move(request), appAgentsProvider_->iTunesAgentProvider(), internalQueue(),
                                                            options_.iTunes);
    addTask(task);
    return task;
}

std::shared_ptr<PhotosLibraryEnumerationTask> DefaultMediaLibraryEnumerationService::perform(PhotosLibraryEnumerationRequest request) {
    auto task = DefaultPhotosLibraryEnumerationTask::create(std::move(request), appAgentsProvider_->photosAgentProvider(), internalQueue(),
                                                            workExecutor_, options_.photos);
    addTask(task);
    return task;
}

}  // namespace quorin
