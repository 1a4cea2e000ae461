/*
 * Sorts the copies of the session shown by cleaning outcome, adding up counts, sizes and view
 * models in a separate Walk, and replaces the model's tallies only when every copy has been seen.
 * A walk passes through startWalk, readCopies, walkCopies and publish in that order, as each step
 * uses what the one before left in the Walk. An attach spreads these steps over turns of the main
 * loop through continueWalk, while reloadCleanResults runs them in a single call. Both read
 * through the same copies_, so outside a review a list that one has read or begun can serve the
 * other.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

// Built once, on first use, on top of the parent's table. The lambdas read the members at each
// lookup, so the table needs no update when publish writes new figures.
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
    // Once the groups are shown (a failed read shows none: the copies are then read here), the
    // copies are walked a part per turn.
    auto shown = baseDelegate().groupsShown().recover(dispatch::mainExecutor(), [](const Error&) {});
    // Completed by hand, because the block given to finishAttach returns after the first part of
    // the walk while the rest runs in later turns.
    dispatch::Promise<void> walked;
    // Set once the block below has run. It is shared because the completion handler must still
    // read it after attach() has returned.
    const auto applied = std::make_shared<bool>(false);
    auto attached = finishAttach(std::move(shown), [this, walked, applied] {
        *applied = true;
        // Cleared before the walk starts, so the rules of an earlier attach are not shown during
        // it. If the walk then fails, the rules stay none while the tallies keep their earlier
        // values.
        setLatestUsedCleanRules(nullptr);
        if (auto walk = startWalk()) {
            continueWalk(std::move(walk), attachGeneration(), walked);
        } else {
            walked.succeed();
        }
    });
    // The attach ends with the walk; one dropped by a detach ends at once.
    attached.onComplete(dispatch::mainExecutor(), [walked, applied](const Result<void>& outcome) {
        if (!outcome.ok()) {
            walked.fail(outcome.error());
        } else if (!*applied) {
            // Success without the block having run means that no walk will ever complete the
            // promise. When it has run, the promise is left to the walk, which may still have
            // turns to go.
            walked.succeed();
        }
    });
    return walked.future();
}

// A walk under way is not stopped here: it holds its own list, and ends at its next turn when it
// finds that the attach generation has changed.
void CleanResultsModel::detach() { copies_.forget(); }

void CleanResultsModel::setLatestUsedCleanRules(RulesPtr rules) { assign(kLatestUsedCleanRulesKey, latestUsedCleanRules_, std::move(rules)); }

struct CleanResultsModel::Walk {
    EntityViewModelsFactoryPtr factory;
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::optional<DuplicatesMonitorReviewSpec> review;
    // The copies to walk, in the order fetched (kept here: the model's list may be dropped
    // meanwhile), once the list is read.
    CleanResultsCopies::Copies copies;
    // Chooses the phase in continueWalk: list parts are read while this is false, copies are
    // walked once it is true.
    bool listRead = false;
    bool failed = false;
    // Index of the first copy not yet walked; it carries the position from one turn to the next.
    std::size_t next = 0;
    // The walk changes nothing its copies' nodes decode with: one check serves every copy.
    NodeFactsCheck factsCheck;
    // The totals start from zero in each walk, so publishing replaces the model's figures and
    // never adds to them.
    std::int64_t selectedSize = 0;
    Tally cleaned;
    Tally failedToClean;
    Tally failedToRevert;
};

std::shared_ptr<CleanResultsModel::Walk> CleanResultsModel::startWalk() {
    assert(dispatch::MainLoop::isMainThread());
    const auto& session = duplicatesDetectionSession();
    const auto shown = results();
    auto factory = entityViewModelsFactory();
    auto context = shown ? shown->managedObjectContext() : nullptr;
    if (!session || !factory || !context) return nullptr;
    auto walk = std::make_shared<Walk>();
    walk->factory = std::move(factory);
    walk->review = session->spec()->duplicatesMonitorReviewSpec();
    // Needs the context pointer, so it comes before the context is moved into the walk.
    walk->factsCheck = nodeFactsCheck(context.get());
    walk->context = std::move(context);
    return walk;
}

bool CleanResultsModel::readCopies(Walk& walk, std::size_t keys) {
    auto complete = copies_.readPart(*walk.context, walk.review, keys);
    if (complete.ok() && *complete) {
        auto duplicates = copies_.copies(*walk.context, walk.review);
        if (duplicates.ok()) {
            walk.copies = **duplicates;
            walk.listRead = true;
            return true;
        }
        // Hands the error to the variable tested below, so that a failure of either call is logged
        // in one place.
        complete = duplicates.error();
    }
    // No error at this point means only that stored keys are left to read; the caller tells this
    // false from a failure by `failed`.
    if (complete.ok()) return false;
    logError(complete.error(), std::string("Fetching the copies of the clean results"), std::nullopt);
    walk.failed = true;
    return false;
}

bool CleanResultsModel::walkCopies(Walk& walk, std::size_t count) {
    const auto tally = [&walk](Tally& into, const std::shared_ptr<QNDuplicate>& duplicate, std::int64_t size) {
        ++into.count;
        into.size += size;
        into.viewModels.push_back(walk.factory->viewModelForDuplicate(duplicate));
    };
    // With 25,000 copies and 10,000 a turn, the ends are 10,000, 20,000 and 25,000, and the third
    // call returns false. An empty list returns false at once, which publishes zeros.
    const auto end = std::min(walk.copies.size(), walk.next + count);
    for (; walk.next < end; ++walk.next) {
        const auto& duplicate = walk.copies[walk.next];
        // The outcome alone, from the copy's stored facts where it can: the note itself is decoded
        // when someone reads it.
        const auto outcome = cleaningNoteOutcome(*duplicate);
        const bool selected = duplicate->selected();
        // A copy that is neither selected nor carries an outcome counts nowhere, so its size is
        // not worked out.
        if (!outcome && !selected) continue;
        const std::int64_t size = sizeOf(*duplicate, walk.factsCheck);
        // Selection counts apart from the outcome. A selected copy of size 100 whose put back
        // failed adds 100 to the selected size, to cleaned and to failed to revert; had its
        // cleaning failed, it would add 100 to the selected size and to failed to clean only.
        if (selected) walk.selectedSize += size;
        if (!outcome) continue;
        if (*outcome == CleaningNoteOutcome::failedToClean) {
            tally(walk.failedToClean, duplicate, size);
            continue;
        }
        tally(walk.cleaned, duplicate, size);
        if (*outcome == CleaningNoteOutcome::failedToRevert) tally(walk.failedToRevert, duplicate, size);
    }
    return walk.next < walk.copies.size();
}

// Moves the view models out of the walk, so a walk can be published only once.
void CleanResultsModel::publish(Walk& walk) {
    auto sessions = quorin::cleaningSessions(*walk.context);
    // Taken before the sessions are moved away below; the emptiness test guards back(), which is
    // undefined on an empty vector.
    RulesPtr rules = sessions.empty() ? nullptr : std::const_pointer_cast<CleaningRules>(sessions.back()->rules());

    assign(kSelectedSizeKey, selectedSize_, walk.selectedSize);
    assign(kNumberOfSuccessfulyCleanedDuplicatesKey, cleaned_.count, walk.cleaned.count);
    assign(kTotalSizeOfSuccessfulyCleanedDuplicatesKey, cleaned_.size, walk.cleaned.size);
    assign(kCleanedDuplicatesKey, cleaned_.viewModels, std::move(walk.cleaned.viewModels));
    assign(kNumberOfFailedToCleanDuplicatesKey, failedToClean_.count, walk.failedToClean.count);
    assign(kTotalSizeOfFailedToCleanDuplicatesKey, failedToClean_.size, walk.failedToClean.size);
    assign(kFailedToCleanDuplicatesKey, failedToClean_.viewModels, std::move(walk.failedToClean.viewModels));
    assign(kNumberOfFailedToRevertDuplicatesKey, failedToRevert_.count, walk.failedToRevert.count);
    assign(kTotalSizeOfFailedToRevertDuplicatesKey, failedToRevert_.size, walk.failedToRevert.size);
    assign(kFailedToRevertDuplicatesKey, failedToRevert_.viewModels, std::move(walk.failedToRevert.viewModels));
    assign(kCleaningSessionsKey, cleaningSessions_, std::move(sessions));
    setLatestUsedCleanRules(std::move(rules));
}

void CleanResultsModel::continueWalk(std::shared_ptr<Walk> walk, std::uint64_t generation, dispatch::Promise<void> walked) {
    // Tested at the start of each turn, before the walk or copies_ is touched. A dropped walk
    // publishes nothing but still completes its promise, so that whoever waits for the attach is
    // released.
    if (generation != attachGeneration()) {
        walked.succeed();
        return;
    }
    if (!walk->listRead) {
        // A failed read leaves every figure as it was.
        if (!readCopies(*walk, keysPerTurn_) && walk->failed) {
            walked.succeed();
            return;
        }
    } else if (!walkCopies(*walk, copiesPerTurn_)) {
        publish(*walk);
        walked.succeed();
        return;
    }
    // Reached when more keys or copies are left, and also when the list has just been completed:
    // the first copies are then walked in the next turn, not on top of the read.
    onMain().executor()->execute(onMain().bind([this, walk = std::move(walk), generation, walked]() mutable {
        continueWalk(std::move(walk), generation, std::move(walked));
    }));
}

// Blocks until the figures are written. Even with no limit on keys, a new list of every copy takes
// more than one read, as the groups are read in one call and the copies in a later one; hence the
// loop.
void CleanResultsModel::reloadCleanResults() {
    auto walk = startWalk();
    if (!walk) return;
    while (!walk->listRead && !walk->failed) readCopies(*walk, std::numeric_limits<std::size_t>::max());
    if (walk->failed) return;
    walkCopies(*walk, walk->copies.size());
    publish(*walk);
}

}  // namespace quorin
