#pragma once
// The application-wide events: launch, earlier generations found, the rating and sharing dialogs,
// the move prompt, the clean reminder's alert, the tutorial and feedback. Events of the own
// category ("Application") and the rest name their category; all are required.

#include <optional>
#include <string>

#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"
#include "Tools/Sources/RouterActionSender.h"
#include "app/Sources/Analytics/SessionResumptionSource.h"

namespace quorin::app {

class ApplicationAnalyticsSender final : public CommonAnalyticsSender {
public:
    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return "Application"; }
    std::string categoryName() const override { return "Application"; }
    std::string logAuthor() const override { return "QNApplicationAnalyticsSender"; }

    void trackTellAFriend();
    void trackLogoClick();
    void trackFeedback();
    void trackAlternateAbout();
    void trackShowTutorial();
    void trackMoveToApplications(bool shownOnLaunch, bool cancelled);
    void trackQuorin1SiteDetected();
    void trackQuorin1MASDetected();
    void trackOwnRateLikeDialogShown();
    void trackOwnRateLikeDialog(bool success);
    void trackOwnRateLikeDialogLater();
    void trackOwnRateFeedbackDialogShown();
    void trackOwnRateFeedbackDialog(bool success);
    void trackOwnRateDialogShown();
    void trackOwnRateDialog(bool success);
    void trackOwnTellFriendDialogShown();
    void trackOwnTellFriendDialog(bool success);
    // "Quorin 2 <version> Detected", "Quorin 2 Not Detected" without one.
    void trackQuorinVersionFound(const std::optional<std::string>& version);
    void trackSessionResumption(SessionResumptionSource source);
    // Once per launch: how the application was started (LaunchArguments.h, launchTypeLabel).
    void trackLaunchType(const std::string& label);
    void trackSchedulerActivationAlertShown();
    void trackSchedulerActivationAlert(bool success);
    // Nothing for an action the program started itself.
    void trackPhotosCleaningTutorialShown(RouterActionSender sender);

    // The application is only ever launched as itself here (no launch from a notification or a
    // service menu), so the launch source is always "Launch App". Sends nothing.
    static void updateApplicationLaunchSource();
    // The launch source, then one event for each first-generation edition found installed.
    void trackLaunchEvents();

private:
    void trackSharingStats(const std::string& action, const std::optional<std::string>& label, bool withCounters);
};

}  // namespace quorin::app
