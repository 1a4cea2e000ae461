/*
 * Routes the interface's clicks to two collaborators held weakly, the engine's store and the
 * application shell, and reports outcomes through completions and analytics. Cleaning, putting
 * back, ignoring and unignoring go to the engine, whose answer passes through onMainOnce before it
 * touches the preferences or the caller. Reviews share requestReview, which passes a good answer
 * to the shell and ends the engine's review on a failed one. The engine handle is set after
 * construction, so each use locks it afresh, and an empty one ends the action without an answer.
 */
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionsHandler.h"

#include <sys/stat.h>

#include <atomic>

#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionError.h"
#include "DuplicatesMonitor/Sources/Actions/FileManagerRevealer.h"
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSenderImpl.h"
#include "DuplicatesMonitor/Sources/Manager/QNMainAppActionsHandler.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// The engine answers on its store's queue; the interface, the preferences and the caller live on
// the main thread. The answer moves there, and a second answer from a faulty engine is dropped.
template <typename Value>
std::function<void(Result<Value>)> onMainOnce(std::function<void(Result<Value>)> completion) {
    // The flag sits behind a shared pointer because std::function copies its target, and every
    // copy must see the same state. exchange reads and sets it in one step, so of two answers
    // racing on different threads exactly one finds false and goes on.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, completion = std::move(completion)](Result<Value> result) {
        if (answered->exchange(true)) return;
        // mutable lets the captured result be moved into the completion; in a const lambda
        // std::move would fall back to a copy.
        dispatch::mainExecutor()->execute([completion, result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    };
}

// Callers may pass an empty completion, and calling an empty std::function throws
// std::bad_function_call, so answers go through this test.
template <typename Completion, typename Value>
void complete(const Completion& completion, Value&& value) {
    if (completion) completion(std::forward<Value>(value));
}

Error actionError(DuplicatesMonitorActionError error) { return makeDuplicatesMonitorActionError(error); }

// A link whose target is gone is still a file at that path.
bool fileExists(const std::filesystem::path& path) {
    // Any lstat failure counts as absent, so a file below a folder the process may not search is
    // reported like a missing one.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

constexpr const char* kCleanDimensions = "cd5, cd11-12, cd14-15, cd19-22, cd27, cd30";

}  // namespace

FileUrl recentDuplicateLocation(const RecentDuplicate& duplicate) {
    if (duplicate.bookmarkedURL()) return *duplicate.bookmarkedURL();
    return FileUrl(duplicate.path());
}

// Construction goes through here because the callbacks rely on weak_from_this, which yields an
// empty pointer unless a shared_ptr owns the object. The constructor is private, so
// std::make_shared could not reach it.
std::shared_ptr<DuplicatesMonitorActionsHandlerImpl> DuplicatesMonitorActionsHandlerImpl::make(
    std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler, std::shared_ptr<PreferencesProvider> preferencesProvider,
    std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender, std::shared_ptr<FileManagerRevealer> revealer) {
    return std::shared_ptr<DuplicatesMonitorActionsHandlerImpl>(new DuplicatesMonitorActionsHandlerImpl(
        std::move(mainAppActionsHandler), std::move(preferencesProvider), std::move(analyticsSender), std::move(revealer)));
}

DuplicatesMonitorActionsHandlerImpl::DuplicatesMonitorActionsHandlerImpl(std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler,
                                                                         std::shared_ptr<PreferencesProvider> preferencesProvider,
                                                                         std::shared_ptr<DuplicatesMonitorAnalyticsSenderImpl> analyticsSender,
                                                                         std::shared_ptr<FileManagerRevealer> revealer)
    : mainAppActionsHandler_(std::move(mainAppActionsHandler)),
      preferencesProvider_(std::move(preferencesProvider)),
      analyticsSender_(std::move(analyticsSender)),
      revealer_(std::move(revealer)) {}

// The file is looked up first, so a finding that vanished answers fileNotFound at once and sends
// no event. Past that check the click is counted without waiting for the answer, whether the file
// gets shown or not.
void DuplicatesMonitorActionsHandlerImpl::revealInFinder(const RecentDuplicatePtr& duplicate, EventSource source,
                                                         ItemCompletion completion) {
    if (!fileExists(duplicate->path())) {
        complete(completion, Result<RecentDuplicatePtr>(actionError(DuplicatesMonitorActionError::fileNotFound)));
        return;
    }
    if (revealer_) {
        // The callback captures the finding and the completion but not this, so a late answer
        // still reaches the caller when the handler is gone.
        revealer_->reveal(duplicate->path(), [duplicate, completion](bool shown) {
            if (shown) {
                complete(completion, Result<RecentDuplicatePtr>(duplicate));
            } else {
                complete(completion, Result<RecentDuplicatePtr>(actionError(DuplicatesMonitorActionError::revealInFinderFailed)));
            }
        });
    } else {
        // Without a revealer the caller gets the same error as when the file manager refuses.
        complete(completion, Result<RecentDuplicatePtr>(actionError(DuplicatesMonitorActionError::revealInFinderFailed)));
    }
    analyticsSender_->trackEvent("Click Go To Finder", eventSourceLabel(source), std::nullopt);
}

// Runs in stages: the shell grants or refuses permission, the engine cleans the copy, and its
// answer comes back on the main thread. The click event at the end waits for none of them, so it
// counts requests, while the cleanup event counts finished cleans.
void DuplicatesMonitorActionsHandlerImpl::deleteDuplicate(const RecentDuplicatePtr& duplicate, EventSource source,
                                                          ItemCompletion completion) {
    if (auto shell = mainAppActionsHandler_.lock()) {
        // A weak reference, so a permission question still open does not keep the handler alive.
        // If the handler has gone by the time of the answer, nothing is cleaned and the completion
        // is not called.
        std::weak_ptr<DuplicatesMonitorActionsHandlerImpl> weakSelf = weak_from_this();
        // One answer per question: a second would start a second clean of the same copy.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        shell->requestCleanPermission([weakSelf, duplicate, source, completion, answered](bool allowed) {
            // The first answer counts even when it is a refusal: a yes arriving after a no is
            // dropped here.
            if (answered->exchange(true)) return;
            auto self = weakSelf.lock();
            if (!self) return;
            if (!allowed) {
                complete(completion, Result<RecentDuplicatePtr>(actionError(DuplicatesMonitorActionError::cleanNotAllowed)));
                return;
            }
            // Locked only now, because the engine may have gone while the question was open.
            auto engine = self->storageActionsHandler_.lock();
            if (!engine) return;
            // The sender is held by its own pointer because the clean may outlast the handler, and
            // a completed one must still be counted.
            auto sender = self->analyticsSender_;
            engine->clean(*duplicate, onMainOnce<RecentDuplicatePtr>([sender, duplicate, source, completion](Result<RecentDuplicatePtr> result) {
                // Counted as completed only once the file really went.
                if (result.ok() && (source == EventSource::menu || source == EventSource::notification)) {
                    // A menu source gives the first name and a notification the second; a clean
                    // from another source completes without this event.
                    const char* action = source == EventSource::menu ? "Clean Completed – From Duplicates Monitor"
                                                                     : "Clean Completed – From Duplicates Monitor Notification";
                    // Type and size are read from the finding the user clicked, not from the one
                    // the engine returned.
                    sender->trackCustomEvent("Cleanup Results", action, std::string(duplicate->fileType().rawValue()),
                                             mbFileSize(duplicate->size()), CustomDimensionsHolder::customDimensions(kCleanDimensions),
                                             {}, false);
                }
                complete(completion, std::move(result));
            }));
        });
    }
    analyticsSender_->trackEvent("Click Delete Item", eventSourceLabel(source), std::nullopt);
}

