#include "CleaningService/Sources/Service/RevertingTask.h"

#include <chrono>

#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Performers/CrashReconciliation.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"

namespace quorin {

RevertingTask::RevertingTask(RevertingRequest request, std::shared_ptr<dispatch::SerialQueue> internalQueue,
                             std::shared_ptr<AppAgentsProvider> appAgentsProvider, CleaningTaskOptions options)
    : impl_(std::move(request), std::move(internalQueue)), appAgentsProvider_(std::move(appAgentsProvider)), options_(std::move(options)) {}

void RevertingTask::start() {
    performOnTaskContext(shared_from_this(), "reverting", [self = shared_from_this()](auto& context) { return self->revert(context); });
}

Result<RevertingResult> RevertingTask::revert(objectstore::ManagedObjectContext& context) {
    auto fetched = fetchRevertingItems(impl_.request().duplicateIDs, context);
    if (!fetched.ok()) return fetched.error();
    RevertingResult result;
    const auto policyOfNote = [](const RevertingItem& item) { return item.cleaningNote()->session()->policy(); };
    for (const auto& [policy, items] : groupedByPolicy(*fetched, policyOfNote)) {
        const auto environment = taskEnvironment(options_);
        const CrashReconciliation reconciliation(
            environment.ops, environment.trash,
            [this](const Error& error) { logError(error, std::optional<std::string>("Removing a trash record left by a stopped put back"), std::nullopt); });
        FileActionPerformers performers(environment);
        CleaningContext cleaningContext(
            [this, &context](const SessionReport& report) {
                if (report.kind != SessionReport::Kind::saveRevertingResultsForItem) {
                    std::fprintf(stderr, "Unreachable Condition: a cleaning report sent to a put back\n");
                    std::abort();
                }
                saveItem(*report.revertingItem, report.session, context);
            },
            nullptr, [this] { return canContinue(); }, reconciliation.wrap(performers.performers()));
        policy->prepare(cleaningContext, appAgentsProvider_.get(), AppAgentAction::revert);
        log("Start of reversion of policy " + policy->description());
        const auto start = std::chrono::system_clock::now();
        for (const auto& item : items) {
            // Each copy under the session that removed it: whether it was really removed is its
            // own note's to say.
            const auto& session = item->cleaningNote()->session();
            cleaningContext.setSession(session);
            policy->revertItem(*item, cleaningContext);
            cleaningContext.reportsWriter()(SessionReport{SessionReport::Kind::saveRevertingResultsForItem, nullptr, item, session});
            (item->state() ? result.failedDuplicateIDs : result.revertedDuplicateIDs).push_back(item->duplicateID());
        }
        log("Finished of reversion of policy for " + logger().stringForTiming(start));
        policy->tearDown(cleaningContext, appAgentsProvider_.get(), AppAgentAction::revert);
    }
    return result;
}

void RevertingTask::saveItem(RevertingItem& item, const CleaningSessionPtr& session, objectstore::ManagedObjectContext& context) {
    auto object = context.existingObject(item.duplicateID());
    auto duplicate = object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
    Result<void> saved = duplicate ? Result<void>() : Result<void>(CleaningError(CleaningError::undefined).toError());
    if (saved.ok() && item.updatedNode()) saved = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(item.updatedNode()));
    if (saved.ok()) {
        CleaningNotePtr note;
        if (const auto& error = item.state()) note = std::make_shared<RevertingFailedCleaningNote>(item.actionsInEffect(), session, *error);
        saved = setCleaningNote(*duplicate, note);
    }
    if (saved.ok()) saved = saveTaskContext(options_, context);
    if (!saved.ok()) {
        logError(saved.error(), std::optional<std::string>("Saving the put-back result"), item.sourceURL().path());
        if (duplicate) context.refresh(duplicate, false);
        if (!item.state()) item.setState(CleaningError(CleaningError::undefined));
    }
    ++itemsCompleted_;
    const auto requested = impl_.request().duplicateIDs.size();
    impl_.resultContainer().update(RevertingReport{requested ? static_cast<double>(itemsCompleted_) / static_cast<double>(requested) : 1.0});
}

}  // namespace quorin
