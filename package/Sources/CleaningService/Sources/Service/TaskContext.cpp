/*
 * Sets up the private-queue context a cleaning or put-back task works in, and turns the optional
 * hooks of CleaningTaskOptions into something that can be called. The header's
 * performOnTaskContext first calls buildTaskContext, then queues the task's work on the context it
 * returns. An empty hook falls back to the live environment or to the context's own save.
 */
#include "CleaningService/Sources/Service/TaskContext.h"

#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"

namespace quorin {

std::shared_ptr<objectstore::ManagedObjectContext> buildTaskContext(
    const TZManagedObjectContextSpecification& specification, const std::vector<ScanLocationPtr>& scanLocations,
    const std::shared_ptr<const ExtendedAutoselectionRules>& autoselectionRules, const std::shared_ptr<const TZURLResolver>& resolver) {
    auto context = specification.buildManagedObjectContext(ManagedObjectContextConcurrencyType::privateQueue);
    // Waiting here keeps the by-reference captures valid and ensures the caller gets the context
    // only after its locations, rules and resolver are set.
    context->performAndWait([&] {
        ResultsStoreContext results(*context);
        results.rebindScanLocations(scanLocations);
        results.setGlobalAutoselectionRules(autoselectionRules);
        results.setResolver(resolver);
        context->setUndoManager(nullptr);
    });
    return context;
}

FileActionEnvironment taskEnvironment(const CleaningTaskOptions& options) {
    return options.environment ? options.environment() : FileActionEnvironment::live();
}

std::optional<std::filesystem::path> storeFileOf(objectstore::ManagedObjectContext& context) {
    const auto* coordinator = context.persistentStoreCoordinator();
    if (!coordinator) return std::nullopt;
    return coordinator->storeURL();
}

Result<void> saveTaskContext(const CleaningTaskOptions& options, objectstore::ManagedObjectContext& context) {
    return options.save ? options.save(context) : context.save();
}

}  // namespace quorin
