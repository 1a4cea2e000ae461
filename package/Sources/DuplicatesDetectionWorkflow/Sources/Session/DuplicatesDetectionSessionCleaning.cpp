#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

#include <cassert>
#include <random>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

Error sessionCleanRefusal(const std::string& why) {
    auto error = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionState);
    return Error(error.domain(), error.code(), why);
}

// Two random 32-bit halves, high then low, as one signed 64-bit ID.
std::int64_t drawSessionCleanID() {
    static thread_local std::random_device device;
    const std::uint64_t high = device();
    const std::uint64_t low = device();
    return static_cast<std::int64_t>((high << 32) | (low & 0xffffffffu));
}

}  // namespace

Result<void> DuplicatesDetectionSession::startCleaning() {
    assert(dispatch::MainLoop::isMainThread());
    if (!results_) return sessionCleanRefusal("A clean needs the results of a scan");
    if (hasRunningCleanOrPutBack()) return sessionCleanRefusal("A clean cannot start while a clean or a put back runs");
    if (!spec_->cleaningService()) return sessionCleanRefusal("A clean needs a cleaning service");
    // The cleaning task opens a context of its own: it must see the user's current selection.
    results_->managedObjectContextSaver().saveContextIfNeeded();
    const auto cleanID = drawSessionCleanID();
    auto duplicates = markDuplicatesOfClean(cleanID);
    if (!duplicates.ok()) return duplicates.error();

    presentersState_->setReviewingCleanResults(true);
    presentersState_->setReachedCleanResults(true);

    CleaningRequest request;
    request.managedObjectContextSpecification = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(results_->storeCoordinator());
    request.scanLocations = state_->scanLocationObjects();
    request.cleanID = cleanID;
    // The clean runs on other threads: a copy of the rules, never the live object.
    request.cleaningRules = extendedPreferences_ ? extendedPreferences_->detachedCopy()->cleaningRules() : globalCleaningRules();
    request.autoselectionRules = localAutoselectionRules();
    request.resolver = localResolver();
    auto cleaner = DuplicatesCleaner::make(std::move(request), spec_, std::static_pointer_cast<DuplicatesCleanerDelegate>(shared_from_this()), timers_);
    setDuplicatesCleaner(cleaner);

    cleaner->resultPromise().onComplete(onMain(), [this, duplicates = *duplicates](const Result<CleaningResult>& outcome) {
        if (outcome.ok()) {
            const auto& statistics = outcome->statistics;
            const bool removedNothing = statistics.numberOfSucceededDuplicates + statistics.numberOfSucceededSimilars == 0;
            const bool failedSome = statistics.numberOfFailedDuplicates + statistics.numberOfFailedSimilars > 0;
            // Empty clean results would hide why nothing was removed: back to the results.
            if (removedNothing && failedSome) presentersState_->setReachedCleanResults(false);
        } else {
            // A clean that could not run is no clean that removed nothing: back to the results,
            // and the user is told why.
            presentersState_->setReachedCleanResults(false);
            logError(outcome.error(), std::string("Cleaning"), std::nullopt);
        }
        auto delegate = delegate_.lock();
        if (!delegate) {
            cleanDidFinish(duplicates);
            return;
        }
        auto applied = applyChangeInTurns([this, duplicates] { return cleanDidFinish(duplicates); });
        if (!outcome.ok()) {
            applied.onComplete(onMain(), [this, error = outcome.error()](const Result<void>&) {
                if (auto current = delegate_.lock()) current->didFailCleaning(error);
            });
            return;
        }
        applied.onSuccess(onMain(), [this, result = *outcome] {
            if (auto current = delegate_.lock()) current->didFinishCleaning(result);
        });
    });
    return {};
}

