/*
 * Turns each workflow operation into one call on the listeners and reads each validation answer
 * from the current validator. Operations go through broadcast(), which runs a small lambda per
 * listener; questions go through validator(), with a fallback when it returns null. The property
 * table offers most of the same answers by key and ties them to the validator's keys, while
 * setValidator announces a replacement to whoever observes them. The two sides are independent: an
 * operation is broadcast without asking the validator whether it is allowed.
 */
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"

namespace quorin {

const kv::PropertyTable& DuplicatesDetectionRouter::table() {
    using R = DuplicatesDetectionRouter;
    using ValidatorPtr = std::shared_ptr<QNDuplicatesDetectionRouterValidator>;
    // Built by the lambda on the first call and then kept, so the returned reference stays valid
    // and later calls do no building. The language makes this first initialization thread-safe.
    static const auto built = [] {
        kv::PropertyTableBuilder<R> builder;
        // The one entry with a setter. Writing it by key goes through setValidator, so it is
        // announced like a direct call.
        builder.computed<ValidatorPtr>(
            kValidatorKey, [](const R& r) { return r.validator(); },
            [](R& r, ValidatorPtr validator) { r.setValidator(validator); });
        // Uses the same key on both sides: "titleOfStopScanButton" is made dependent on
        // "validator.titleOfStopScanButton". A property whose name differs between router and
        // validator could not be tied with this helper.
        const auto followValidator = [&builder](const std::string& key) {
            builder.dependent(key, {std::string(kValidatorKey) + "." + key});
        };
        builder.computed<SelectionStrategies>("validReselectionStrategies", [](const R& r) { return r.validReselectionStrategies(); })
            .computed<std::string>("titleOfStopScanButton", [](const R& r) { return r.titleOfStopScanButton(); })
            .computed<std::string>("titleOfStopScanMenuItem", [](const R& r) { return r.titleOfStopScanMenuItem(); })
            .computed<RouterValidationResult>("validationOfAllEquivalencesExpansion",
                                              [](const R& r) { return r.validationOfAllEquivalencesExpansion(); });
        followValidator("validReselectionStrategies");
        followValidator("titleOfStopScanButton");
        followValidator("titleOfStopScanMenuItem");
// The name serves as both key text and getter call, so the two cannot drift apart when a
// validation is renamed. The expansion uses the local builder and followValidator, so it works
// only inside this lambda, and it supplies its own semicolons.
#define QUORIN_ROUTER_VALIDATION_PROPERTY(name)                                                   \
    builder.computed<RouterValidationResult>(#name, [](const R& r) { return r.name(); }); \
    followValidator(#name);
        QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_ROUTER_VALIDATION_PROPERTY)
#undef QUORIN_ROUTER_VALIDATION_PROPERTY
        return builder.build();
    }();
    return built;
}

// The cast gives null both when no validator is set and when the one set is of another type, so
// the methods below treat these cases alike. The returned pointer shares ownership, which keeps
// the validator alive while a caller uses it.
std::shared_ptr<QNDuplicatesDetectionRouterValidator> DuplicatesDetectionRouter::validator() const {
    return std::dynamic_pointer_cast<QNDuplicatesDetectionRouterValidator>(baseValidator());
}

void DuplicatesDetectionRouter::setValidator(const std::shared_ptr<QNDuplicatesDetectionRouterValidator>& validator) {
    // The will call must come before the store and the did call after it, so that observers are
    // told around the actual change. Calling setBaseValidator alone from elsewhere would leave out
    // this pair.
    willChangeValueForKey(kValidatorKey);
    setBaseValidator(validator);
    didChangeValueForKey(kValidatorKey);
}

// --- broadcasts

void DuplicatesDetectionRouter::askOfTermination(const TerminationSuspender& suspender) {
    // Capturing by reference is enough here and in the operations below because the broadcast
    // finishes before the method returns. If delivery were ever deferred, these captures would
    // dangle and the arguments would have to be copied. All listeners receive the same suspender
    // object.
    broadcast([&](auto& l) { l.askOfTermination(*this, suspender); });
}
void DuplicatesDetectionRouter::launchAppropriateScanLocationsPanel(Sender sender) {
    broadcast([&](auto& l) { l.launchAppropriateScanLocationsPanel(sender, *this); });
}
void DuplicatesDetectionRouter::launchAddScanLocationsPanel(Sender sender) {
    broadcast([&](auto& l) { l.launchAddScanLocationsPanel(sender, *this); });
}
void DuplicatesDetectionRouter::launchSuggestedSpacesPanel(Sender sender) {
    broadcast([&](auto& l) { l.launchSuggestedSpacesPanel(sender, *this); });
}
void DuplicatesDetectionRouter::suggestScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source) {
    // The URLs go out exactly as given, including an empty list or repeated entries.
    // acceptableURLsFromScanLocationURLs is a separate question that the caller has to ask
    // beforehand.
    broadcast([&](auto& l) { l.suggestScanLocationURLs(urls, source, *this); });
}
void DuplicatesDetectionRouter::addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source) {
    broadcast([&](auto& l) { l.addScanLocationURLs(urls, source, *this); });
}
void DuplicatesDetectionRouter::addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource& source) {
    broadcast([&](auto& l) { l.addScanLocations(inputs, source, *this); });
}
void DuplicatesDetectionRouter::removeScanLocations(const ScanLocationViewModels& scanLocations) {
    broadcast([&](auto& l) { l.removeScanLocations(scanLocations, *this); });
}
void DuplicatesDetectionRouter::startScan(Sender sender) {
    // Nothing here checks validationOfStartScan or a running scan: with no listener acting on it
    // the call has no effect, and calling it twice sends two notices.
    broadcast([&](auto& l) { l.startScan(sender, *this); });
}
void DuplicatesDetectionRouter::didStartScan(const std::vector<ScanLocationPtr>& scanLocations) {
    broadcast([&](auto& l) { l.didStartScan(scanLocations, *this); });
}
void DuplicatesDetectionRouter::stopScan(Sender sender) {
    broadcast([&](auto& l) { l.stopScan(sender, *this); });
}
void DuplicatesDetectionRouter::didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat& stat) {
    // One notice covers both endings; the stopped flag is what lets listeners tell them apart.
    broadcast([&](auto& l) { l.didFinishScan(durationSeconds, stopped, stat, *this); });
}
void DuplicatesDetectionRouter::rescan(Sender sender) {
    broadcast([&](auto& l) { l.rescan(sender, *this); });
}
void DuplicatesDetectionRouter::showScanResults(Sender sender, std::optional<bool> isDetailed,
                                                const FilteringCriterionBoxPtr& criterion) {
    // isDetailed is passed on undecided, so listeners must tell an absent value from false.
    broadcast([&](auto& l) { l.showScanResults(sender, isDetailed, criterion, *this); });
}
void DuplicatesDetectionRouter::showCleanResults(Sender sender) {
    // The listener's member takes no router here, nor in finishReview, so a listener that wants to
    // answer through the router needs its own way to reach it.
    broadcast([&](auto& l) { l.showCleanResults(sender); });
}
void DuplicatesDetectionRouter::switchDetailedScanResults(Sender sender, bool toGridMode) {
    broadcast([&](auto& l) { l.switchDetailedScanResults(sender, toGridMode, *this); });
}
void DuplicatesDetectionRouter::toggleDuplicateSelection(Sender sender) {
    broadcast([&](auto& l) { l.toggleDuplicateSelection(sender, *this); });
}
void DuplicatesDetectionRouter::filterScanResultsWithString(const std::string& text, bool inGridMode) {
    // The listener's member has a different name from the router's, as it has for
    // shareCleanResults, didUndoAction and didRedoAction. Search for the name called in the lambda
    // to find the overrides.
    broadcast([&](auto& l) { l.filterScanResultsWithFilteringString(text, inGridMode, *this); });
}
void DuplicatesDetectionRouter::startClean(Sender sender) {
    broadcast([&](auto& l) { l.startClean(sender, *this); });
}
void DuplicatesDetectionRouter::didStartClean(Sender sender, const DuplicatesDetectionStat& stat, bool isImmediate) {
    broadcast([&](auto& l) { l.didStartClean(sender, stat, isImmediate, *this); });
}
void DuplicatesDetectionRouter::stopClean(Sender sender) {
    broadcast([&](auto& l) { l.stopClean(sender, *this); });
}
void DuplicatesDetectionRouter::didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat) {
    broadcast([&](auto& l) { l.didFinishClean(result, stat, *this); });
}
void DuplicatesDetectionRouter::showRemainingScanResults(Sender sender) {
    broadcast([&](auto& l) { l.showRemainingScanResults(sender, *this); });
}
void DuplicatesDetectionRouter::reviewTrashed(Sender sender) {
    broadcast([&](auto& l) { l.reviewTrashed(sender, *this); });
}
void DuplicatesDetectionRouter::resetWorkflow() {
    broadcast([&](auto& l) { l.resetWorkflow(*this); });
}
void DuplicatesDetectionRouter::startOverWorkflow(Sender sender, bool suppressAlert, const RouterCallback& callback) {
    // The router never runs the callback itself; it hands the same one to each listener. With two
    // listeners that both run it, it runs twice, and with none it does not run at all. A callback
    // that must act at most once needs its own guard, such as the one KeptRouterCallback::start
    // returns. The same holds for finishReview and showSimilarsTip.
    broadcast([&](auto& l) { l.startOverWorkflow(sender, suppressAlert, *this, callback); });
}
void DuplicatesDetectionRouter::startReview(Sender sender, const DuplicatesMonitorReviewSpec& spec,
                                            DuplicatesDetectionRouter& router) {
    // The listeners reached are this router's, but the router they are given is the argument. If
    // it is a different one, whatever they call on it goes to that router's listeners.
    broadcast([&](auto& l) { l.startReview(sender, spec, router); });
}
void DuplicatesDetectionRouter::finishReview(Sender sender, const RouterCallback& callback) {
    broadcast([&](auto& l) { l.finishReview(sender, callback); });
}
void DuplicatesDetectionRouter::shareCleanResults(Sender sender, std::int64_t totalCleanedSize) {
    broadcast([&](auto& l) { l.didShareCleanResults(sender, totalCleanedSize, *this); });
}
void DuplicatesDetectionRouter::didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>& screen) {
    broadcast([&](auto& l) { l.didSwitchToScreen(screen, *this); });
}
void DuplicatesDetectionRouter::didUndoAction(const std::string& name) {
    broadcast([&](auto& l) { l.didUndoActionWithNamed(name, *this); });
}
void DuplicatesDetectionRouter::didRedoAction(const std::string& name) {
    broadcast([&](auto& l) { l.didRedoActionWithNamed(name, *this); });
}
void DuplicatesDetectionRouter::changeOrderingCriterion(std::optional<OrderingCriterion> criterion, bool isAscending) {
    broadcast([&](auto& l) {
        // Created inside the lambda, so it runs once per listener: three listeners mean three
        // boxes. Moving it out of the lambda would make them share one. Filtering criteria, by
        // contrast, arrive already boxed and are shared by all listeners.
        OrderingCriterionBoxPtr box = criterion ? std::make_shared<OrderingCriterionBox>(*criterion) : nullptr;
        l.changeOrderingCriterion(box, isAscending, *this);
    });
}
void DuplicatesDetectionRouter::putBackAll(Sender sender) {
    broadcast([&](auto& l) { l.putBackAll(sender, *this); });
}
void DuplicatesDetectionRouter::reselect(Sender sender, SelectionStrategy strategy) {
    broadcast([&](auto& l) { l.reselect(sender, strategy, *this); });
}
void DuplicatesDetectionRouter::reselect(Sender sender, SelectionStrategy strategy, const FilteringCriterionBoxPtr& criterion) {
    // Goes to a separate listener overload, even when the criterion is null. Neither overload
    // falls back to the other, so a listener that handles both kinds of reselection has to
    // override both.
    broadcast([&](auto& l) { l.reselect(sender, strategy, criterion, *this); });
}
void DuplicatesDetectionRouter::deselectAll(Sender sender) {
    broadcast([&](auto& l) { l.deselectAll(sender, *this); });
}
void DuplicatesDetectionRouter::changeFilterSelection(const FilteringCriterionBoxPtr& criterion, Sender) {
    broadcast([&](auto& l) { l.changeFilterSelection(criterion, *this); });
}
void DuplicatesDetectionRouter::didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule,
                                                                         SmartSelectionRuleSuggestionResolution resolution,
                                                                         bool isPermanent) {
    broadcast([&](auto& l) { l.didResolveSuggestionOfSmartSelectionRule(rule, resolution, isPermanent, *this); });
}
void DuplicatesDetectionRouter::exportSelectedDuplicates(Sender sender) {
    broadcast([&](auto& l) { l.exportSelectedDuplicates(sender, *this); });
}
void DuplicatesDetectionRouter::exportEquivalencesJSON(Sender sender) {
    broadcast([&](auto& l) { l.exportEquivalencesJSON(sender, *this); });
}
void DuplicatesDetectionRouter::showSimilarsTip(const RouterCallback& callback) {
    broadcast([&](auto& l) { l.showSimilarsTip(*this, callback); });
}
void DuplicatesDetectionRouter::hideSimilarsTip() {
    broadcast([&](auto& l) { l.hideSimilarsTip(*this); });
}
void DuplicatesDetectionRouter::addToIgnoreListWithDuplicateViewModels(const DuplicateViewModels& viewModels) {
    broadcast([&](auto& l) { l.addToIgnoreListWithDuplicateViewModels(viewModels, *this); });
}
void DuplicatesDetectionRouter::resolveOriginalSelectionWarning(bool selectionApproved, bool suppressWarning) {
    broadcast([&](auto& l) { l.resolveOriginalSelectionWarning(selectionApproved, suppressWarning, *this); });
}
void DuplicatesDetectionRouter::selectAllDuplicatesWithinURL(const FileUrl& url) {
    broadcast([&](auto& l) { l.selectAllDuplicatesWithinURL(url, *this); });
}
void DuplicatesDetectionRouter::deselectAllDuplicatesWithinURL(const FileUrl& url) {
    broadcast([&](auto& l) { l.deselectAllDuplicatesWithinURL(url, *this); });
}
void DuplicatesDetectionRouter::makeEquivalencesExpanded(bool expanded, Sender sender) {
    // The sender comes last here and in changeFilterSelection, but first in the other operations
    // that take one.
    broadcast([&](auto& l) { l.makeEquivalencesExpanded(expanded, sender, *this); });
}

