/*
 * Turns each request into a task that is given the service's internal queue, and hands it to
 * addTask. Recovery reads the mark of a stopped run, rebuilds a request from it and passes that to
 * the same perform(), so it waits its turn like other tasks. The stored task options go to each
 * task and also supply the file operations that read the mark.
 */
#include "CleaningService/Sources/Service/CleaningService.h"

#include "CleaningService/Sources/Service/InterruptedWork.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/FileModelModule.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"

namespace quorin {

CleaningService::CleaningService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, std::shared_ptr<FallbackCleaningPolicyHolder> holder,
                                 CleaningTaskOptions taskOptions, dispatch::ExecutorPtr taskStartExecutor)
    : BaseService(std::move(taskStartExecutor)),
      appAgentsProvider_(std::move(appAgentsProvider)),
      fallbackCleaningPolicyHolder_(std::move(holder)),
      taskOptions_(std::move(taskOptions)) {}

std::shared_ptr<CleaningTask> CleaningService::perform(CleaningRequest request) {
    auto task = std::make_shared<CleaningTask>(std::move(request), internalQueue(), appAgentsProvider_, fallbackCleaningPolicyHolder_,
                                               taskOptions_);
    addTask(task);
    return task;
}

std::shared_ptr<RevertingTask> CleaningService::perform(RevertingRequest request) {
    auto task = std::make_shared<RevertingTask>(std::move(request), internalQueue(), appAgentsProvider_, taskOptions_);
    addTask(task);
    return task;
}

dispatch::Future<void> CleaningService::recoverInterruptedWork(const std::filesystem::path& storeFile) {
    const auto work = readInterruptedWork(taskEnvironment(taskOptions_).ops, storeFile);
    if (!work) return dispatch::makeSucceededFuture();
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    auto store = TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, storeFile,
                                                                    TZPersistentStoreSpecification::defaultOptions());
    // On failure no task is queued and nothing here clears the mark, so a later call can find it
    // again.
    if (auto built = buildFileModelPersistentStore(*store); !built.ok()) return dispatch::makeFailedFuture<void>(built.error());
    auto specification = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(coordinator);
    // The capture holds the coordinator until the task completes; the empty body drops the result,
    // as the returned future carries no value.
    const auto done = [coordinator](const auto&) {};
    if (work->kind == InterruptedWork::Kind::putBack) {
        RevertingRequest request{specification, work->scanLocations, {}, ExtendedAutoselectionRules::make(), TZURLResolver::shared(), true};
        return perform(std::move(request))->resultContainer().completion().map(dispatch::immediateExecutor(), done);
    }
    // The mark's cleanID selects the items to fetch, and default rules stand in when the mark
    // holds none. In a reconcile-only run CleaningTask writes no new mark, records only what the
    // stopped run did, and clears the old mark at its end.
    CleaningRequest request{specification, work->scanLocations, work->rules ? work->rules : CleaningRules::defaultRules(), work->cleanID,
                            ExtendedAutoselectionRules::make(), TZURLResolver::shared(), true};
    return perform(std::move(request))->resultContainer().completion().map(dispatch::immediateExecutor(), done);
}

}  // namespace quorin
