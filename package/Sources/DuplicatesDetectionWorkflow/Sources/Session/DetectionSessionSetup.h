#pragma once
// What one detection session works with: the folder and the two files of its state and results,
// the services that scan and clean for it, the router that hears about it and, for a session that
// reviews what the duplicates monitor found, the monitor's review spec. Fixed once made; a review
// start or end makes a new spec.
//
// The two file locations are decided here and nowhere else: "session.state" and "duplicates.db"
// in the persistent-content folder, or "dmreview.state" and "monitor.db" (the monitor's own store)
// in a review session, so a review never touches the main window's results. Each is worked out
// once, on first use, and then kept.
//
// A spec made with `storesState` false gives sessions that never write their state file: the
// review workflow's ordinary sessions, which would otherwise replace the main window's saved
// "session.state" with an empty session. Their results go to "review-session.db", never to the
// main window's "duplicates.db".

#include <filesystem>
#include <memory>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "platform/dispatch/OnceFlag.h"

namespace quorin {

class AnalyticsSender;
class AppAgentsProvider;
class CleaningService;
class DuplicatesDetectionRouter;
class QNDuplicatesDetectionWorkflowServicesLocator;
class ScanningService;

class DuplicatesDetectionSpec {
public:
    static constexpr const char* kStateFileName = "session.state";
    static constexpr const char* kStateDBName = "duplicates.db";
    static constexpr const char* kReviewStateFileName = "dmreview.state";
    static constexpr const char* kReviewStateDBName = "monitor.db";
    // The results of the sessions of a spec that stores no state (the review workflow's ordinary
    // sessions): a store of their own, so neither window's clean or scan touches the other's.
    static constexpr const char* kStatelessDBName = "review-session.db";

    DuplicatesDetectionSpec(std::filesystem::path urlOfStateContainer, std::shared_ptr<ScanningService> scanningService,
                            std::shared_ptr<CleaningService> cleaningService,
                            std::shared_ptr<AppAgentsProvider> appAgentsCoordinator,
                            std::shared_ptr<DuplicatesDetectionRouter> router, std::shared_ptr<AnalyticsSender> analyticsSender,
                            std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                            std::optional<DuplicatesMonitorReviewSpec> duplicatesMonitorReviewSpec, bool storesState = true);
    DuplicatesDetectionSpec(const DuplicatesDetectionSpec&) = delete;
    DuplicatesDetectionSpec& operator=(const DuplicatesDetectionSpec&) = delete;

    const std::filesystem::path& urlOfStateContainer() const { return urlOfStateContainer_; }
    const std::filesystem::path& urlOfStateFile() const;
    const std::filesystem::path& urlOfStateDB() const;
    const std::shared_ptr<ScanningService>& scanningService() const { return scanningService_; }
    const std::shared_ptr<CleaningService>& cleaningService() const { return cleaningService_; }
    const std::shared_ptr<AppAgentsProvider>& appAgentsCoordinator() const { return appAgentsCoordinator_; }
    const std::shared_ptr<DuplicatesDetectionRouter>& router() const { return router_; }
    const std::shared_ptr<AnalyticsSender>& analyticsSender() const { return analyticsSender_; }
    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>& servicesLocator() const { return servicesLocator_; }
    const std::optional<DuplicatesMonitorReviewSpec>& duplicatesMonitorReviewSpec() const { return duplicatesMonitorReviewSpec_; }
    bool storesState() const { return storesState_; }

private:
    const std::filesystem::path urlOfStateContainer_;
    mutable dispatch::OnceFlag stateFileOnce_;
    mutable std::filesystem::path urlOfStateFile_;
    mutable dispatch::OnceFlag stateDBOnce_;
    mutable std::filesystem::path urlOfStateDB_;
    const std::shared_ptr<ScanningService> scanningService_;
    const std::shared_ptr<CleaningService> cleaningService_;
    const std::shared_ptr<AppAgentsProvider> appAgentsCoordinator_;
    const std::shared_ptr<DuplicatesDetectionRouter> router_;
    const std::shared_ptr<AnalyticsSender> analyticsSender_;
    const std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator_;
    const std::optional<DuplicatesMonitorReviewSpec> duplicatesMonitorReviewSpec_;
    const bool storesState_;
};

using DuplicatesDetectionSpecPtr = std::shared_ptr<const DuplicatesDetectionSpec>;

}  // namespace quorin
