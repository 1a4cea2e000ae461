#pragma once
// The phase current after a clean has finished, while the user looks at what was removed. It turns
// the clean-results model and the scan statistic into what the clean-results view binds to, puts
// removed copies back through the session, switches to the detailed scan results when nothing was
// removed, and decides which of two promotion banners, if any, is offered (the KQM banner wins; none
// in the Ludvix-store edition, after a failure, or without the Internet). It is also the item handed
// to the sharing service.
//
// Put-back availability is checked off the main thread (PutBackAvailabilityProbe.h), a newer check
// superseding an older one; "availableToPutBackDuplicates" is announced when a check publishes.
// The Internet watcher is subscribed to from willActivate() to didResignActive() (also ended when
// the phase goes); its reports reach the phase on the main thread, and not once the phase is gone.
//
// Main thread only. Key-value keys: those of the base phase, the stored flags (kStoredFlagKeys),
// "cleanedDuplicatesMonitor", "reachabilityChangesSubscriptionToken", "resultsScreen" and the
// derived values of table(), each following the key paths it is declared with.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleaningService/Sources/Service/RevertingTask.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsEnvironment.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/PutBackAvailabilityProbe.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "FileModel/Sources/Preferences/FileCleaningOption.h"

namespace quorin {

class AnalyticsTracker;
class QNDuplicate;
class TDSService;

class CleanResultsPhase final : public BaseDuplicatesDetectionPhase, public QNShareableItem {
    struct Key {};

public:
    static constexpr const char* kRuntimeName = "QNCleanResultsPhase";
    static constexpr const char* kSuppressQuorinPhotosPromoKey = "suppressQuorinPhotosPromo";
    static constexpr const char* kHasInternetKey = "hasInternet";
    static constexpr const char* kIsDesktopAppPromoAvailableKey = "isDesktopAppPromoAvailable";
    static constexpr const char* kQuorinPhotosPromoActiveKey = "quorinPhotosPromoActive";
    static constexpr const char* kAvailableToPutBackDuplicatesKey = "availableToPutBackDuplicates";
    static constexpr const char* kKQMPromoCategory = "KQM Promo";
    static constexpr const char* kQuorinPhotosPromoCategory = "Quorin Photos Promo";
    static constexpr const char* kKQMPromoLinkAction = "kqm3crossdefault";
    // The maker's desktop applications whose presence rules the banners out, with what is logged.
    static const std::vector<std::pair<const char*, const char*>>& desktopAppsRulingOutPromo();

    using Environment = CleanResultsEnvironment;
    using ViewModels = std::vector<DuplicateViewModelPtr>;
    using Duplicates = std::vector<std::shared_ptr<QNDuplicate>>;

    static std::shared_ptr<CleanResultsPhase> make(Spec spec, Delegate& delegate, Environment environment = {});
    CleanResultsPhase(Key, Spec spec, Delegate& delegate, Environment environment);
    // Ends the Internet subscription when one is still in place.
    ~CleanResultsPhase() override;

    // --- screens: the review variant in a review of the monitor's findings, else the manual one;
    // chosen on every read, each made once
    const std::shared_ptr<DetailedManualCleanResultsScreen>& manualCleanResultsScreen() const;
    const std::shared_ptr<DetailedDMReviewCleanResultsScreen>& dmReviewCleanResultsScreen() const;
    std::shared_ptr<CleanResultsScreen> resultsScreen() const;
    std::vector<ScreenPtr> screens() const override { return {resultsScreen()}; }
    ScreenPtr currentScreen() const override { return resultsScreen(); }
    const Accessibility::CleanResultsPhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    // --- stored
    const std::shared_ptr<QNCleanedDuplicatesMonitor>& cleanedDuplicatesMonitor() const { return cleanedDuplicatesMonitor_; }
    void setCleanedDuplicatesMonitor(std::shared_ptr<QNCleanedDuplicatesMonitor> monitor);
    bool suppressQuorinPhotosPromo() const { return suppressQuorinPhotosPromo_; }
    void setSuppressQuorinPhotosPromo(bool value);
    bool hasInternet() const { return hasInternet_; }
    void setHasInternet(bool value);
    bool isDesktopAppPromoAvailable() const { return isDesktopAppPromoAvailable_; }
    void setIsDesktopAppPromoAvailable(bool value);
    bool quorinPhotosPromoActive() const { return quorinPhotosPromoActive_; }
    void setQuorinPhotosPromoActive(bool value);
    const std::optional<TZReachability::Token>& reachabilityChangesSubscriptionToken() const { return reachabilityChangesSubscriptionToken_; }

