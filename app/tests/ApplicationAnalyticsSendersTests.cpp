/*
 * Checks the hits that the application, cleanup results and About senders produce. Each test
 * creates a rig, gives its tracker to a sender, triggers events and reads the query fields of the
 * recorded requests. The long table covers the application events row by row, including which
 * custom dimensions each hit carries. The remaining tests cover cases that depend on who started
 * an action, on a missing size or on which editions are installed. Requests pile up in the rig, so
 * tests that count them more than once clear it in between.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "app/Sources/Analytics/AboutAnalyticsSender.h"
#include "app/Sources/Analytics/ApplicationAnalyticsSender.h"
#include "app/Sources/Analytics/CleanResultsAnalyticsSender.h"
#include "app/tests/AnalyticsTestEnvironment.h"

namespace quorin::app {
namespace {

using testing::AnalyticsAppRig;
using testing::hitFields;
using testing::kCollectURL;
using testing::kDataHubURL;

// Decodes the value fully so that it can be compared with readable text such as "Tell a Friend". A
// missing item also comes back as an empty string, so presence has to be tested with hasQueryItem.
std::string field(const QUrlQuery& fields, const char* name) {
    return fields.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
}

// One row of the event table: a call to make on the sender and the hit it must produce. The name
// is used only in failure messages.
struct ExpectedEvent {
    const char* name;
    // std::function takes member function pointers as well as lambdas, so events without arguments
    // can be listed as &S::trackLogoClick and the others wrap their arguments in a lambda.
    std::function<void(ApplicationAnalyticsSender&)> send;
    const char* category;
    const char* action;
    const char* label;  // nullptr: no label
    // A nullptr means that the hit must have no ev item at all, as for the photos tutorial.
    const char* value;
    std::vector<int> dimensions;  // the indexes the hit carries
};

// Index lists are written in ascending order, because the test collects the indexes by counting up
// and compares the two vectors element by element.
const std::vector<int> kSharing{2, 4, 5, 6, 11, 14, 15};
const std::vector<int> kCounters{4, 5, 6};

// Gives the thirty indexes from 1 to 32 without 16 and 29. Index 29 is expected on the launch type
// events instead.
std::vector<int> sessionDimensions() {
    std::vector<int> all;
    for (int i = 1; i <= 32; ++i) {
        if (i != 16 && i != 29) all.push_back(i);
    }
    return all;
}

TEST(ApplicationAnalyticsSendersTests, EveryApplicationEventCarriesItsRowOfTheTable) {
    using S = ApplicationAnalyticsSender;
    // An empty dimension list is an expectation too: the "Later" button must carry none, although
    // "Yes" and "Not Really" of the same dialog carry 4, 5 and 6. The two flags of
    // trackMoveToApplications are tried both true, giving "Launch" with "Don't Install", and both
    // false, giving "Quit" with "Install".
    const std::vector<ExpectedEvent> events{
        {"TellAFriend", &S::trackTellAFriend, "Application", "Tell a Friend", "Click", "1", kSharing},
        {"LogoClick", &S::trackLogoClick, "Application", "Logo Click", "Logo Clicked", "1", {}},
        {"Feedback", &S::trackFeedback, "Application", "Feedback", "Feedback Provided", "1", kSharing},
        {"AlternateAbout", &S::trackAlternateAbout, "Application", "About", "Alternate About Shown", "1", {}},
        {"ShowTutorial", &S::trackShowTutorial, "Tutorial", "Tutorial Shown From Help Menu", nullptr, "1", {}},
        {"MoveShownCancelled", [](S& s) { s.trackMoveToApplications(true, true); }, "Move to Applications", "Launch",
         "Don't Install", "1", {}},
        {"MoveQuit", [](S& s) { s.trackMoveToApplications(false, false); }, "Move to Applications", "Quit", "Install",
         "1", {}},
        {"Quorin1Site", &S::trackQuorin1SiteDetected, "Upgrade", "Quorin Data Found", "Tervex Quorin", "1", {}},
        {"Quorin1MAS", &S::trackQuorin1MASDetected, "Upgrade", "Quorin Data Found", "Mac App Store", "1", {}},
        {"LikeShown", &S::trackOwnRateLikeDialogShown, "Sharing Stats", "Do You Like Quorin Dialog Shown", nullptr, "1",
         kCounters},
        {"LikeYes", [](S& s) { s.trackOwnRateLikeDialog(true); }, "Sharing Stats",
         "Do You Like Quorin Dialog Button Click", "Yes, I like it", "1", kCounters},
        {"LikeNo", [](S& s) { s.trackOwnRateLikeDialog(false); }, "Sharing Stats",
         "Do You Like Quorin Dialog Button Click", "Not Really", "1", kCounters},
        {"LikeLater", &S::trackOwnRateLikeDialogLater, "Sharing Stats", "Do You Like Quorin Dialog Button Click", "Later",
         "1", {}},
        {"FeedbackShown", &S::trackOwnRateFeedbackDialogShown, "Sharing Stats", "Give Us Feedback Dialog Shown", nullptr,
         "1", kCounters},
        {"FeedbackNo", [](S& s) { s.trackOwnRateFeedbackDialog(false); }, "Sharing Stats",
         "Give Us Feedback Dialog Button Click", "No", "1", kCounters},
        {"RateShown", &S::trackOwnRateDialogShown, "Sharing Stats", "Rate on the App Store Suggestion Shown", nullptr,
         "1", kCounters},
        {"RateYes", [](S& s) { s.trackOwnRateDialog(true); }, "Sharing Stats",
         "Rate on the App Store Suggestion Button Click", "Yes", "1", kCounters},
        {"ShareShown", &S::trackOwnTellFriendDialogShown, "Sharing Stats", "Share With a Friend Dialog Shown", nullptr,
         "1", {}},
        {"ShareYes", [](S& s) { s.trackOwnTellFriendDialog(true); }, "Sharing Stats",
         "Share With a Friend Dialog Button Click", "Yes", "1", kCounters},
        {"VersionNone", [](S& s) { s.trackQuorinVersionFound(std::nullopt); }, "Statistics", "Quorin 2 on First Launch",
         "Quorin 2 Not Detected", "1", {}},
        {"Version14", [](S& s) { s.trackQuorinVersionFound("1.4"); }, "Statistics", "Quorin 2 on First Launch",
         "Quorin 2 1.4 Detected", "1", {}},
        {"ResumeApp", [](S& s) { s.trackSessionResumption(SessionResumptionSource::application); }, "Statistics",
         "Session Resumption", "From App Launch", "1", sessionDimensions()},
        {"ResumeMonitor", [](S& s) { s.trackSessionResumption(SessionResumptionSource::duplicatesMonitor); },
         "Statistics", "Session Resumption", "From Duplicates Monitor", "1", sessionDimensions()},
        {"LaunchRegular", [](S& s) { s.trackLaunchType("Regular"); }, "Statistics", "Launch Type", "Regular", "1",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 29}},
        {"LaunchLoginItem", [](S& s) { s.trackLaunchType("Login Item"); }, "Statistics", "Launch Type", "Login Item", "1",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 29}},
        {"SchedulerShown", &S::trackSchedulerActivationAlertShown, "Scheduler", "Scheduler Dialogue", "Shown", "1", {}},
        {"SchedulerCancel", [](S& s) { s.trackSchedulerActivationAlert(false); }, "Scheduler", "Scheduler Dialogue",
         "Cancel", "1", {}},
        {"PhotosTutorial", [](S& s) { s.trackPhotosCleaningTutorialShown(RouterActionSender::menuItem); }, "Application",
         "Photos Cleaning Tutorial Shown", "Menu Item", nullptr, {}},
    };
    AnalyticsAppRig rig;
    // Set once before the loop, so every row is sent with the same identifier in the holder.
    CustomDimensionsHolder::setClientIdentifier("client-1");
    ApplicationAnalyticsSender sender(rig.tracker);
    for (const auto& event : events) {
        // Drops the requests of the previous row; otherwise the counts of exactly one below would
        // fail from the second row on.
        rig.forget();
        event.send(sender);
        // Required: the collection endpoint takes it, and so does the maker's.
        ASSERT_EQ(rig.requestsTo(kCollectURL).size(), 1u) << event.name;
        ASSERT_EQ(rig.requestsTo(kDataHubURL).size(), 1u) << event.name;
        const auto fields = hitFields(*rig.requestsTo(kCollectURL).front());
        EXPECT_EQ(field(fields, "ec"), event.category) << event.name;
        EXPECT_EQ(field(fields, "ea"), event.action) << event.name;
        // Presence is compared separately from the text, since field() cannot tell a missing label
        // from an empty one.
        EXPECT_EQ(fields.hasQueryItem("el"), event.label != nullptr) << event.name;
        if (event.label) {
            EXPECT_EQ(field(fields, "el"), event.label) << event.name;
        }
        EXPECT_EQ(fields.hasQueryItem("ev"), event.value != nullptr) << event.name;
        if (event.value) {
            EXPECT_EQ(field(fields, "ev"), event.value) << event.name;
        }
        std::vector<int> dimensions;
        // Looks past 32, the highest index in the table, so that an unexpected dimension such as
        // cd33 shows up as a mismatch instead of going unnoticed.
        for (int i = 1; i <= 40; ++i) {
            if (fields.hasQueryItem(QStringLiteral("cd%1").arg(i))) dimensions.push_back(i);
        }
        EXPECT_EQ(dimensions, event.dimensions) << event.name;
    }
}

TEST(ApplicationAnalyticsSendersTests, TheReviewTrashedEventReachesTheMakersEndpointOnlyEvenWhenAutomatic) {
    AnalyticsAppRig rig;
    CleanResultsAnalyticsSender sender(rig.tracker);
    // An automatic action is still reported here, unlike the photos tutorial event, which is
    // dropped when the program started it. The size 2'500'000 must arrive as the whole number 2.
    sender.trackReviewTrashed(RouterActionSender::automatic, 2'500'000);
    EXPECT_TRUE(rig.requestsTo(kCollectURL).empty());
    ASSERT_EQ(rig.requestsTo(kDataHubURL).size(), 1u);
    const auto fields = hitFields(*rig.requestsTo(kDataHubURL).front());
    EXPECT_EQ(field(fields, "ec"), "Cleanup Results");
    EXPECT_EQ(field(fields, "ea"), "Review Trashed");
    EXPECT_EQ(field(fields, "el"), "Automatic");
    EXPECT_EQ(field(fields, "cm1"), "2");

    rig.forget();
    // An unknown size leaves the metric out entirely, so it cannot be mistaken for a size of zero.
    sender.trackReviewTrashed(RouterActionSender::button, std::nullopt);
    ASSERT_EQ(rig.requestsTo(kDataHubURL).size(), 1u);
    EXPECT_FALSE(hitFields(*rig.requestsTo(kDataHubURL).front()).hasQueryItem("cm1")) << "no size, no metric";
    EXPECT_TRUE(rig.requestsTo(kCollectURL).empty());
}

TEST(ApplicationAnalyticsSendersTests, AnActionTheProgramStartedItselfSendsNothing) {
    AnalyticsAppRig rig;
    ApplicationAnalyticsSender sender(rig.tracker);
    // The same call with menuItem does send a hit, as the PhotosTutorial row of the table shows,
    // so the silence here comes from the action sender alone.
    sender.trackPhotosCleaningTutorialShown(RouterActionSender::automatic);
    EXPECT_TRUE(rig.requests().empty());
}

TEST(ApplicationAnalyticsSendersTests, AboutEventsAreOfTheAboutCategory) {
    AnalyticsAppRig rig;
    AboutAnalyticsSender sender(rig.tracker);
    // The lambdas hold the sender by reference and are called while it is still in scope. The
    // empty label of "About Opened" matches a hit with a blank label as well as one with none,
    // because field() returns an empty string for both.
    const struct {
        std::function<void()> send;
        const char* action;
        const char* label;
    } cases[] = {{[&] { sender.trackAboutWindowOpened(); }, "About Opened", ""},
                 {[&] { sender.trackLogoClick(); }, "Go to Tervex Site", "Click Tervex Logo"},
                 {[&] { sender.trackFlagClick(); }, "Go to Tervex Site", "Click Ukrainian Flag"}};
    for (const auto& c : cases) {
        rig.forget();
        c.send();
        ASSERT_EQ(rig.requestsTo(kCollectURL).size(), 1u) << c.action;
        const auto fields = hitFields(*rig.requestsTo(kCollectURL).front());
        EXPECT_EQ(field(fields, "ec"), "About");
        EXPECT_EQ(field(fields, "ea"), c.action);
        EXPECT_EQ(field(fields, "el"), c.label);
    }
}

TEST(ApplicationAnalyticsSendersTests, LaunchSetsTheSourceAndReportsFirstGenerationEditionsFound) {
    AnalyticsAppRig rig;
    ApplicationAnalyticsSender sender(rig.tracker);
    // The launch source must be set even when there is nothing to report.
    sender.trackLaunchEvents();
    EXPECT_EQ(CustomDimensionsHolder::launchSource(), "Launch App");
    EXPECT_TRUE(rig.requests().empty()) << "neither edition installed";

    // Replaces the workspace of the shared locator, which is where the launch check finds
    // installed editions, with one that lists both identifiers. The first call sent nothing, so
    // the rig needs no clearing before the second.
    QNFriendsLocator::sharedLocator().setWorkspace(std::make_shared<testing::ListedWorkspace>(
        std::set<std::string>{"com.tervex.Quorin", "com.tervex.site.Quorin"}));
    sender.trackLaunchEvents();
    const auto hits = rig.requestsTo(kCollectURL);
    // One hit per edition found, and the order is part of the check: "Tervex Quorin" comes before
    // "Mac App Store".
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(field(hitFields(*hits[0]), "el"), "Tervex Quorin");
    EXPECT_EQ(field(hitFields(*hits[1]), "el"), "Mac App Store");
}

}  // namespace
}  // namespace quorin::app
