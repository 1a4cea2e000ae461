/*
 * Keeps one detection session's state, results and running clean or put back, and publishes them
 * as key-value properties. make() constructs the session and then starts it, which hooks up the
 * storing of state and the binding of the preferences. The setters announce their key through
 * assign(), and the property table passes the change on to the computed keys that depend on it.
 * Global rules come from the bound preferences, local ones from the store of the current results.
 * Changes that the presentation must take part in go through the delegate, when there is one.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

#include <algorithm>
#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/BookmarkedURLAndData.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

DuplicatesDetectionSession::SessionPtr DuplicatesDetectionSession::make(DuplicatesDetectionSessionStatePtr state,
                                                                        PresentersStatePtr presentersState, DuplicatesDetectionSpecPtr spec,
                                                                        dispatch::TimerService& timers) {
    auto session = std::make_shared<DuplicatesDetectionSession>(Key{}, std::move(state), std::move(presentersState), std::move(spec), timers);
    // A separate step after construction: start() uses weak_from_this(), which is empty until a
    // shared_ptr owns the session. Called from the constructor, it would give the observers a
    // pointer that never locks, and no change would schedule a store.
    session->start();
    return session;
}

DuplicatesDetectionSession::DuplicatesDetectionSession(Key, DuplicatesDetectionSessionStatePtr state, PresentersStatePtr presentersState,
                                                       DuplicatesDetectionSpecPtr spec, dispatch::TimerService& timers)
    : spec_(std::move(spec)), state_(std::move(state)), presentersState_(std::move(presentersState)), timers_(timers) {}

DuplicatesDetectionSession::~DuplicatesDetectionSession() {
    // A store still waiting is cancelled, as there is no session left to write for. The pool
    // drained next is the one onMain() gives to its execution contexts.
    if (pendingStore_) pendingStore_->cancel();
    releasePool_.drain();
}

void DuplicatesDetectionSession::start() {
    assert(dispatch::MainLoop::isMainThread());
    // Weak, because the session keeps these observers itself: a strong pointer in their callbacks
    // could keep the session alive through its own members.
    const auto weak = weak_from_this();
    // Both objects are written to the same state file, so a change in either one schedules a
    // store.
    for (const kv::Object* storage : {static_cast<const kv::Object*>(state_.get()), static_cast<const kv::Object*>(presentersState_.get())}) {
        stateChangeObservers_.push_back(kv::NotificationCenter::defaultCenter().addObserver(
            BaseStorage::Constants::propertyValuesChangedNotification, storage, [weak](const kv::Notification&) {
                if (auto session = weak.lock()) session->scheduleStoreState();
            }));
    }
    const auto& stateFile = spec_->urlOfStateFile();
    // The order of the branches counts, since the last condition does the writing: it is reached
    // only when the spec stores state and no damaged file was kept in place. A failed write does
    // not end the start; the preferences are still bound below.
    if (!spec_->storesState()) {
        // A review's ordinary sessions never write: the main window's saved session stays as it is.
    } else if (DuplicatesDetectionSessionStateFile::takeDamagedFileKept(stateFile)) {
        log("Not writing the session state over a damaged file that could not be set aside: " + stateFile.string());
    } else if (auto written = DuplicatesDetectionSessionStateFile::write(state_, presentersState_, stateFile); !written.ok()) {
        // The writer has logged why; the session goes on without a file until the next write.
        log("The session starts without a state file");
    }
    if (const auto& locator = spec_->servicesLocator()) {
        kv::BindingOptions options;
        options.raisesForNotApplicableKeys = true;
        auto bound = kv::Binding::bind(*this, kExtendedPreferencesKey, *locator, QNDuplicatesDetectionWorkflowServicesLocator::kExtendedPreferencesKey,
                                       options);
        // A failed bind is logged and the session starts anyway; while no preferences are set, the
        // global getters answer with their defaults.
        if (bound) {
            preferencesBinding_ = std::move(*bound);
        } else {
            logError(bound.error());
        }
    }
}

const kv::PropertyTable& DuplicatesDetectionSession::propertyTable() const {
    using S = DuplicatesDetectionSession;
    // One table serves all sessions, as the getters take the instance. The dependent() entries
    // must name what each getter reads: setting the cleaner, for example, also announces
    // kCanRescanKey and kProgressKindKey. A getter that begins to read another property needs it
    // added here, or observers of its key miss those changes.
    static const auto t =
        kv::PropertyTableBuilder<S>()
            .computed<DuplicatesDetectionSessionStatePtr>("state", [](const S& s) { return s.state_; })
            .computed<PresentersStatePtr>("presentersState", [](const S& s) { return s.presentersState_; })
            .computed<ResultsPtr>(kResultsKey, [](const S& s) { return s.results_; }, [](S& s, ResultsPtr r) { s.setResults(std::move(r)); })
            .computed<std::shared_ptr<DuplicatesCleaner>>(kDuplicatesCleanerKey, [](const S& s) { return s.duplicatesCleaner_; })
            .computed<std::shared_ptr<DuplicatesReverter>>(kDuplicatesReverterKey, [](const S& s) { return s.duplicatesReverter_; })
            // Typed as the services locator publishes it, so the binding writes it as it is.
            .computed<std::shared_ptr<Preferences>>(kExtendedPreferencesKey,
                                                    [](const S& s) { return std::const_pointer_cast<Preferences>(s.extendedPreferences_); },
                                                    [](S& s, std::shared_ptr<Preferences> p) { s.setExtendedPreferences(std::move(p)); })
            .computed<std::shared_ptr<DuplicatesDetection>>(kDuplicatesDetectionKey, [](const S& s) { return s.duplicatesDetection(); })
            .computed<bool>(kCanScanKey, [](const S& s) { return s.canScan(); })
            .computed<bool>(kCanRescanKey, [](const S& s) { return s.canRescan(); })
            .computed<std::int64_t>(kProgressKindKey, [](const S& s) { return static_cast<std::int64_t>(s.progressKind()); })
            .computed<EntityViewModelsFactoryPtr>(kEntityViewModelsFactoryKey, [](const S& s) { return s.entityViewModelsFactory_; },
                                                  [](S& s, EntityViewModelsFactoryPtr f) { s.setEntityViewModelsFactory(std::move(f)); })
            // Published as writable kv objects (as the preferences publish rules), read-only here.
            .computed<std::shared_ptr<ExtendedScanRules>>(kLocalScanRulesKey,
                                                          [](const S& s) { return std::const_pointer_cast<ExtendedScanRules>(s.localScanRules()); })
            .computed<std::shared_ptr<ExtendedAutoselectionRules>>(
                kLocalAutoselectionRulesKey,
                [](const S& s) { return std::const_pointer_cast<ExtendedAutoselectionRules>(s.localAutoselectionRules()); })
            .dependent(kDuplicatesDetectionKey, {"state.status"})
            .dependent(kCanScanKey, {"state.scanLocations", kDuplicatesDetectionKey, kResultsKey})
            .dependent(kCanRescanKey, {"state.scanLocations", kDuplicatesDetectionKey, kResultsKey, kDuplicatesCleanerKey, kDuplicatesReverterKey})
            .dependent(kProgressKindKey, {kDuplicatesDetectionKey, kDuplicatesCleanerKey, kDuplicatesReverterKey})
            .dependent(kLocalScanRulesKey, {kResultsKey})
            .dependent(kLocalAutoselectionRulesKey, {kResultsKey})
            .build();
    return t;
}

// --- preferences

void DuplicatesDetectionSession::setExtendedPreferences(PreferencesPtr preferences) {
    // The binding made in start() arrives here through the table's setter for this key.
    assign(kExtendedPreferencesKey, extendedPreferences_, std::move(preferences));
}

std::shared_ptr<const ExtendedScanRules> DuplicatesDetectionSession::globalScanRules() const {
    // Preferences may be missing, for instance when the spec has no services locator. This getter
    // and the three after it then use a default instead of failing.
    if (extendedPreferences_) return extendedPreferences_->scanRules();
    return ExtendedScanRules::make();
}

std::shared_ptr<const ExtendedAutoselectionRules> DuplicatesDetectionSession::globalAutoselectionRules() const {
    if (extendedPreferences_) return extendedPreferences_->autoselectionRules();
    return ExtendedAutoselectionRules::make();
}

std::shared_ptr<const CleaningRules> DuplicatesDetectionSession::globalCleaningRules() const {
    if (extendedPreferences_) return extendedPreferences_->cleaningRules();
    return CleaningRules::make();
}

std::shared_ptr<const TZURLResolver> DuplicatesDetectionSession::globalResolver() const {
    if (extendedPreferences_) return extendedPreferences_->resolver();
    return TZURLResolver::shared();
}

// --- results and what follows them

void DuplicatesDetectionSession::setResults(ResultsPtr results) {
    // Setting the same results again must stop here, or the lines below would replace the factory
    // and with it the view models in use.
    if (results == results_) return;
    // The old store's factory goes first: its view models stay with the old results' entities, and an
    // observer of the results must not find it beside them.
    setEntityViewModelsFactory(nullptr);
    // The argument is moved from here on, so the code below reads results_. Observers of the
    // results are told before the new factory exists; they learn of it through its own key.
    assign(kResultsKey, results_, std::move(results));
    // View models need the router; only a spec made for a test goes without one.
    if (results_ && spec_->router()) {
        // The session holds the factory, so the factory gets only a weak pointer back; a strong
        // one would let the two keep each other alive.
        setEntityViewModelsFactory(EntityViewModelsFactory::make(results_->managedObjectContext(), spec_->router(), spec_->servicesLocator(),
                                                                 weak_from_this(), equivalenceViewModelMaker_));
    }
}

void DuplicatesDetectionSession::putBackDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EntityViewModelsFactory&) {
    putBackDuplicates({duplicate});
}

void DuplicatesDetectionSession::suppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory&) {
    // Without a delegate the request is dropped. Nothing is counted here: each suppress and
    // unsuppress is passed on as it comes, so pairing them is up to the caller.
    if (auto sessionDelegate = delegate()) sessionDelegate->suppressScrollingOfPresentationWithDuplicatesDetectionSession(*this);
}

void DuplicatesDetectionSession::unsuppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory&) {
    if (auto sessionDelegate = delegate()) sessionDelegate->unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(*this);
}

void DuplicatesDetectionSession::setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory) {
    // Spares observers an empty notice: when the first results are set, setResults() clears a
    // factory that is already null, and nothing is announced.
    if (factory == entityViewModelsFactory_) return;
    assign(kEntityViewModelsFactoryKey, entityViewModelsFactory_, std::move(factory));
}

void DuplicatesDetectionSession::setDuplicatesCleaner(std::shared_ptr<DuplicatesCleaner> cleaner) {
    assign(kDuplicatesCleanerKey, duplicatesCleaner_, std::move(cleaner));
}

void DuplicatesDetectionSession::setDuplicatesReverter(std::shared_ptr<DuplicatesReverter> reverter) {
    assign(kDuplicatesReverterKey, duplicatesReverter_, std::move(reverter));
}

std::shared_ptr<DuplicatesDetection> DuplicatesDetectionSession::duplicatesDetection() const {
    // The running detection is not a member but part of the state's status, which is why its key
    // depends on "state.status". Any status other than a DetectingStatus gives null.
    const auto detecting = std::dynamic_pointer_cast<const DetectingStatus>(state_->status());
    return detecting ? detecting->detection() : nullptr;
}

// Borrowed from the results: ask again after they change rather than keep the pointer.
undo::UndoManager* DuplicatesDetectionSession::undoManager() const { return results_ ? results_->undoManager() : nullptr; }

std::shared_ptr<const ExtendedScanRules> DuplicatesDetectionSession::localScanRules() const {
    if (!results_) return nullptr;
    // Read from the store on each call and not cached, so the answer belongs to the current
    // results whatever the preferences say now.
    return ResultsStoreContext(*results_->managedObjectContext()).scanRules();
}

std::shared_ptr<const ExtendedAutoselectionRules> DuplicatesDetectionSession::localAutoselectionRules() const {
    if (!results_) return nullptr;
    return ResultsStoreContext(*results_->managedObjectContext()).localAutoselectionRules();
}

bool DuplicatesDetectionSession::addSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info) {
    if (!results_) return false;
    // No member holds these rules, so assign() cannot announce them; the write to the store is
    // wrapped in the key's change notices instead. Written outside them, the new rule would stay
    // unnoticed by observers.
    changeValuesForKeys({kLocalAutoselectionRulesKey},
                        [&] { ResultsStoreContext(*results_->managedObjectContext()).addSmartSelectionRuleInfo(info); });
    return true;
}

std::shared_ptr<const TZURLResolver> DuplicatesDetectionSession::localResolver() const {
    if (results_) {
        // The shared resolver steps in both without results and when the store has no resolver of
        // its own. The resolver of the preferences is not consulted here.
        if (auto resolver = ResultsStoreContext(*results_->managedObjectContext()).resolver()) return resolver;
    }
    return TZURLResolver::shared();
}

// Results separate this from canRescan(), so the two are never true together. With one location
// and no detection running, no results means a scan is allowed; with results only a rescan is, and
// only while no clean or put back runs.
bool DuplicatesDetectionSession::canScan() const { return !scanLocations().empty() && !duplicatesDetection() && !results_; }

bool DuplicatesDetectionSession::canRescan() const {
    return !scanLocations().empty() && !duplicatesDetection() && results_ && !hasRunningCleanOrPutBack();
}

DuplicatesDetectionSession::ProgressKind DuplicatesDetectionSession::progressKind() const {
    // The first match wins: a detection hides a cleaner, and a cleaner hides a reverter.
    if (duplicatesDetection()) return ProgressKind::detection;
    if (duplicatesCleaner_) return ProgressKind::cleaning;
    if (duplicatesReverter_) return ProgressKind::reverting;
    return ProgressKind::none;
}

dispatch::ExecutionContext DuplicatesDetectionSession::onMain() const {
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

dispatch::Future<void> DuplicatesDetectionSession::applyChange(std::function<void()> change) {
    // A plain change is wrapped as one that completes at once, so both kinds take the same path
    // through the delegate.
    return applyChangeInTurns([change = std::move(change)] {
        change();
        return dispatch::makeSucceededFuture();
    });
}

dispatch::Future<void> DuplicatesDetectionSession::applyChangeInTurns(DuplicatesDetectionSessionDelegate::SessionChange change) {
    // The delegate decides when the change runs; without one it runs before this call returns.
    // Callers should therefore wait for the future and not assume either timing.
    if (auto delegate = delegate_.lock()) return delegate->applySessionChange(*this, std::move(change));
    return change();
}

bool DuplicatesDetectionSession::askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, CleaningOptionCallback callback) {
    auto delegate = delegate_.lock();
    // False means that nobody was asked and the callback was not handed on, so the caller must not
    // wait for an answer.
    if (!delegate) return false;
    delegate->askForChangingCleaningOptionForVolumeURL(volumeURL, *this, std::move(callback));
    return true;
}

// --- scan locations

void DuplicatesDetectionSession::addScanLocations(const std::vector<ScanLocationInput>& inputs) {
    assert(dispatch::MainLoop::isMainThread());
    // A copy: the list is built apart and set once at the end, so observers see one change however
    // many locations are added.
    auto locations = state_->scanLocations();
    const auto existing = locations.size();
    for (const auto& input : inputs) {
        const auto filePath = input.url.filePathUrlWithCopyingCustomProperties();
        if (filePath.path().empty()) continue;
        const auto bookmarked = bookmarkedURLAndData(filePath, true);
        // An input without a path or bookmark data is skipped without a report and the rest go on.
        // Both the bookmark and its data are dereferenced below, so neither check can go.
        if (!bookmarked || !bookmarked->data) continue;
        // Against the growing list: a folder given twice in one call is listed once.
        const bool known = std::any_of(locations.begin(), locations.end(),
                                       [&](const QNScanLocationViewModelPtr& model) { return model->url() == bookmarked->url; });
        // The listed location stays as it is: the filters and custom names of the repeated input
        // are not merged into it.
        if (known) continue;
        // When no short form is found, the full path serves as the display text.
        auto abbreviated = globalResolver()->abbreviatedPathForURL(bookmarked->url);
        auto location = std::make_shared<const ScanLocation>(bookmarked->url, *bookmarked->data,
                                                             abbreviated ? *abbreviated : bookmarked->url.path().string());
        auto model = std::make_shared<QNScanLocationViewModel>(std::make_shared<const ScanLocationSpecification>(location, input.filters));
        model->setCustomImageName(input.customImageName);
        model->setCustomLocationName(input.customLocationName);
        locations.push_back(std::move(model));
    }
    // The loop only appends, so the size tells whether anything was added. With two locations
    // listed, one known and one new input give three and the list is set; a known input alone
    // leaves two, and the state is not touched.
    if (locations.size() != existing) state_->setScanLocations(std::move(locations));
}

void DuplicatesDetectionSession::removeScanLocations(const std::vector<QNScanLocationViewModelPtr>& viewModels) {
    assert(dispatch::MainLoop::isMainThread());
    auto locations = state_->scanLocations();
    // Models are matched by identity and not by URL: another view model of the same folder removes
    // nothing.
    std::erase_if(locations, [&](const QNScanLocationViewModelPtr& model) {
        return std::find(viewModels.begin(), viewModels.end(), model) != viewModels.end();
    });
    // The state still holds the unedited list, so equal sizes mean that none of the given models
    // was in it, and no change is announced.
    if (locations.size() != state_->scanLocations().size()) state_->setScanLocations(std::move(locations));
}

}  // namespace quorin