// --- validation

RouterValidationResult DuplicatesDetectionRouter::validateRemoveScanLocations(const std::vector<ScanLocationPtr>& scanLocations) {
    // Looked up once and held in a local: the null test and the call then concern the same object,
    // which cannot be destroyed in between. The other validation methods follow the same pattern.
    auto current = validator();
    return current ? current->validateRemoveScanLocations(scanLocations, *this) : RouterValidationResult::hidden;
}
std::vector<FileUrl> DuplicatesDetectionRouter::acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls,
                                                                                   bool allowsUnreadable) {
    auto current = validator();
    // Without a validator no URL is acceptable, so callers get an empty list rather than their
    // input back.
    return current ? current->acceptableURLsFromScanLocationURLs(urls, allowsUnreadable, *this) : std::vector<FileUrl>{};
}
SelectionStrategies DuplicatesDetectionRouter::validReselectionStrategies() const {
    auto current = validator();
    return current ? current->validReselectionStrategies() : SelectionStrategies{};
}
std::string DuplicatesDetectionRouter::titleOfStopScanButton() const {
    auto current = validator();
    // The fallback is localized and not empty, so a control bound to this key still has a title
    // before a validator is set. The menu item below has its own, longer text.
    return current ? current->titleOfStopScanButton() : DuplicatesDetectionWorkflowModule::localized("Stop");
}
std::string DuplicatesDetectionRouter::titleOfStopScanMenuItem() const {
    auto current = validator();
    return current ? current->titleOfStopScanMenuItem() : DuplicatesDetectionWorkflowModule::localized("Stop Scan");
}
// Defines one getter per name, matching the declarations that the header makes from the same list.
// A name added to the list therefore needs a member of that name on the validator, or this does
// not compile. validationOfAllEquivalencesExpansion is passed by hand because it is not in the
// list.
#define QUORIN_DEFINE_ROUTER_VALIDATION(name)                                       \
    RouterValidationResult DuplicatesDetectionRouter::name() const {                \
        auto current = validator();                                                 \
        return current ? current->name() : RouterValidationResult::hidden;          \
    }
QUORIN_ANNOUNCED_ROUTER_VALIDATIONS(QUORIN_DEFINE_ROUTER_VALIDATION)
QUORIN_DEFINE_ROUTER_VALIDATION(validationOfAllEquivalencesExpansion)
#undef QUORIN_DEFINE_ROUTER_VALIDATION
RouterValidationResult DuplicatesDetectionRouter::validationAddToIgnoreListWithDuplicateViewModels(
    const DuplicateViewModels& viewModels) {
    // This answer depends on the view models given, so it has no key in the property table and
    // must be asked for again when they change. validateRemoveScanLocations works the same way.
    auto current = validator();
    return current ? current->validationAddToIgnoreListWithDuplicateViewModels(viewModels, *this)
                   : RouterValidationResult::hidden;
}

}  // namespace quorin