// Ignored is tested before cleaned, so a finding that is both leaves the ignore list and is not
// put back by this call. One that is neither gets revertFailed and sends no event.
void DuplicatesMonitorActionsHandlerImpl::revert(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) {
    if (duplicate->isIgnored()) {
        // unignore takes no source and sends nothing itself, so the event is sent here, even if
        // the preferences then refuse the location.
        analyticsSender_->trackEvent("Undo From Ignore List", eventSourceLabel(source), std::nullopt);
        unignore(duplicate, std::move(completion));
    } else if (duplicate->isCleaned()) {
        analyticsSender_->trackEvent("Click Revert Item", eventSourceLabel(source), std::nullopt);
        if (auto engine = storageActionsHandler_.lock()) engine->putBack(*duplicate, onMainOnce(std::move(completion)));
    } else {
        complete(completion, Result<RecentDuplicatePtr>(actionError(DuplicatesMonitorActionError::revertFailed)));
    }
}

// The preferences are asked first, the store second, and the list is changed last, so a refusal or
// a store failure leaves the list as it was. A return of true comes before the store's answer and
// says only that the preferences did not refuse.
bool DuplicatesMonitorActionsHandlerImpl::editIgnoreList(const RecentDuplicatePtr& duplicate, bool adding, ItemCompletion completion) {
    // Taken once and captured by value, so the list is checked and edited for the same location
    // even if the finding's own changes while the store works.
    const FileUrl url = recentDuplicateLocation(*duplicate);
    const bool allowed = adding ? preferencesProvider_->canAddNodeToIgnoreList(url) : preferencesProvider_->canRemoveNodeToIgnoreList(url);
    if (!allowed) {
        const auto error = adding ? DuplicatesMonitorActionError::ignoreFailed : DuplicatesMonitorActionError::unignoreFailed;
        complete(completion, Result<RecentDuplicatePtr>(actionError(error)));
        return false;
    }
    auto engine = storageActionsHandler_.lock();
    // A missing engine is not a refusal: ignore still sends its event, though the completion is
    // not called.
    if (!engine) return true;
    // The list changes on the main thread, and only once the store agreed.
    auto answer = onMainOnce<RecentDuplicatePtr>(
        [preferences = preferencesProvider_, url, adding, completion](Result<RecentDuplicatePtr> result) {
            // The preferences are held by their own pointer, so the list still follows the store
            // when the handler is destroyed before the answer.
            if (result.ok()) {
                if (adding) {
                    preferences->addNodesToIgnoreList({url}, false);
                } else {
                    preferences->removeNodesFromIgnoreList({url}, false);
                }
            }
            // Called after the edit, so a caller that reads the ignore list from its completion
            // finds it already changed.
            complete(completion, std::move(result));
        });
    if (adding) {
        engine->ignore(*duplicate, std::move(answer));
    } else {
        engine->unignore(*duplicate, std::move(answer));
    }
    return true;
}