Result<DuplicatesDetectionSession::Duplicates> DuplicatesDetectionSession::markDuplicatesOfClean(std::int64_t cleanID) {
    auto& context = *results_->managedObjectContext();
    Duplicates duplicates;
    std::vector<std::int64_t> previousIDs;
    auto marked = performBlockWithoutUndoAndWait(context, [&]() -> Result<void> {
        objectstore::FetchRequest request;
        const auto& review = spec_->duplicatesMonitorReviewSpec();
        if (review && review->equivalenceIDs) request.predicate = objectstore::Predicate::selfIn(*review->equivalenceIDs);
        auto groups = context.fetch<QNEquivalence>(request);
        // A clean with nothing marked would end as a success that removed nothing.
        if (!groups.ok()) return groups.error();
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->duplicates()) {
                if (!shouldExist(*duplicate) || duplicate->ignored() || !duplicate->selected()) continue;
                previousIDs.push_back(duplicate->cleanID());
                duplicate->setCleanID(cleanID);
                duplicates.push_back(duplicate);
            }
        }
        auto saved = context.save();
        if (saved.ok()) return {};
        // Nothing unsaved may say that these copies belong to a clean that never ran.
        for (std::size_t i = 0; i < duplicates.size(); ++i) duplicates[i]->setCleanID(previousIDs[i]);
        return saved.error();
    });
    if (!marked.ok()) {
        logError(marked.error(), std::string("Preparing the clean"), std::nullopt);
        return marked.error();
    }
    return duplicates;
}

dispatch::Future<void> DuplicatesDetectionSession::cleanDidFinish(const Duplicates& duplicates) {
    if (!results_) {
        setDuplicatesCleaner(nullptr);
        return dispatch::makeSucceededFuture();
    }
    const auto& context = results_->managedObjectContext();
    ResultsStoreContext(*context).reloadRawDataStorage();
    // A part of the copies a turn: a clean of tens of thousands read them back in one long turn.
    // The clean counts as running until they are all read, so nothing else starts on half of them.
    return afterRefreshing(refreshCopiesAndTheirGroupsInTurns(context, duplicates), [](DuplicatesDetectionSession& session) {
        session.setDuplicatesCleaner(nullptr);
    });
}

dispatch::Future<void> DuplicatesDetectionSession::afterRefreshing(const dispatch::Future<void>& refreshed,
                                                                   std::function<void(DuplicatesDetectionSession&)> then) {
    if (refreshed.isCompleted()) {
        then(*this);
        return dispatch::makeSucceededFuture();
    }
    // Completed however it ends: the presentation waits for it to attach its models again.
    dispatch::Promise<void> finished;
    refreshed.onComplete(dispatch::mainExecutor(), [weakSelf = weak_from_this(), then = std::move(then), finished](const Result<void>&) {
        if (const auto self = weakSelf.lock()) then(*self);
        finished.succeed();
    });
    return finished.future();
}

dispatch::Future<RevertingResult> DuplicatesDetectionSession::putBackDuplicates(Duplicates duplicates) {
    assert(dispatch::MainLoop::isMainThread());
    const auto refuse = [this, &duplicates](const std::string& why) {
        if (auto delegate = delegate_.lock()) delegate->didPutBackDuplicates(duplicates, *this);
        return dispatch::makeFailedFuture<RevertingResult>(sessionCleanRefusal(why));
    };
    if (!results_ || !localAutoselectionRules()) return refuse("A put back needs the results of a scan");
    if (hasRunningCleanOrPutBack()) return refuse("A put back cannot start while a clean or a put back runs");
    if (!spec_->cleaningService()) return refuse("A put back needs a cleaning service");

    RevertingRequest request;
    request.managedObjectContextSpecification = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(results_->storeCoordinator());
    request.scanLocations = state_->scanLocationObjects();
    for (const auto& duplicate : duplicates) request.duplicateIDs.push_back(duplicate->objectID());
    request.autoselectionRules = localAutoselectionRules();
    request.resolver = localResolver();
    auto reverter = DuplicatesReverter::make(spec_->cleaningService()->perform(std::move(request)), spec_, timers_);
    setDuplicatesReverter(reverter);

    dispatch::Promise<RevertingResult> finished;
    reverter->resultFuture().onComplete(onMain(), [this, finished, duplicates](const Result<RevertingResult>& outcome) {
        // Cleared on every outcome: a reverter left behind would refuse every later clean and scan.
        auto applied = applyChangeInTurns([this, duplicates] {
            auto refreshed = results_ ? refreshCopiesAndTheirGroupsInTurns(results_->managedObjectContext(), duplicates)
                                      : dispatch::makeSucceededFuture();
            return afterRefreshing(refreshed, [](DuplicatesDetectionSession& session) { session.setDuplicatesReverter(nullptr); });
        });
        applied.onComplete(onMain(), [this, finished, duplicates, outcome](const Result<void>&) {
            finished.complete(outcome);
            if (auto delegate = delegate_.lock()) delegate->didPutBackDuplicates(duplicates, *this);
        });
    });
    return finished.future();
}

}  // namespace quorin
