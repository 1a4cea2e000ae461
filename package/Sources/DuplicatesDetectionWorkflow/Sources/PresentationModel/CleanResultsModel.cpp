#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"

#include <cassert>

#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

const kv::PropertyTable& CleanResultsModel::table() {
    using M = CleanResultsModel;
    static const auto t =
        kv::PropertyTableBuilder<M>(&ProcessModel::table(), kRuntimeName)
            .computed<std::int64_t>(kNumberOfSuccessfulyCleanedDuplicatesKey, [](const M& m) { return m.cleaned_.count; })
            .computed<std::int64_t>(kTotalSizeOfSuccessfulyCleanedDuplicatesKey, [](const M& m) { return m.cleaned_.size; })
            .computed<ViewModels>(kCleanedDuplicatesKey, [](const M& m) { return m.cleaned_.viewModels; })
            .computed<std::int64_t>(kNumberOfFailedToCleanDuplicatesKey, [](const M& m) { return m.failedToClean_.count; })
            .computed<std::int64_t>(kTotalSizeOfFailedToCleanDuplicatesKey, [](const M& m) { return m.failedToClean_.size; })
            .computed<ViewModels>(kFailedToCleanDuplicatesKey, [](const M& m) { return m.failedToClean_.viewModels; })
            .computed<std::int64_t>(kNumberOfFailedToRevertDuplicatesKey, [](const M& m) { return m.failedToRevert_.count; })
            .computed<std::int64_t>(kTotalSizeOfFailedToRevertDuplicatesKey, [](const M& m) { return m.failedToRevert_.size; })
            .computed<ViewModels>(kFailedToRevertDuplicatesKey, [](const M& m) { return m.failedToRevert_.viewModels; })
            .computed<CleaningSessions>(kCleaningSessionsKey, [](const M& m) { return m.cleaningSessions_; })
            .computed<RulesPtr>(kLatestUsedCleanRulesKey, [](const M& m) { return m.latestUsedCleanRules_; })
            .computed<std::int64_t>(kSelectedSizeKey, [](const M& m) { return m.selectedSize_; })
            .build();
    return t;
}

dispatch::Future<void> CleanResultsModel::attach() {
    return finishAttach(dispatch::makeSucceededFuture(), [this] {
        setLatestUsedCleanRules(nullptr);
        reloadCleanResults();
    });
}

void CleanResultsModel::detach() { copies_.forget(); }

void CleanResultsModel::setLatestUsedCleanRules(RulesPtr rules) { assign(kLatestUsedCleanRulesKey, latestUsedCleanRules_, std::move(rules)); }

void CleanResultsModel::reloadCleanResults() {
    assert(dispatch::MainLoop::isMainThread());
    const auto& session = duplicatesDetectionSession();
    const auto shown = results();
    const auto factory = entityViewModelsFactory();
    const auto context = shown ? shown->managedObjectContext() : nullptr;
    if (!session || !factory || !context) return;

    auto duplicates = copies_.copies(*context, session->spec()->duplicatesMonitorReviewSpec());
    if (!duplicates.ok()) {
        logError(duplicates.error(), std::string("Fetching the copies of the clean results"), std::nullopt);
        return;
    }
    std::int64_t selectedSize = 0;
    Tally cleaned;
    Tally failedToClean;
    Tally failedToRevert;
    const auto count = [&factory](Tally& tally, const std::shared_ptr<QNDuplicate>& duplicate, std::int64_t size) {
        ++tally.count;
        tally.size += size;
        tally.viewModels.push_back(factory->viewModelForDuplicate(duplicate));
    };
    // The walk changes nothing its copies' nodes decode with: one check serves every copy.
    const auto factsCheck = nodeFactsCheck(context.get());
    for (const auto& duplicate : **duplicates) {
        // The outcome alone, from the copy's stored facts where it can: the note itself is decoded
        // when someone reads it.
        const auto outcome = cleaningNoteOutcome(*duplicate);
        const bool selected = duplicate->selected();
        if (!outcome && !selected) continue;
        const std::int64_t size = sizeOf(*duplicate, factsCheck);
        if (selected) selectedSize += size;
        if (!outcome) continue;
        if (*outcome == CleaningNoteOutcome::failedToClean) {
            count(failedToClean, duplicate, size);
            continue;
        }
        count(cleaned, duplicate, size);
        if (*outcome == CleaningNoteOutcome::failedToRevert) count(failedToRevert, duplicate, size);
    }
    auto sessions = quorin::cleaningSessions(*context);
    RulesPtr rules = sessions.empty() ? nullptr : std::const_pointer_cast<CleaningRules>(sessions.back()->rules());

    assign(kSelectedSizeKey, selectedSize_, selectedSize);
    assign(kNumberOfSuccessfulyCleanedDuplicatesKey, cleaned_.count, cleaned.count);
    assign(kTotalSizeOfSuccessfulyCleanedDuplicatesKey, cleaned_.size, cleaned.size);
    assign(kCleanedDuplicatesKey, cleaned_.viewModels, std::move(cleaned.viewModels));
    assign(kNumberOfFailedToCleanDuplicatesKey, failedToClean_.count, failedToClean.count);
    assign(kTotalSizeOfFailedToCleanDuplicatesKey, failedToClean_.size, failedToClean.size);
    assign(kFailedToCleanDuplicatesKey, failedToClean_.viewModels, std::move(failedToClean.viewModels));
    assign(kNumberOfFailedToRevertDuplicatesKey, failedToRevert_.count, failedToRevert.count);
    assign(kTotalSizeOfFailedToRevertDuplicatesKey, failedToRevert_.size, failedToRevert.size);
    assign(kFailedToRevertDuplicatesKey, failedToRevert_.viewModels, std::move(failedToRevert.viewModels));
    assign(kCleaningSessionsKey, cleaningSessions_, std::move(sessions));
    setLatestUsedCleanRules(std::move(rules));
}

}  // namespace quorin