    // --- derived
    DuplicatesDetectionStat stat() const;
    std::int64_t totalFoundSize() const { return stat().existingSize(); }
    std::int64_t totalCleanedSize() const { return stat().cleanedSize(); }
    std::int64_t numberOfRemainingDuplicates() const { return stat().existingCount(); }
    bool hasRemainingDuplicates() const { return numberOfRemainingDuplicates() > 0; }
    const ViewModels& successfullyCleanedDuplicates() const;
    std::int64_t numberOfSuccessfulyCleanedDuplicates() const;
    std::int64_t totalSizeOfSuccessfulyCleanedDuplicates() const;
    std::int64_t numberOfFailedCleanedDuplicates() const;
    std::int64_t totalSizeOfFailedCleanedDuplicates() const;
    bool hasFailedToCleanDuplicates() const { return numberOfFailedCleanedDuplicates() > 0; }
    const ViewModels& failedToCleanDuplicates() const;
    // None when no rules were recorded.
    FileCleaningOptionBoxPtr cleaningOption() const;
    // The removed copies, in order, that can be put back and whose files were last found reachable.
    ViewModels availableToPutBackDuplicates() const;
    bool anyPromoAllowed() const;
    bool hasKQMPromo() const;
    bool hasQuorinPhotosPromo() const;
    std::shared_ptr<const TDSService> tdsService() const;
    std::shared_ptr<AnalyticsTracker> workflowAnalyticsTracker() const;

    // --- operations for the window
    // Through the session; without one a future already failed with the cancellation error.
    dispatch::Future<RevertingResult> putBackDuplicates(Duplicates duplicates);
    // Refreshes the availability of the removed copies (see above); without a monitor a future
    // already failed with the cancellation error, and nothing changes.
    dispatch::Future<void> checkPutPackAvailabilityForDuplicates();
    // Only when nothing was removed: runs `block`, clears the presenters' state's reviewing and
    // reached flags, and has every router listener show the detailed scan results.
    void switchToDetailedScanResultsIfNeeded(const std::function<void()>& block);
    void tryKQMFromPromo();
    void closeKQMPromo();
    void tryQuorinPhotosFromBanner();
    void trackQuorinPhotosPromoShown();
    void closeQuorinPhotosPromo();
    // One promotion event: label "", value 1, delivery required; nothing without a sender.
    void trackPromoEvent(const std::string& category, const std::string& action) const;

    // --- sharing
    std::int64_t phraseIdentifier() const override { return 1; }
    std::optional<std::int64_t> cleanedSize() const override;

    // Checks the Internet (and subscribes to its changes) and the maker's desktop applications.
    void willActivate() override;
    // Ends the Internet subscription.
    void didResignActive() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::shared_ptr<MixedPreferences> mixedPreferences() const;
    TargetKind::Kind edition() const;
    void subscribeToReachability(const std::shared_ptr<TZReachability>& reachability);
    void endReachabilitySubscription();
    void updateDesktopAppPromoAvailability();
    void publishAvailability(const PutBackAvailabilityProbe::Answers& answers);

    const Environment environment_;
    mutable std::shared_ptr<DetailedManualCleanResultsScreen> manualCleanResultsScreen_;
    mutable std::shared_ptr<DetailedDMReviewCleanResultsScreen> dmReviewCleanResultsScreen_;
    std::shared_ptr<QNCleanedDuplicatesMonitor> cleanedDuplicatesMonitor_ = std::make_shared<QNCleanedDuplicatesMonitor>();
    bool suppressQuorinPhotosPromo_ = false;
    bool hasInternet_ = false;
    bool isDesktopAppPromoAvailable_ = false;
    bool quorinPhotosPromoActive_ = false;
    std::optional<TZReachability::Token> reachabilityChangesSubscriptionToken_;
    // The watcher the token belongs to, while subscribed.
    std::shared_ptr<TZReachability> subscribedReachability_;
    PutBackAvailabilityProbe availabilityProbe_;
};

}  // namespace quorin
