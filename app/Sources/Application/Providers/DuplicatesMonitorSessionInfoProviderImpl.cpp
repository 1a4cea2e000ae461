/*
 * Translates the frontend's current phase into a session state: the phase is compared with each of
 * the frontend's own phases in turn, and the figures are read from the one that matches. No state
 * is cached, so sessionInfo() works from the frontend as it stands at the call. The property table
 * is the other half: its key paths decide when observers are told to ask again.
 */
#include "app/Sources/Application/Providers/DuplicatesMonitorSessionInfoProviderImpl.h"

#include <QDateTime>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "app/Sources/Application/Providers/QNServicesLocating.h"

namespace quorin {

namespace {

std::string pathOf(const std::optional<FileUrl>& url) { return url ? url->native() : std::string(); }

}  // namespace

DuplicatesMonitorSessionInfoProviderImpl::DuplicatesMonitorSessionInfoProviderImpl(std::shared_ptr<QNServicesLocating> servicesLocator)
    : servicesLocator_(std::move(servicesLocator)) {
    // A missing locator or missing preferences simply skip this step. A date already stored is
    // left alone, so later launches go on counting from it.
    const auto mixed = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr;
    if (mixed && !mixed->lastScanDate()) mixed->setLastScanDate(QDateTime::currentDateTimeUtc());
}

DuplicatesMonitorSessionInfoProviderImpl::~DuplicatesMonitorSessionInfoProviderImpl() = default;

void DuplicatesMonitorSessionInfoProviderImpl::setPresentationFrontend(std::shared_ptr<PresentationFrontend> frontend) {
    assign(kPresentationFrontendKey, presentationFrontend_, std::move(frontend));
}

DuplicatesMonitorSessionInfo DuplicatesMonitorSessionInfoProviderImpl::sessionInfo() const {
    const auto& frontend = presentationFrontend_;
    // This test has to stay first, since everything below dereferences the frontend.
    if (!frontend) return DuplicatesMonitorSessionInfo(SessionState::infoUnavailable());
    const auto phase = frontend->currentPhase();
    if (phase == frontend->loadingStatePhase()) return DuplicatesMonitorSessionInfo(SessionState::infoUnavailable());
    if (phase == frontend->locationsSelectionPhase()) return DuplicatesMonitorSessionInfo(SessionState::noLastScan());
    // The phase from currentPhase() serves only for the comparison; the fraction and the path are
    // read through the frontend's own scanning phase.
    if (const auto& scanning = frontend->scanningProgressPhase(); phase == scanning) {
        return DuplicatesMonitorSessionInfo(
            SessionState::scanInProgress({scanning->fractionCompleted(), pathOf(scanning->latestProcessedURL())}));
    }
    if (const auto& results = frontend->scanResultsPhase(); phase == results) {
        return DuplicatesMonitorSessionInfo(SessionState::lastScan({results->stat().existingSize(), results->stat().existingCount()}));
    }
    if (const auto& cleaning = frontend->cleaningProgressPhase(); phase == cleaning) {
        return DuplicatesMonitorSessionInfo(
            SessionState::cleanInProgress({cleaning->fractionCompleted(), pathOf(cleaning->lastCleanedURL())}));
    }
    if (const auto& cleaned = frontend->cleanResultsPhase(); phase == cleaned) {
        // The count decides, not the size: with 3 duplicates left the session reads as a last scan
        // with count 3, with 0 as nothing remaining.
        if (cleaned->numberOfRemainingDuplicates() != 0) {
            return DuplicatesMonitorSessionInfo(SessionState::lastScan({cleaned->totalFoundSize(), cleaned->numberOfRemainingDuplicates()}));
        }
        return DuplicatesMonitorSessionInfo(SessionState::noDuplicatesRemaining());
    }
    // A phase that matches none of the above is shown as unavailable rather than as some stale or
    // guessed state.
    return DuplicatesMonitorSessionInfo(SessionState::infoUnavailable());
}

const kv::PropertyTable& DuplicatesMonitorSessionInfoProviderImpl::table() {
    using P = DuplicatesMonitorSessionInfoProviderImpl;
    // Built once, on the first call, on top of the parent's table. The progress paths matter
    // because a scan going from 0.25 to 0.5 stays in the same phase: without the fractionCompleted
    // path, that step alone would announce nothing for sessionInfo.
    static const auto t =
        kv::PropertyTableBuilder<P>(&QNDuplicatesMonitorSessionInfoProvider::table())
            .computed<std::shared_ptr<PresentationFrontend>>(
                kPresentationFrontendKey, [](const P& p) { return p.presentationFrontend(); },
                [](P& p, std::shared_ptr<PresentationFrontend> frontend) { p.setPresentationFrontend(std::move(frontend)); })
            .dependent(kSessionInfoKey, {kPresentationFrontendKey, "presentationFrontend.currentPhase",
                                         "presentationFrontend.scanResultsPhase.totalFoundSize",
                                         "presentationFrontend.scanResultsPhase.numberOfFoundDuplicates",
                                         "presentationFrontend.cleanResultsPhase.totalFoundSize",
                                         "presentationFrontend.cleanResultsPhase.numberOfRemainingDuplicates",
                                         "presentationFrontend.scanningProgressPhase.latestProcessedURL",
                                         "presentationFrontend.scanningProgressPhase.fractionCompleted",
                                         "presentationFrontend.cleaningProgressPhase.lastCleanedURL",
                                         "presentationFrontend.cleaningProgressPhase.fractionCompleted"})
            .build();
    return t;
}

}  // namespace quorin
