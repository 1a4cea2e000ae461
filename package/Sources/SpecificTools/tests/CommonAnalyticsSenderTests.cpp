#include <gtest/gtest.h>

#include <mutex>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"

namespace quorin {
namespace {

using testing::TestConfiguration;
using testing::TrackerRig;

// A sender whose log lines go to a logger of its own instead of the application's.
class ScanSender final : public CommonAnalyticsSender {
public:
    ScanSender(std::shared_ptr<AnalyticsTracker> tracker, bool required = true)
        : CommonAnalyticsSender(std::move(tracker)), required_(required) {
        Logger::Options options;
        options.standardOutput = [this](std::string_view text) {
            std::lock_guard guard(lock_);
            printed_ += text;
        };
        logger_ = std::make_unique<Logger>(options);
        printed_.clear();  // the logger's own line about having no file
    }
    std::string contextName() const override { return "Main"; }
    std::string categoryName() const override { return "Scan"; }
    bool deliveryRequired() const override { return required_; }
    Logger& logger() const override { return *logger_; }

    std::string printed() const {
        std::lock_guard guard(lock_);
        return printed_;
    }

private:
    bool required_;
    std::unique_ptr<Logger> logger_;
    mutable std::mutex lock_;
    std::string printed_;
};

const EventAnalyticsNote& lastEvent(const TrackerRig& rig) {
    return dynamic_cast<const EventAnalyticsNote&>(*rig.logger->notes.back());
}

class CommonAnalyticsSenderTests : public ::testing::Test {
protected:
    TrackerRig rig{TestConfiguration::get(QUrl("https://collect.example.net/collect"), /*requiredOnly=*/true)};
};

TEST_F(CommonAnalyticsSenderTests, AnEventWithoutAValueSendsOneAndLogsNil) {
    ScanSender sender(rig.tracker);
    rig.tracker->setShouldPrintEvents(true);
    sender.trackEvent("Start", std::nullopt, std::nullopt);
    EXPECT_EQ(lastEvent(rig).value(), 1);
    EXPECT_EQ(lastEvent(rig).category(), "Scan");
    EXPECT_NE(sender.printed().find("CommonAnalyticsSender:  Category: `Scan` Action: `Start` Label: `nil` Value: `nil` "
                                    "CustomDimensions: [:] CustomMetrics: [:]"),
              std::string::npos)
        << sender.printed();
}

TEST_F(CommonAnalyticsSenderTests, NothingIsLoggedWhilePrintingIsOff) {
    ScanSender sender(rig.tracker);
    sender.trackEvent("Start", "Label", 5, {{4, "1"}});
    sender.trackCustomEvent("Other", "Action", "Label", 2, true);
    EXPECT_EQ(rig.logger->notes.size(), 2u);
    EXPECT_TRUE(sender.printed().empty());
}

TEST_F(CommonAnalyticsSenderTests, TheLogLineRedactsTheClientIdentifierAndDownloadURL) {
    ScanSender sender(rig.tracker);
    rig.tracker->setShouldPrintEvents(true);
    sender.trackCustomEvent("Statistics", "Session Resumption", "From App Launch", 1,
                            {{1, "client-secret"}, {4, "2"}, {8, "https://dl.example.net/?cid=x"}}, {{2, 30}}, true);
    const std::string printed = sender.printed();
    EXPECT_NE(printed.find(R"(CustomDimensions: [1: "[redacted]", 4: "2", 8: "[redacted]"] CustomMetrics: [2: 30])"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("client-secret"), std::string::npos);
    EXPECT_EQ(printed.find("cid=x"), std::string::npos);
    // The hit itself still carries them.
    EXPECT_EQ(lastEvent(rig).customDimensions().at(1), "client-secret");
}

TEST_F(CommonAnalyticsSenderTests, TheDeliveryRequirementIsTheCallersOrElseTheSenders) {
    ScanSender optional(rig.tracker, /*required=*/false);
    optional.trackCustomEvent("Cleanup Results", "Review Trashed", "Button", std::nullopt, "extra", {}, {}, std::nullopt);
    EXPECT_EQ(lastEvent(rig).deliveryPreference(), AnalyticsDeliveryPreference::optional);
    EXPECT_EQ(lastEvent(rig).additionalText(), "extra");
    EXPECT_EQ(lastEvent(rig).value(), 1);
    EXPECT_TRUE(rig.transport->requests.empty());  // the only endpoint takes required hits only

    ScanSender required(rig.tracker, /*required=*/true);
    required.trackCustomEvent("Cleanup Results", "Review Trashed", "Button", std::nullopt, std::nullopt, {}, {}, false);
    EXPECT_EQ(lastEvent(rig).deliveryPreference(), AnalyticsDeliveryPreference::optional);
    required.trackCustomEvent("Upgrade", "Found", "Site", 1, {{5, "1"}}, {}, true);
    EXPECT_EQ(lastEvent(rig).deliveryPreference(), AnalyticsDeliveryPreference::required);
    EXPECT_EQ(rig.transport->requests.size(), 1u);
}

TEST_F(CommonAnalyticsSenderTests, UserActionsAreLabelledByTheirSourceAndAutomaticOnesAreNotSent) {
    ScanSender sender(rig.tracker, /*required=*/false);
    rig.tracker->setShouldPrintEvents(true);
    trackEvent(sender, "Tutorial Shown", RouterActionSender::automatic, std::nullopt);
    EXPECT_TRUE(rig.logger->notes.empty());

    trackEvent(sender, "Tutorial Shown", RouterActionSender::menuItem, std::nullopt);
    ASSERT_EQ(rig.logger->notes.size(), 1u);
    EXPECT_EQ(lastEvent(rig).label(), "Menu Item");
    EXPECT_FALSE(lastEvent(rig).value().has_value());
    EXPECT_EQ(lastEvent(rig).deliveryPreference(), AnalyticsDeliveryPreference::required);
    EXPECT_TRUE(sender.printed().empty());

    const std::pair<RouterActionSender, const char*> labels[] = {
        {RouterActionSender::automatic, "Automatic"}, {RouterActionSender::button, "Button"},
        {RouterActionSender::menuItem, "Menu Item"},  {RouterActionSender::shortcut, "Shortcut"},
        {RouterActionSender::touchbar, "Touchbar"},
    };
    for (const auto& [source, label] : labels) EXPECT_EQ(sourceFromSender(source), label);
}

}  // namespace
}  // namespace quorin
