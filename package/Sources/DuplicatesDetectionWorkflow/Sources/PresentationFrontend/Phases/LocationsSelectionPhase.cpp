/*
 * Decides what happens to suggested scan locations while the user has not chosen any. Offers and
 * the suggestion made after loading pass through one queue, afterPendingSuggestions(), which
 * applies finished groups in request order. An applied group is either shown as the current one or
 * its URLs go to the input model. When loading ends, a delayed step sends the shown group to the
 * router and closes the suggestion time. Phases must be created through make(), which adds the
 * screens and starts the wait.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

std::shared_ptr<LocationsSelectionPhase> LocationsSelectionPhase::make(Spec spec, Delegate& delegate, bool shouldSuggestScanLocations,
                                                                       Environment environment) {
    // The constructor leaves both screens null, because they need a weak reference to a phase that
    // is already owned by a shared pointer.
    auto phase = std::make_shared<LocationsSelectionPhase>(Key{}, std::move(spec), delegate, shouldSuggestScanLocations,
                                                           std::move(environment));
    const auto self = phase->weakSelf<LocationsSelectionPhase>();
    phase->noneScreen_ = std::make_shared<NoneLocationsSelectionScreen>(phase->spec(), self);
    phase->someScreen_ = std::make_shared<SomeLocationsSelectionScreen>(phase->spec(), self);
    // Comes last, so that a loading future that is already complete finds both screens in place.
    phase->waitForTheWorkflowToLoad();
    return phase;
}

// Both environment parts are optional and fall back to the process-wide ones. The queue starts
// from a succeeded future, so the first application has nothing to wait for.
LocationsSelectionPhase::LocationsSelectionPhase(Key, Spec spec, Delegate& delegate, bool shouldSuggestScanLocations,
                                                 Environment environment)
    : BaseDuplicatesDetectionPhase(std::move(spec), delegate),
      shouldSuggestScanLocations_(shouldSuggestScanLocations),
      timers_(environment.timers ? *environment.timers : dispatch::TimerService::shared()),
      displayProvider_(environment.displayProvider ? std::move(environment.displayProvider) : ScanLocationDisplayProvider::current()),
      pendingSuggestions_(dispatch::makeSucceededFuture()) {}

// Changes to the group go through here rather than straight to the field, so that they are made
// under its key.
void LocationsSelectionPhase::setCurrentSuggestionsGroup(ScanLocationSuggestionsGroupPtr group) {
    assign(kCurrentSuggestionsGroupKey, currentSuggestionsGroup_, std::move(group));
}

BaseDuplicatesDetectionPhase::ScreenPtr LocationsSelectionPhase::currentScreen() const {
    if (scanLocations().empty()) return noneScreen_;
    return someScreen_;
}

const DuplicatesDetectionWorkflowModule::Accessibility::LocationSelectionPhase& LocationsSelectionPhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().locationSelectionPhase();
}

// An offer can be shown only if all three hold. A group already on show is never replaced by a
// later offer.
bool LocationsSelectionPhase::suggestsOfferedURLs() const {
    return !currentSuggestionsGroup_ && !didSuggestScanLocations_ && scanLocations().empty();
}

void LocationsSelectionPhase::suggestScanLocationURLs(const std::vector<FileUrl>& urls) {
    // An empty queue is required for the shortcut: otherwise these URLs could overtake an earlier
    // offer whose group is still being made.
    if (pendingSuggestionCount_ == 0 && !suggestsOfferedURLs()) {
        inputModel()->addScanLocationURLs(urls);
        return;
    }
    // The decision waits for the group, and for the suggestions asked for earlier, so the offers
    // keep their order.
    afterPendingSuggestions(ScanLocationSuggestionsGroup::fromURLs(urls, *displayProvider_), [this, urls](const ScanLocationSuggestionsGroupPtr& group) {
        // Asked again because the state may have changed while waiting. If A and B are offered in
        // turn to an empty phase, both are queued; A becomes the current group, then B finds it
        // set and goes to the input model.
        if (suggestsOfferedURLs()) {
            setCurrentSuggestionsGroup(group);
        } else {
            inputModel()->addScanLocationURLs(urls);
        }
    });
}

void LocationsSelectionPhase::afterPendingSuggestions(const dispatch::Future<ScanLocationSuggestionsGroupPtr>& group, GroupApplication apply) {
    ++pendingSuggestionCount_;
    dispatch::Promise<void> applied;
    // The new tail is installed before waiting on the old one, so the next request lines up behind
    // this one.
    const auto earlier = std::exchange(pendingSuggestions_, applied.future());
    earlier.onComplete(executor(), [this, group, apply = std::move(apply), applied](const Result<void>&) {
        group.onComplete(executor(), [this, apply, applied](const Result<ScanLocationSuggestionsGroupPtr>& made) {
            // Lowered before the application runs, so that code called from it no longer counts
            // this request as pending.
            --pendingSuggestionCount_;
            // A group that could not be made reaches the application as null, and the queue still
            // moves on.
            apply(made.ok() ? made.value() : nullptr);
            applied.succeed();
        });
    });
}

void LocationsSelectionPhase::waitForTheWorkflowToLoad() {
    const auto workflow = presentationModel()->delegate();
    // Without a workflow an already failed future stands in. The callback ignores the result, so
    // the suggestion step runs in either case.
    const auto loading = workflow ? workflow->loadingFuture() : dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    loading.onComplete(executor(), [this](const Result<void>&) { suggestAfterLoading(); });
}

void LocationsSelectionPhase::suggestAfterLoading() {
    // When no suggestion is wanted, a ready null group takes its place, so this step still waits
    // for the offers queued before it.
    const auto home = shouldSuggestScanLocations_ ? ScanLocationSuggestionsGroup::homeFolderGroup(*displayProvider_)
                                                  : dispatch::makeSucceededFuture(ScanLocationSuggestionsGroupPtr());
    afterPendingSuggestions(home, [this](const ScanLocationSuggestionsGroupPtr& homeGroup) {
        if (!scanLocations().empty()) {
            didSuggestScanLocations_ = true;
            // Offered while the session was being restored: the user still wants them scanned.
            if (currentSuggestionsGroup_) {
                // The URLs are read before resetSuggestions() clears the group that holds them.
                inputModel()->addScanLocationURLs(currentSuggestionsGroup_->urls());
                resetSuggestions();
            }
            return;
        }
        // An offered group wins over the home folder. Without suggestions wanted, an offered group
        // stays as it is, and the timer below still runs.
        if (shouldSuggestScanLocations_) setCurrentSuggestionsGroup(currentSuggestionsGroup_ ? currentSuggestionsGroup_ : homeGroup);
        const auto added = dispatch::asyncAfter(timers_, kSuggestionDelay, dispatch::mainExecutor(),
                                                executor().bind([this] { addSuggestedScanLocations(); }));
        // Cancels the delayed step when the phase's release pool drains.
        releasePool().onDrain([added] { added.cancel(); });
    });
}

void LocationsSelectionPhase::addSuggestedScanLocations() {
    // Set even when there is no group, and before the router is called, so that offers made from
    // then on are added directly.
    didSuggestScanLocations_ = true;
    if (!currentSuggestionsGroup_) return;
    const ScanLocationsSource source(ScanLocationsSourceWithinApplication::addScanLocation, RouterActionSender::automatic);
    std::vector<ScanLocationInput> inputs;
    for (const auto& suggestion : currentSuggestionsGroup_->suggestions()) {
        inputs.push_back(ScanLocationInput{suggestion->url(), suggestion->filters(), suggestion->imageName(), suggestion->name()});
    }
    // Sends one input for each suggestion, in a single call. The group itself stays current until
    // something resets it.
    router()->addScanLocations(inputs, source);
}

const kv::PropertyTable& LocationsSelectionPhase::table() {
    using P = LocationsSelectionPhase;
    // currentScreen() is computed from the scan locations, so the table declares that dependency;
    // without it, observers of the screen would not learn of a change between empty and non-empty.
    static const auto t = kv::PropertyTableBuilder<P>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName)
                              .computed<ScanLocationSuggestionsGroupPtr>(
                                  kCurrentSuggestionsGroupKey, [](const P& p) { return p.currentSuggestionsGroup(); },
                                  [](P& p, ScanLocationSuggestionsGroupPtr group) { p.setCurrentSuggestionsGroup(std::move(group)); })
                              .dependent(kCurrentScreenKey, {kScanLocationsKey})
                              .build();
    return t;
}

}  // namespace quorin
