#pragma once
// The phase shown while the user chooses what to scan. Its screen follows the list of scan
// locations (none / some), and it offers suggested locations:
// - URLs offered to the workflow while no location exists and the suggestion time is not over
//   become the current suggestions group; later ones are added at once;
// - once the workflow has loaded (its loading future completes in any way), the phase keeps a
//   restored session's locations and adds the offered group to them (the group is then cleared),
//   or, when asked to suggest, shows the offered group or else the user's home folder; 0.8 s later the shown group is broadcast to every router
//   listener as scan-location inputs to add, and the suggestion time is over.
// Suggestion groups are made off the main thread (icons are read first) and applied in the order
// they were asked for. Main thread only; pending work is dropped with the phase. Key-value keys:
// those of the base phase and "currentSuggestionsGroup"; "currentScreen" follows "scanLocations".

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanLocationSuggestion.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

// Where the location-selection phase's clock and location icons come from.
struct LocationsSelectionEnvironment {
    dispatch::TimerService* timers = nullptr;                            // none: the process's timers
    std::shared_ptr<const ScanLocationDisplayProvider> displayProvider;  // none: the process's provider
};

class LocationsSelectionPhase final : public BaseDuplicatesDetectionPhase {
    struct Key {};

public:
    static constexpr const char* kRuntimeName = "QNLocationsSelectionPhase";
    static constexpr const char* kCurrentSuggestionsGroupKey = "currentSuggestionsGroup";
    // From the end of loading to the adding of the suggested locations.
    static constexpr dispatch::Duration kSuggestionDelay = std::chrono::milliseconds(800);

    using Environment = LocationsSelectionEnvironment;

    // Makes both screens, then waits for the workflow's loading future.
    static std::shared_ptr<LocationsSelectionPhase> make(Spec spec, Delegate& delegate, bool shouldSuggestScanLocations,
                                                         Environment environment = {});
    LocationsSelectionPhase(Key, Spec spec, Delegate& delegate, bool shouldSuggestScanLocations, Environment environment);

    const std::shared_ptr<NoneLocationsSelectionScreen>& noneScreen() const { return noneScreen_; }
    const std::shared_ptr<SomeLocationsSelectionScreen>& someScreen() const { return someScreen_; }
    const ScanLocationSuggestionsGroupPtr& currentSuggestionsGroup() const { return currentSuggestionsGroup_; }
    void setCurrentSuggestionsGroup(ScanLocationSuggestionsGroupPtr group);
    // Whether the suggestion time is over: URLs offered from now on are added at once.
    bool didSuggestScanLocations() const { return didSuggestScanLocations_; }

    // Offers URLs as suggestions, or adds them at once (see above).
    void suggestScanLocationURLs(const std::vector<FileUrl>& urls);
    void resetSuggestions() { setCurrentSuggestionsGroup(nullptr); }
    void willResignActive() override { resetSuggestions(); }

    std::vector<ScreenPtr> screens() const override { return {noneScreen_, someScreen_}; }
    ScreenPtr currentScreen() const override;
    const Accessibility::LocationSelectionPhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    using GroupApplication = std::function<void(const ScanLocationSuggestionsGroupPtr&)>;

    void waitForTheWorkflowToLoad();
    void suggestAfterLoading();
    void addSuggestedScanLocations();
    bool suggestsOfferedURLs() const;
    // Runs `apply` with the group once it is made and every earlier application has run.
    void afterPendingSuggestions(const dispatch::Future<ScanLocationSuggestionsGroupPtr>& group, GroupApplication apply);

    std::shared_ptr<NoneLocationsSelectionScreen> noneScreen_;
    std::shared_ptr<SomeLocationsSelectionScreen> someScreen_;
    ScanLocationSuggestionsGroupPtr currentSuggestionsGroup_;
    bool didSuggestScanLocations_ = false;
    const bool shouldSuggestScanLocations_;
    dispatch::TimerService& timers_;
    const std::shared_ptr<const ScanLocationDisplayProvider> displayProvider_;
    dispatch::Future<void> pendingSuggestions_;
    int pendingSuggestionCount_ = 0;
};

}  // namespace quorin
