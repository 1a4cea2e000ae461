/*
 * Translates application-level happenings into analytics events with fixed category, action and
 * label texts. Calls to the inherited trackEvent go out under the sender's own category, while
 * trackCustomEvent names another one, such as "Statistics" or "Scheduler". The rating and sharing
 * dialogs all pass through trackSharingStats, which fixes their category and decides whether
 * counters are attached. Custom dimensions come from CustomDimensionsHolder, whose static
 * interface is also where the launch source is stored, so that state is not tied to one sender
 * object.
 */
#include "app/Sources/Analytics/ApplicationAnalyticsSender.h"

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"

namespace quorin::app {

namespace {

constexpr const char* kSharingDimensions = "cd2, cd4-6, cd11, cd14-15";
constexpr const char* kCounterDimensions = "cd4-6";
// Leaves out cd16 and cd29; cd29 is requested by trackLaunchType instead.
constexpr const char* kSessionDimensions = "cd1-15, cd17-28, cd30-32";

// Asks the holder anew on each call, so an event takes its dimensions at the moment it is tracked.
CustomDimensions dimensions(const char* templateText) {
    return CustomDimensionsHolder::customDimensions(templateText);
}

std::string yesOrNo(bool success) {
    return success ? "Yes" : "No";
}

}  // namespace

// Without counters the event carries an empty set of dimensions; with them it carries those
// selected by kCounterDimensions.
void ApplicationAnalyticsSender::trackSharingStats(const std::string& action, const std::optional<std::string>& label,
                                                   bool withCounters) {
    trackCustomEvent("Sharing Stats", action, label, std::nullopt, std::nullopt,
                     withCounters ? dimensions(kCounterDimensions) : CustomDimensions{}, {}, std::nullopt);
}

void ApplicationAnalyticsSender::trackTellAFriend() {
    trackEvent("Tell a Friend", std::string("Click"), std::nullopt, dimensions(kSharingDimensions));
}

void ApplicationAnalyticsSender::trackLogoClick() {
    trackEvent("Logo Click", std::string("Logo Clicked"), std::nullopt);
}

void ApplicationAnalyticsSender::trackFeedback() {
    trackEvent("Feedback", std::string("Feedback Provided"), std::nullopt, dimensions(kSharingDimensions));
}

void ApplicationAnalyticsSender::trackAlternateAbout() {
    trackEvent("About", std::string("Alternate About Shown"), std::nullopt);
}

void ApplicationAnalyticsSender::trackShowTutorial() {
    trackCustomEvent("Tutorial", "Tutorial Shown From Help Menu", std::nullopt, 1, std::nullopt, {}, {}, std::nullopt);
}

// The action tells when the prompt appeared and the label what was answered: (false, true) gives
// the action "Quit" with the label "Don't Install".
void ApplicationAnalyticsSender::trackMoveToApplications(bool shownOnLaunch, bool cancelled) {
    trackCustomEvent("Move to Applications", shownOnLaunch ? "Launch" : "Quit",
                     std::string(cancelled ? "Don't Install" : "Install"), std::nullopt, std::nullopt, {}, {},
                     std::nullopt);
}

// Shares its category and action with trackQuorin1MASDetected; only the label tells the two
// editions apart, so changing one action text alone would split the pair.
void ApplicationAnalyticsSender::trackQuorin1SiteDetected() {
    trackCustomEvent("Upgrade", "Quorin Data Found", std::string("Tervex Quorin"), 1, std::nullopt, {}, {}, std::nullopt);
}

void ApplicationAnalyticsSender::trackQuorin1MASDetected() {
    trackCustomEvent("Upgrade", "Quorin Data Found", std::string("Mac App Store"), 1, std::nullopt, {}, {}, std::nullopt);
}

void ApplicationAnalyticsSender::trackOwnRateLikeDialogShown() {
    trackSharingStats("Do You Like Quorin Dialog Shown", std::nullopt, true);
}

void ApplicationAnalyticsSender::trackOwnRateLikeDialog(bool success) {
    trackSharingStats("Do You Like Quorin Dialog Button Click", success ? "Yes, I like it" : "Not Really", true);
}

// Uses the same action as the yes or no answer, so the dialog's three answers are labels of a
// single action. This one goes without counters.
void ApplicationAnalyticsSender::trackOwnRateLikeDialogLater() {
    trackSharingStats("Do You Like Quorin Dialog Button Click", "Later", false);
}

void ApplicationAnalyticsSender::trackOwnRateFeedbackDialogShown() {
    trackSharingStats("Give Us Feedback Dialog Shown", std::nullopt, true);
}

void ApplicationAnalyticsSender::trackOwnRateFeedbackDialog(bool success) {
    trackSharingStats("Give Us Feedback Dialog Button Click", yesOrNo(success), true);
}

void ApplicationAnalyticsSender::trackOwnRateDialogShown() {
    trackSharingStats("Rate on the App Store Suggestion Shown", std::nullopt, true);
}

void ApplicationAnalyticsSender::trackOwnRateDialog(bool success) {
    trackSharingStats("Rate on the App Store Suggestion Button Click", yesOrNo(success), true);
}

// Sent without counters, unlike the other "shown" events of these dialogs; the counters go with
// the answer.
void ApplicationAnalyticsSender::trackOwnTellFriendDialogShown() {
    trackSharingStats("Share With a Friend Dialog Shown", std::nullopt, false);
}

void ApplicationAnalyticsSender::trackOwnTellFriendDialog(bool success) {
    trackSharingStats("Share With a Friend Dialog Button Click", yesOrNo(success), true);
}

void ApplicationAnalyticsSender::trackQuorinVersionFound(const std::optional<std::string>& version) {
    // The fallback word stands where the version would: "2.3" gives "Quorin 2 2.3 Detected", and
    // no version gives "Quorin 2 Not Detected".
    trackCustomEvent("Statistics", "Quorin 2 on First Launch", "Quorin 2 " + version.value_or("Not") + " Detected",
                     std::nullopt, std::nullopt, {}, {}, std::nullopt);
}

void ApplicationAnalyticsSender::trackSessionResumption(SessionResumptionSource source) {
    const std::string label =
        source == SessionResumptionSource::application ? "From App Launch" : "From Duplicates Monitor";
    trackCustomEvent("Statistics", "Session Resumption", label, 1, std::nullopt, dimensions(kSessionDimensions), {},
                     true);
}

// The label is sent unchanged; the caller is responsible for its wording and for calling this once
// per launch.
void ApplicationAnalyticsSender::trackLaunchType(const std::string& label) {
    trackCustomEvent("Statistics", "Launch Type", label, 1, std::nullopt, dimensions("cd1-cd10, cd29"), {}, true);
}

void ApplicationAnalyticsSender::trackSchedulerActivationAlertShown() {
    trackCustomEvent("Scheduler", "Scheduler Dialogue", std::string("Shown"), std::nullopt, std::nullopt, {}, {},
                     std::nullopt);
}

void ApplicationAnalyticsSender::trackSchedulerActivationAlert(bool success) {
    trackCustomEvent("Scheduler", "Scheduler Dialogue", std::string(success ? "OK" : "Cancel"), std::nullopt,
                     std::nullopt, {}, {}, std::nullopt);
}

void ApplicationAnalyticsSender::trackPhotosCleaningTutorialShown(RouterActionSender sender) {
    // The namespace is spelled out to reach the free function: inside this class the plain name
    // finds the inherited member trackEvent, which hides it.
    quorin::trackEvent(*this, "Photos Cleaning Tutorial Shown", sender, std::nullopt);
}

void ApplicationAnalyticsSender::updateApplicationLaunchSource() {
    CustomDimensionsHolder::setLaunchSource("Launch App");
}

void ApplicationAnalyticsSender::trackLaunchEvents() {
    // Set first, so the launch source is already stored when the events below are tracked.
    updateApplicationLaunchSource();
    // The two checks are independent: with both editions installed two events go out, and with
    // neither installed none does.
    if (QNFriendsLocator::isQuorin1SiteInstalled()) trackQuorin1SiteDetected();
    if (QNFriendsLocator::isQuorin1MASInstalled()) trackQuorin1MASDetected();
}

}  // namespace quorin::app
