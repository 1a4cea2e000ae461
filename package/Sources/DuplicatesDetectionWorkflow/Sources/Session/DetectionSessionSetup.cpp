/*
 * Holds what a session is given when it is made and derives from it, on demand, where its state
 * file and its results store lie. The accessors are const, so each fills a mutable member under
 * its own once flag and then returns a reference that lives as long as the spec.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"

namespace quorin {

DuplicatesDetectionSpec::DuplicatesDetectionSpec(std::filesystem::path urlOfStateContainer,
                                                 std::shared_ptr<ScanningService> scanningService,
                                                 std::shared_ptr<CleaningService> cleaningService,
                                                 std::shared_ptr<AppAgentsProvider> appAgentsCoordinator,
                                                 std::shared_ptr<DuplicatesDetectionRouter> router,
                                                 std::shared_ptr<AnalyticsSender> analyticsSender,
                                                 std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                                                 std::optional<DuplicatesMonitorReviewSpec> duplicatesMonitorReviewSpec,
                                                 bool storesState)
    : urlOfStateContainer_(std::move(urlOfStateContainer)),
      scanningService_(std::move(scanningService)),
      cleaningService_(std::move(cleaningService)),
      appAgentsCoordinator_(std::move(appAgentsCoordinator)),
      router_(std::move(router)),
      analyticsSender_(std::move(analyticsSender)),
      servicesLocator_(std::move(servicesLocator)),
      duplicatesMonitorReviewSpec_(std::move(duplicatesMonitorReviewSpec)),
      storesState_(storesState) {}

const std::filesystem::path& DuplicatesDetectionSpec::urlOfStateFile() const {
    dispatch::callOnce(stateFileOnce_, [this] {
        // storesState_ plays no part here: a spec that stores nothing still names a file, so a
        // writer has to ask storesState() first, as the session's start() does.
        urlOfStateFile_ = urlOfStateContainer_ / (duplicatesMonitorReviewSpec_ ? kReviewStateFileName : kStateFileName);
    });
    return urlOfStateFile_;
}

const std::filesystem::path& DuplicatesDetectionSpec::urlOfStateDB() const {
    dispatch::callOnce(stateDBOnce_, [this] {
        // The review spec is tested first and wins: with it the store is monitor.db even when
        // storesState_ is false. Without it, true gives duplicates.db and false gives
        // review-session.db.
        urlOfStateDB_ = urlOfStateContainer_ / (duplicatesMonitorReviewSpec_ ? kReviewStateDBName
                                                : storesState_                ? kStateDBName
                                                                              : kStatelessDBName);
    });
    return urlOfStateDB_;
}

}  // namespace quorin