void DuplicatesMonitorActionsHandlerImpl::ignore(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) {
    if (!editIgnoreList(duplicate, true, std::move(completion))) return;  // refused: no event
    analyticsSender_->trackEvent("Click Add To Ignore List", eventSourceLabel(source), std::nullopt);
}

// The returned flag is dropped because it only tells ignore whether to send its event; a refusal
// still reaches the caller through the completion.
void DuplicatesMonitorActionsHandlerImpl::unignore(const RecentDuplicatePtr& duplicate, ItemCompletion completion) {
    editIgnoreList(duplicate, false, std::move(completion));
}

// The common path of the three kinds of review: request picks the engine call, and the answer is
// handled here alike. Without an engine it ends at once with no answer, though the callers send
// their events all the same.
void DuplicatesMonitorActionsHandlerImpl::requestReview(const ReviewRequest& request, std::function<void(Result<void>)> completion) {
    auto engine = storageActionsHandler_.lock();
    if (!engine) return;
    std::weak_ptr<DuplicatesMonitorActionsHandlerImpl> weakSelf = weak_from_this();
    request(*engine, onMainOnce<DuplicatesMonitorReviewSpec>([weakSelf, completion](Result<DuplicatesMonitorReviewSpec> answer) {
        auto self = weakSelf.lock();
        // With the handler gone the completion is not called either, unlike in editIgnoreList,
        // whose answer captures all it needs.
        if (!self) return;
        if (answer.ok()) {
            // A missing shell does not make the review fail: success tells the caller that the
            // engine delivered a spec, not that the review was opened.
            if (auto shell = self->mainAppActionsHandler_.lock()) {
                shell->openReview(std::make_shared<const DuplicatesMonitorReviewSpec>(answer.value()));
            }
            complete(completion, Result<void>());
        } else {
            // The engine stops reviewing, so the popover does not stay in its review state.
            if (auto engine = self->storageActionsHandler_.lock()) engine->finishReview();
            complete(completion, Result<void>(answer.error()));
        }
    }));
}

// One click gives two events, one under the action's own name and one among the scan results. They
// do not wait for the engine, so a review that later fails is counted too.
void DuplicatesMonitorActionsHandlerImpl::sendReviewEvents(const char* action, EventSource source) {
    analyticsSender_->trackEvent(action, eventSourceLabel(source), std::nullopt);
    analyticsSender_->trackCustomEvent("Scan Results", "Go To Duplicates Monitor Review", eventSourceLabel(source), 1, false);
}

