/*
 * Gives the workflow's phase and screen classes their answers to the window's presentation keys,
 * such as button titles, validations and the look of the main circle, and sends a screen's main,
 * secondary and back actions to the router. The add functions build entries per class with a
 * chained builder and collect them in one list, which is then handed to the shared registry.
 * General classes supply defaults, and more specific ones give their own values for the same keys.
 * Registration must happen before any of these classes has its property table built. The action
 * functions choose the router call by the screen's class.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "platform/kv/PropertyTableExtensions.h"

namespace quorin::presentation {

namespace {

using V = RouterValidationResult;
using Embedded = QNEmbeddedPhaseViewController;

// Called from inside getters, so the title is looked up when the key is read and not when the
// entries are registered.
std::string text(const char* key) { return QuorinModule::localized(key); }

// Compares the numeric values of the enumerators, so the result depends on the order in which
// RouterValidationResult declares them. Reordering that enumeration would change when the Add
// Location button shows.
V smaller(V a, V b) { return static_cast<int>(a) <= static_cast<int>(b) ? a : b; }

// Validations are read from the router, which asks its validator (the presented screen) and
// answers hidden without one.
V fromRouter(const BaseDuplicatesDetectionScreen& s, V (DuplicatesDetectionRouter::*validation)() const) {
    // The router is fetched on each read, so a getter holds no pointer to it between reads.
    const auto& router = s.router();
    return router ? ((*router).*validation)() : V::hidden;
}

// A screen without a phase counts as having no locations, which keeps the Add Location button from
// being offered on that ground.
std::size_t locationCount(const BaseLocationsSelectionScreen& s) {
    const auto phase = s.phase();
    return phase ? phase->scanLocations().size() : 0;
}

// Without a phase the answer is false, which hides the back button of the clean results.
bool hasRemainingDuplicates(const CleanResultsScreen& s) {
    const auto phase = s.phase();
    return phase && phase->hasRemainingDuplicates();
}

// Without a phase the count is 0, so the circle then shows the nothing-cleaned state.
std::int64_t cleanedCount(const CleanResultsScreen& s) {
    const auto phase = s.phase();
    return phase ? phase->numberOfSuccessfulyCleanedDuplicates() : 0;
}

// One class's entries: its keys and the key paths they follow.
template <typename C>
struct Entries {
    // T is spelled out at each use because it becomes the registered value type of the key. Keys
    // holding plain enumerations are registered as std::int64_t and not as the enum type, so an
    // entry added for such a key should use the same type.
    template <typename T, typename Getter>
    Entries& key(const char* name, Getter getter) {
        extension.template computed<C, T>(name, std::move(getter));
        // Returning the object allows a whole class to be written as one chain on a temporary. The
        // temporary lives until the end of the full expression, which is long enough for add to
        // copy the extension out of it.
        return *this;
    }
    template <typename T>
    Entries& constant(const char* name, T value) {
        // The value is copied into the getter and the object is ignored, so a constant needs no
        // dependsOn.
        return key<T>(name, [value](const C&) { return value; });
    }
    // Paths start at the object that owns the key, as in phase.scanLocations. Every changing value
    // a getter reads should be listed, or a view that observes the key may keep showing an old
    // answer.
    Entries& dependsOn(const char* name, std::vector<std::string> paths) {
        extension.dependent(name, std::move(paths));
        return *this;
    }
    kv::PropertyTableExtension extension;
};

// Drops the class parameter of Entries, so that entries for different classes fit in one vector.
// The name is held as a bare pointer and must outlive the list.
struct Registration {
    const char* className;
    kv::PropertyTableExtension extension;
};

// C should declare its own kRuntimeName. If it merely inherited one, its entries would be filed
// under the base class's name.
template <typename C>
void add(std::vector<Registration>& out, const Entries<C>& entries) {
    out.push_back({C::kRuntimeName, entries.extension});
}

void addPhases(std::vector<Registration>& out) {
    // Defaults for phases that say nothing themselves: no progress and no detailed result.
    add(out, Entries<BaseDuplicatesDetectionPhase>()
                 .constant<float>(kDetectionFractionCompletedKey, 0.0f)
                 .constant<bool>(kShowsDetailedDetectionResultKey, false));
    // The cast to float matches the type under which the fraction key is registered everywhere
    // here.
    add(out, Entries<ScanningProgressPhase>()
                 .key<float>(kDetectionFractionCompletedKey, [](const ScanningProgressPhase& p) { return float(p.fractionCompleted()); })
                 .dependsOn(kDetectionFractionCompletedKey, {"fractionCompleted"}));
    // Once results exist the scan is complete, so the fraction is fixed at 1 and needs no
    // dependency.
    add(out, Entries<ScanResultsPhase>()
                 .constant<float>(kDetectionFractionCompletedKey, 1.0f)
                 // Identity: two screens of equal content are still two screens.
                 .key<bool>(kShowsDetailedDetectionResultKey,
                            [](const ScanResultsPhase& p) {
                                // The null test matters: without it, a phase with neither a
                                // current nor a detailed screen would compare two null pointers as
                                // equal and claim to show detailed results.
                                const auto detailed = p.detailedScreen();
                                return detailed && p.currentScreen().get() == detailed.get();
                            })
                 .dependsOn(kShowsDetailedDetectionResultKey, {"currentScreen"}));
    // Cleaning reports through the same fraction key as scanning, so one consumer can follow both
    // phases.
    add(out, Entries<CleaningProgressPhase>()
                 .key<float>(kDetectionFractionCompletedKey, [](const CleaningProgressPhase& p) { return float(p.fractionCompleted()); })
                 .dependsOn(kDetectionFractionCompletedKey, {"fractionCompleted"}));
    add(out, Entries<CleanResultsPhase>().constant<float>(kDetectionFractionCompletedKey, 1.0f));
}

void addBaseScreen(std::vector<Registration>& out) {
    using S = BaseDuplicatesDetectionScreen;
    // These are the answers of a screen that adds nothing: buttons hidden, diagram hidden, no
    // embedded controller. The progress type before dismissal reads the screen's own progress
    // type, so a cleaning screen, which sets only the latter to 6, answers 6 for both. The
    // dependency makes a change of the first count as a change of the second. Screens with a
    // closing animation give the second key a value of their own.
    add(out, Entries<S>()
                 .constant<std::string>(kTitleForMainActionButtonKey, {})
                 .constant<std::string>(kTitleForSecondaryActionButtonKey, {})
                 .key<std::string>(kTitleForBackActionButtonKey, [](const S&) { return text("Start Over"); })
                 .constant<V>(kValidationOfMainActionKey, V::hidden)
                 .constant<V>(kValidationOfSecondaryActionKey, V::hidden)
                 .constant<V>(kValidationOfBackActionKey, V::hidden)
                 .key<QColor>(kBackButtonTextColorKey, [](const S&) { return backButtonTextColor(); })
                 .constant<bool>(kBackgroundViewContentsHiddenKey, false)
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypeLight)
                 .constant<std::int64_t>(kMainCirclePositionKey, QNMainCirclePositionRegular)
                 .constant<double>(kMainCircleScaleKey, kRegularCircleScale)
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeNone)
                 .key<std::int64_t>(kMainCircleProgressTypeBeforeDismissKey,
                                    [](const S& s) { return s.value<std::int64_t>(kMainCircleProgressTypeKey).value_or(QNMainCircleProgressTypeNone); })
                 .dependsOn(kMainCircleProgressTypeBeforeDismissKey, {kMainCircleProgressTypeKey})
                 .constant<bool>(kDiagramHiddenKey, true)
                 .constant<std::int64_t>(kLogoViewVisibilityKey, QNLogoViewVisibilityVisible)
                 .constant<std::int64_t>(kAchievementButtonAppearanceKey, QNAchievementButtonAppearanceRegular)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::none));
    // The undefined position means the circle has no place yet, so it is not animated when the
    // next screen gives it one.
    add(out, Entries<LoadingStateScreen>()
                 .constant<std::int64_t>(kMainCirclePositionKey, QNMainCirclePositionUndefined)
                 .constant<std::int64_t>(kLogoViewVisibilityKey, QNLogoViewVisibilityHidden)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::loadingState));
}

void addLocationsScreens(std::vector<Registration>& out) {
    using S = BaseLocationsSelectionScreen;
    // Shared by the screens with and without chosen locations; the two entries further down change
    // only what differs between them.
    add(out, Entries<S>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const S&) { return text("Scan for Duplicates"); })
                 .key<V>(kValidationOfMainActionKey, [](const S& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartScan); })
                 .dependsOn(kValidationOfMainActionKey, {"router.validationOfStartScan"})
                 .key<std::string>(kTitleForSecondaryActionButtonKey, [](const S&) { return text("Add Location\u2026"); })
                 // A disabled router answer stays disabled; an enabled one shows only once a
                 // location is chosen.
                 .key<V>(kValidationOfSecondaryActionKey,
                         [](const S& s) {
                             // With no location the limit is hidden, with one or more it is
                             // enabled, and smaller then weighs it against the router's answer.
                             // The locations are a dependency of their own because the count can
                             // change while the router's answer stays the same.
                             const V byLocations = locationCount(s) >= 1 ? V::enabled : V::hidden;
                             return smaller(fromRouter(s, &DuplicatesDetectionRouter::validationOfAddScanLocations), byLocations);
                         })
                 .dependsOn(kValidationOfSecondaryActionKey, {"router.validationOfAddScanLocations", "phase.scanLocations"})
                 // Shown only when starting over is possible, never as disabled.
                 .key<V>(kValidationOfBackActionKey,
                         [](const S& s) {
                             // Turns a disabled answer into hidden. The brief results screen, by
                             // contrast, passes the router's answer for the same action through
                             // unchanged.
                             return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartOverWorkflow) == V::enabled ? V::enabled
                                                                                                                     : V::hidden;
                         })
                 .dependsOn(kValidationOfBackActionKey, {"router.validationOfStartOverWorkflow"})
                 .constant<std::int64_t>(kLogoViewVisibilityKey, QNLogoViewVisibilityHidden)
                 .constant<bool>(kShowsDescriptionKey, false));
    // Replaces both router-driven validations with a fixed hidden, while the back button keeps the
    // rule of the shared location entries.
    add(out, Entries<NoneLocationsSelectionScreen>()
                 .constant<V>(kValidationOfMainActionKey, V::hidden)
                 .constant<V>(kValidationOfSecondaryActionKey, V::hidden)
                 .constant<std::int64_t>(kMainCirclePositionKey, QNMainCirclePositionCenter)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::addScanLocations));
    // Moves the circle to the left, gives it its own scale and turns on the description, while the
    // button rules stay those of the shared entries.
    add(out, Entries<SomeLocationsSelectionScreen>()
                 .constant<std::int64_t>(kMainCirclePositionKey, QNMainCirclePositionShiftedLeft)
                 .constant<double>(kMainCircleScaleKey, kChosenLocationsCircleScale)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::addMoreScanLocations)
                 .constant<bool>(kShowsDescriptionKey, true));
}

void addProgressScreens(std::vector<Registration>& out) {
    using S = BaseScanningProgressScreen;
    // Common to both scanning screens. No secondary or back entries are given, so these buttons
    // stay hidden by the base defaults.
    add(out, Entries<S>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const S&) { return text("Stop"); })
                 .key<V>(kValidationOfMainActionKey, [](const S& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStopScan); })
                 .dependsOn(kValidationOfMainActionKey, {"router.validationOfStopScan"})
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypeDark)
                 .constant<double>(kMainCircleScaleKey, kProgressCircleScale)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::scanProgress));
    // While the amount of work is unknown the circle shows estimation (2), and on leaving the
    // screen it asks for the finishing form (3). The scale set here takes the place of the
    // progress scale above.
    add(out, Entries<IndeterminateScanningProgressScreen>()
                 .constant<double>(kMainCircleScaleKey, kEstimationCircleScale)
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeEstimation)
                 .constant<std::int64_t>(kMainCircleProgressTypeBeforeDismissKey, QNMainCircleProgressTypeEstimationFinishing));
    // Follows the same pattern for the measured part of the scan: 4 while it runs, 5 before the
    // screen is dismissed.
    add(out, Entries<DeterminateScanningProgressScreen>()
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeScanning)
                 .constant<std::int64_t>(kMainCircleProgressTypeBeforeDismissKey, QNMainCircleProgressTypeScanningFinishing));
    using C = CleaningProgressScreen;
    // Looks like a scanning screen but asks the router about stopping the clean. It has no entry
    // for the progress type before dismissal, so the base getter repeats the cleaning type.
    add(out, Entries<C>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const C&) { return text("Stop"); })
                 .key<V>(kValidationOfMainActionKey, [](const C& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStopClean); })
                 .dependsOn(kValidationOfMainActionKey, {"router.validationOfStopClean"})
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypeDark)
                 .constant<double>(kMainCircleScaleKey, kProgressCircleScale)
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeCleaning)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::cleanProgress));
}

void addResultsScreens(std::vector<Registration>& out) {
    add(out, Entries<BaseScanResultsScreen>().constant<Embedded>(kEmbeddedViewControllerKey, Embedded::none));
    // The fraction is set on the screen itself here, whereas the other entries for this key belong
    // to phases.
    add(out, Entries<NoDuplicatesFoundScreen>()
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypeDark)
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeNothingFound)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::noScanResults)
                 .constant<float>(kDetectionFractionCompletedKey, 1.0f));
    using B = BriefScanResultsScreen;
    // This is the only entry that shows the diagram. The back button can appear disabled here,
    // since the router's answer is used as it is.
    add(out, Entries<B>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const B&) { return text("Remove Duplicates"); })
                 .key<V>(kValidationOfMainActionKey, [](const B& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartClean); })
                 .dependsOn(kValidationOfMainActionKey, {"router.validationOfStartClean"})
                 .key<V>(kValidationOfBackActionKey,
                         [](const B& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartOverWorkflow); })
                 .dependsOn(kValidationOfBackActionKey, {"router.validationOfStartOverWorkflow"})
                 .constant<std::int64_t>(kMainCircleProgressTypeKey, QNMainCircleProgressTypeNone)
                 .constant<bool>(kDiagramHiddenKey, false)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::briefScanResults));
    using D = DetailedScanResultsScreen;
    // The back button has two meanings here, chosen by allowsReviewingCleanResults: return to the
    // removal summary or to the brief results. Title, validation and performBackAction each make
    // this choice separately, so a change to one has to be made in all three.
    add(out, Entries<D>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const D&) { return text("Remove Duplicates"); })
                 .key<V>(kValidationOfMainActionKey, [](const D& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartClean); })
                 .dependsOn(kValidationOfMainActionKey, {"router.validationOfStartClean"})
                 .key<std::string>(kTitleForBackActionButtonKey,
                                   [](const D& s) { return text(s.allowsReviewingCleanResults() ? "Removal Summary" : "Back to Summary"); })
                 .dependsOn(kTitleForBackActionButtonKey, {"allowsReviewingCleanResults"})
                 .key<V>(kValidationOfBackActionKey,
                         [](const D& s) {
                             // Only the answer for the chosen destination counts. With reviewing
                             // allowed, a disabled brief-results action has no effect on the
                             // button.
                             return s.allowsReviewingCleanResults() ? fromRouter(s, &DuplicatesDetectionRouter::validationOfShowCleanResults)
                                                                    : fromRouter(s, &DuplicatesDetectionRouter::validationOfShowBriefScanResults);
                         })
                 // Both router answers and the choice between them: the button must not go stale
                 // once the clean results become reviewable.
                 .dependsOn(kValidationOfBackActionKey, {"router.validationOfShowBriefScanResults", "router.validationOfShowCleanResults",
                                                         "allowsReviewingCleanResults"})
                 .key<QColor>(kBackButtonTextColorKey, [](const D&) { return detailedResultsBackButtonTextColor(); })
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypePale)
                 .constant<std::int64_t>(kMainCirclePositionKey, QNMainCirclePositionBackground)
                 .constant<double>(kMainCircleScaleKey, kDetailedResultsCircleScale)
                 .constant<std::int64_t>(kLogoViewVisibilityKey, QNLogoViewVisibilityDimmed)
                 .constant<std::int64_t>(kAchievementButtonAppearanceKey, QNAchievementButtonAppearanceLight)
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::detailedScanResults));
    using R = CleanResultsScreen;
    // Share is enabled without asking the router, because performMainAction does not handle it.
    // Start Over is offered as the secondary action, and the back button, which also starts over,
    // joins it only under the condition below.
    add(out, Entries<R>()
                 .key<std::string>(kTitleForMainActionButtonKey, [](const R&) { return text("Share"); })
                 .constant<V>(kValidationOfMainActionKey, V::enabled)
                 .key<std::string>(kTitleForSecondaryActionButtonKey, [](const R&) { return text("Start Over"); })
                 .key<V>(kValidationOfSecondaryActionKey,
                         [](const R& s) { return fromRouter(s, &DuplicatesDetectionRouter::validationOfStartOverWorkflow); })
                 .dependsOn(kValidationOfSecondaryActionKey, {"router.validationOfStartOverWorkflow"})
                 .key<V>(kValidationOfBackActionKey,
                         [](const R& s) {
                             // With no duplicates left the button is hidden whatever the router
                             // says. The phase's flag is therefore a dependency beside the
                             // router's answer.
                             return hasRemainingDuplicates(s) ? fromRouter(s, &DuplicatesDetectionRouter::validationOfStartOverWorkflow)
                                                              : V::hidden;
                         })
                 .dependsOn(kValidationOfBackActionKey, {"router.validationOfStartOverWorkflow", "phase.hasRemainingDuplicates"})
                 .constant<std::int64_t>(kMainCircleBackgroundTypeKey, QNMainCircleBackgroundTypeDark)
                 .key<std::int64_t>(kMainCircleProgressTypeKey,
                                    [](const R& s) -> std::int64_t {
                                        // One cleaned duplicate is enough: a count of 1 gives the
                                        // complete state (7) even if others remain, and 0 gives
                                        // the nothing-cleaned state (8).
                                        return cleanedCount(s) >= 1 ? QNMainCircleProgressTypeCleanupComplete : QNMainCircleProgressTypeNothingCleaned;
                                    })
                 .dependsOn(kMainCircleProgressTypeKey, {"phase.numberOfSuccessfulyCleanedDuplicates"})
                 .constant<Embedded>(kEmbeddedViewControllerKey, Embedded::cleanResults));
}

Result<void> registerAll() {
    std::vector<Registration> registrations;
    addPhases(registrations);
    addBaseScreen(registrations);
    addLocationsScreens(registrations);
    addProgressScreens(registrations);
    addResultsScreens(registrations);
    auto& registry = kv::PropertyTableExtensions::shared();
    // All or nothing: a partial set would mix the window's answers with missing keys.
    for (const auto& registration : registrations) {
        // This pass only checks, so finding a table already built returns an error before any
        // extension has been registered. Merging it with the loop below would leave the classes
        // ahead of the failing one registered.
        if (registry.isBuilt(registration.className)) {
            return Error(kv::kPropertyTableExtensionsErrorDomain, kv::kExtendedTableAlreadyBuilt,
                         std::string("the property table of ") + registration.className + " was built before the window's keys");
        }
    }
    // Each extension is moved out because the local list is not used again afterwards.
    for (auto& registration : registrations) {
        if (auto done = registry.registerExtension(registration.className, std::move(registration.extension)); !done.ok()) return done;
    }
    return {};
}

// Returns void so that callers can log and leave in a single return statement.
void ignored(const BaseDuplicatesDetectionScreen& screen, const char* action) {
    Logger::instance().log(std::string(action) + " of screen " + screen.name() + ", which has none: ignored", "QNPresentationAttributes");
}

}  // namespace

Result<void> registerPresentationAttributes() {
    // The static local runs the registration once, even with concurrent first calls. Later calls
    // get the stored result, so a failure is reported again and not retried.
    static const Result<void> result = registerAll();
    return result;
}

// The casts to the two base screen classes cover their subclasses, so a new location or scanning
// screen derived from them needs no line here. Brief and detailed results are named one by one,
// which leaves the no-duplicates screen to the log message at the end.
void performMainAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender) {
    const auto& router = screen.router();
    if (!router) return ignored(screen, "The main action");
    if (dynamic_cast<BaseLocationsSelectionScreen*>(&screen)) return router->startScan(sender);
    if (dynamic_cast<BaseScanningProgressScreen*>(&screen)) return router->stopScan(sender);
    if (dynamic_cast<BriefScanResultsScreen*>(&screen) || dynamic_cast<DetailedScanResultsScreen*>(&screen)) {
        return router->startClean(sender);
    }
    if (dynamic_cast<CleaningProgressScreen*>(&screen)) return router->stopClean(sender);
    // The clean results' "Share" has no behaviour of its own: the phase's share controls share.
    ignored(screen, "The main action");
}

// Only location screens and the clean results have a secondary action, matching the classes that
// register a secondary title above. Other screens, and any screen without a router, end in a log
// entry.
void performSecondaryAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender) {
    const auto& router = screen.router();
    if (!router) return ignored(screen, "The secondary action");
    if (dynamic_cast<BaseLocationsSelectionScreen*>(&screen)) return router->launchAddScanLocationsPanel(sender);
    if (dynamic_cast<CleanResultsScreen*>(&screen)) return router->startOverWorkflow(sender, RouterCallback{});
    ignored(screen, "The secondary action");
}

void performBackAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender) {
    const auto& router = screen.router();
    if (!router) return ignored(screen, "The back action");
    if (const auto* detailed = dynamic_cast<DetailedScanResultsScreen*>(&screen)) {
        // Must agree with the title and validation registered for the detailed screen, or the
        // button would lead somewhere other than its label says.
        if (detailed->allowsReviewingCleanResults()) return router->showCleanResults(sender);
        return router->showScanResults(sender, false, nullptr);
    }
    // Unlike the other two actions, there is no logged fallback by class: any screen with a
    // router, other than the detailed results, starts over. This fits the default back title,
    // Start Over.
    router->startOverWorkflow(sender, RouterCallback{});
}

}  // namespace quorin::presentation
