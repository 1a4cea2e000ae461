/*
 * Takes a session from location selection through a running scan to the review of its results, and
 * from there into a new scan. startDetection asks refusalOfScan, hands the scanning service a
 * request built from the locations and rules, and puts a DetectingStatus into the session state.
 * When the scan's promise completes, scanDidFinish moves the state on to reviewing, or back to
 * selection after an error. rescan drops the present results and then goes through startDetection
 * again. The end of a scan and a rescan both run inside applyChange, and both entry points must be
 * called on the main thread.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

#include <QDateTime>
#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Refusals share one domain and code, so only the text tells them apart.
Error sessionScanRefusal(const std::string& why) {
    auto error = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionState);
    return Error(error.domain(), error.code(), "A scan cannot start now: " + why);
}

}  // namespace

// The first check that applies gives the reason; nullopt means a scan may start. isRescan decides
// two things: a rescan needs open results, a first scan needs none. Nothing is changed here, so
// rescan can ask once before its change and again, through startDetection, inside it.
std::optional<Error> DuplicatesDetectionSession::refusalOfScan(bool isRescan) const {
    // A rescan would destroy the monitor's own store.
    if (spec_->duplicatesMonitorReviewSpec()) return sessionScanRefusal("the session reviews the duplicates monitor's findings");
    // The running task works on the store a scan replaces.
    if (hasRunningCleanOrPutBack()) return sessionScanRefusal("a clean or a put back runs");
    // A second scan would replace the status and the single backgroundModeBinding_ of the first.
    if (duplicatesDetection()) return sessionScanRefusal("a scan runs");
    if (scanLocations().empty()) return sessionScanRefusal("there is no location to scan");
    if (isRescan && !results_) return sessionScanRefusal("there are no results to scan again");
    if (!isRescan && results_) return sessionScanRefusal("the results of the last scan are still open");
    if (!spec_->scanningService()) return sessionScanRefusal("there is no scanning service");
    return std::nullopt;
}

// Success means only that the scan is under way; its outcome arrives later in scanDidFinish. A
// refusal returns before anything has changed.
Result<void> DuplicatesDetectionSession::startDetection() {
    assert(dispatch::MainLoop::isMainThread());
    if (auto refusal = refusalOfScan(false)) return *refusal;
    // A steady clock, so a change of the system time during the scan cannot distort the duration.
    const auto startTime = std::chrono::steady_clock::now();

    ScanningServiceRequest request;
    for (const auto& model : scanLocations()) {
        const auto& specification = model->scanLocationSpecification();
        request.specifications.push_back(LocationSpecification{specification->scanLocation(), makeEnumerationFilter(specification->filters())});
    }
    // The scan runs on other threads: it gets copies of the rules, never the live objects.
    const auto preferences = extendedPreferences_ ? extendedPreferences_->detachedCopy() : nullptr;
    // Without preferences of its own the session uses the global rules of both kinds; the resolver
    // is the global one either way.
    request.scanRules = preferences ? preferences->scanRules() : globalScanRules();
    request.autoselectionRules = preferences ? preferences->autoselectionRules() : globalAutoselectionRules();
    request.resolver = globalResolver();

    auto detection = DuplicatesDetection::make(spec_->scanningService()->perform(std::move(request)), spec_, timers_);
    kv::BindingOptions options;
    options.raisesForNotApplicableKeys = true;
    // A failed binding is logged and the scan goes on without it.
    if (auto bound = kv::Binding::bind(*detection, "isBackgroundMode", *presentersState_, PresentersState::kIsBackgroundModeKey, options)) {
        backgroundModeBinding_ = std::move(*bound);
    } else {
        logError(bound.error());
    }
    // The status owns the detection, while the handler below holds it weakly: if nothing owns it
    // any more when the scan ends, the handler does nothing further.
    state_->setStatus(std::make_shared<const DetectingStatus>(detection));
    if (const auto& router = spec_->router()) router->didStartScan(state_->scanLocationObjects());

    // Weakly: the promise keeps this handler, and the progress object keeps its promise.
    detection->promise().onComplete(onMain(), [this, weakDetection = std::weak_ptr<DuplicatesDetection>(detection),
                                               startTime](const Result<FreshResults>& outcome) {
        backgroundModeBinding_.unbind();
        auto finished = weakDetection.lock();
        if (!finished) return;
        // `finished` is held strongly here because scanDidFinish replaces the status that owned
        // the detection, yet still asks it for stopped() at the end.
        applyChange([this, finished, outcome, startTime] { scanDidFinish(finished, outcome, startTime); })
            .onFailure(onMain(), [this](const Error& error) { logError(error, std::string("Finishing the scan"), std::nullopt); });
    });
    return {};
}

void DuplicatesDetectionSession::scanDidFinish(const std::shared_ptr<DuplicatesDetection>& detection, const Result<FreshResults>& outcome,
                                               std::chrono::steady_clock::time_point startTime) {
    if (!outcome.ok()) {
        logError(outcome.error(), std::string("Scanning"), std::nullopt);
        state_->setStatus(std::make_shared<const SelectingLocationsStatus>());
        return;
    }
    const auto& [results, stat] = *outcome;
    // The status keeps the state of these very results, from which a restored session can reopen
    // the store.
    state_->setStatus(std::make_shared<const ReviewingStatus>(results->state()));
    setResults(results);
    // Fractional seconds: 2500 ms between the two readings gives 2.5. Any wait before applyChange
    // ran the change is included.
    const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    if (const auto& locator = spec_->servicesLocator()) {
        if (auto mixed = locator->mixedPreferences()) {
            if (auto set = mixed->setValueForKey("lastScanDate", QDateTime::currentDateTimeUtc()); !set.ok()) logError(set.error());
        }
    }
    if (const auto& router = spec_->router()) router->didFinishScan(duration, detection->stopped(), stat);
}

dispatch::Future<void> DuplicatesDetectionSession::rescan() {
    assert(dispatch::MainLoop::isMainThread());
    // Asked before the results are touched, so a rescan refused here leaves them as they were.
    if (auto refusal = refusalOfScan(true)) return dispatch::makeFailedFuture<void>(*refusal);
    // The delegate may apply the change later, when the scan can have become impossible.
    auto started = std::make_shared<Result<void>>();
    auto applied = applyChange([this, started] {
        if (results_) results_->destroy();
        // Must come before startDetection, whose check for a first scan refuses while results_ is
        // set.
        setResults(nullptr);
        // A new state's values: the defaults would offer the clean results of a scan never cleaned.
        presentersState_->restoreAllDefaultValues();
        presentersState_->setReachedCleanResults(false);
        *started = startDetection();
        if (!started->ok()) logError(started->error(), std::string("Scanning"), std::nullopt);
    });
    // The future fails if the change fails or if the scan could not start; it does not wait for
    // the scan to end.
    return applied.map(dispatch::mainExecutor(), [started]() -> Result<void> { return *started; });
}

}  // namespace quorin