void DuplicatesMonitorActionsHandlerImpl::reviewAll(EventSource source, ReviewCompletion completion) {
    requestReview([](StorageActionsHandler& engine, StorageActionsHandler::ReviewCompletion answer) { engine.reviewAllRecentDuplicates(std::move(answer)); },
                  std::move(completion));
    sendReviewEvents("Click Review All", source);
}

void DuplicatesMonitorActionsHandlerImpl::review(const std::vector<objectstore::ObjectID>& ids, EventSource source,
                                                 ReviewCompletion completion) {
    requestReview([ids](StorageActionsHandler& engine, StorageActionsHandler::ReviewCompletion answer) {
        engine.reviewRecentDuplicates(ids, std::move(answer));
    }, std::move(completion));
    sendReviewEvents("Click Review", source);
}

// requestReview reports only success or failure, while this caller expects a finding, so the
// result is translated: success returns the finding that was passed in, failure carries the error
// on unchanged.
void DuplicatesMonitorActionsHandlerImpl::review(const RecentDuplicatePtr& duplicate, EventSource source, ItemCompletion completion) {
    requestReview(
        [id = duplicate->id()](StorageActionsHandler& engine, StorageActionsHandler::ReviewCompletion answer) {
            engine.reviewRecentDuplicate(id, std::move(answer));
        },
        [duplicate, completion](Result<void> result) {
            if (result.ok()) {
                complete(completion, Result<RecentDuplicatePtr>(duplicate));
            } else {
                complete(completion, Result<RecentDuplicatePtr>(result.error()));
            }
        });
    sendReviewEvents("Click Review", source);
}

void DuplicatesMonitorActionsHandlerImpl::help(EventSource source) {
    if (auto shell = mainAppActionsHandler_.lock()) shell->showHelp();
    analyticsSender_->trackEvent("Click Help", eventSourceLabel(source), std::nullopt);
}

// The sender goes only to the shell; the event has a fixed label, so clicks from different senders
// count alike. scanNow does the same.
void DuplicatesMonitorActionsHandlerImpl::openScanResults(RouterActionSender sender) {
    if (auto shell = mainAppActionsHandler_.lock()) shell->openScanResults(sender);
    analyticsSender_->trackCustomEvent("Scan Results", "Go To Detailed Results", "From Duplicates Monitor", 1, false);
}

void DuplicatesMonitorActionsHandlerImpl::scanNow(RouterActionSender sender) {
    if (auto shell = mainAppActionsHandler_.lock()) shell->openChooseLocations(sender);
    analyticsSender_->trackEvent("Click Scan Now", std::string("Menu"), std::nullopt);
}

void DuplicatesMonitorActionsHandlerImpl::openApp(EventSource source) {
    if (auto shell = mainAppActionsHandler_.lock()) shell->openQuorin();
    analyticsSender_->trackEvent("Click Open Quorin", eventSourceLabel(source), std::nullopt);
}

void DuplicatesMonitorActionsHandlerImpl::openPreferences(EventSource source) {
    if (auto shell = mainAppActionsHandler_.lock()) shell->openPreferences();
    analyticsSender_->trackEvent("Click Preferences", eventSourceLabel(source), std::nullopt);
}

// Sends the scan results event of sendReviewEvents with a fixed label, which sets a return to a
// running review apart from a newly requested one.
void DuplicatesMonitorActionsHandlerImpl::goBackToReview() {
    if (auto shell = mainAppActionsHandler_.lock()) shell->goBackToReview();
    analyticsSender_->trackCustomEvent("Scan Results", "Go To Duplicates Monitor Review", "From Review In Progress", 1, false);
}

// Neither this nor terminate sends an event, so with the shell gone both do nothing.
void DuplicatesMonitorActionsHandlerImpl::checkForUpdatesIfNeeded() {
    if (auto shell = mainAppActionsHandler_.lock()) shell->checkForUpdatesIfNeeded();
}

void DuplicatesMonitorActionsHandlerImpl::terminate() {
    if (auto shell = mainAppActionsHandler_.lock()) shell->terminate();
}

}  // namespace quorin
