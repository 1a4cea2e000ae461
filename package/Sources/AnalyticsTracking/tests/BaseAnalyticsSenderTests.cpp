/*
 * Runs a small sender subclass against a tracker whose transport and logger record what reaches
 * them. The subclass supplies a context name, a category and a delivery flag; the base class turns
 * its track calls into notes and requests, which the tests read back from the rig.
 */
#include <gtest/gtest.h>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Senders/BaseAnalyticsSender.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"

namespace quorin {
namespace {

using testing::TestConfiguration;
using testing::TrackerRig;

class NamedSender final : public BaseAnalyticsSender {
public:
    // The flag defaults to required, so a test must pass false to get optional events.
    NamedSender(std::shared_ptr<AnalyticsTracker> tracker, std::string context, bool required = true)
        : BaseAnalyticsSender(std::move(tracker)), context_(std::move(context)), required_(required) {}
    std::string contextName() const override { return context_; }
    std::string categoryName() const override { return "Category"; }
    bool deliveryRequired() const override { return required_; }

private:
    std::string context_;
    bool required_;
};

TEST(BaseAnalyticsSenderTests, SendersWithOneContextNameShareItsContext) {
    TrackerRig rig(TestConfiguration::get(QUrl("https://collect.example.net/collect")));
    NamedSender first(rig.tracker, "Window");
    NamedSender second(rig.tracker, "Window");
    EXPECT_EQ(first.context(), second.context());
    NamedSender other(rig.tracker, "Other");
    other.trackEvent("Opened", std::nullopt, std::nullopt);
    EXPECT_NE(other.context(), first.context());
    // Creating senders and contexts logs nothing; the single note comes from the one tracked
    // event.
    ASSERT_EQ(rig.logger->notes.size(), 1u);
    EXPECT_EQ(rig.logger->notes[0]->screen()->name, "Other");
}

TEST(BaseAnalyticsSenderTests, EventsAreOfTheSendersCategoryNeverTestsAndOptionalWhenTheSenderSaysSo) {
    TrackerRig rig(TestConfiguration::get(QUrl("https://collect.example.net/collect"), /*requiredOnly=*/true));
    rig.tracker->add(TestConfiguration::get(QUrl("https://hub.example.net/collect")));
    NamedSender optional(rig.tracker, "Window", /*required=*/false);
    optional.trackEvent("Opened", "Label", 3, {{4, "four"}}, {{1, 10}});
    // The first endpoint takes required events only, so this optional one reaches just the second.
    ASSERT_EQ(rig.transport->requests.size(), 1u);
    EXPECT_EQ(rig.transport->requests[0].url.host(), "hub.example.net");
    ASSERT_EQ(rig.logger->notes.size(), 1u);
    const auto* event = dynamic_cast<const EventAnalyticsNote*>(rig.logger->notes[0].get());
    // The pointer cast gives null for another kind of note, so this has to stop the test before
    // the reads below.
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->category(), "Category");
    EXPECT_FALSE(event->isTest());
    EXPECT_FALSE(event->additionalText().has_value());
    EXPECT_EQ(event->value(), 3);
    EXPECT_EQ(event->customDimensions(), (CustomDimensions{{4, "four"}}));
}

TEST(BaseAnalyticsSenderTests, ATimingFromDatesIsTheirDifference) {
    TrackerRig rig(TestConfiguration::get(QUrl("https://collect.example.net/collect")));
    NamedSender sender(rig.tracker, "Window");
    const auto end = std::chrono::system_clock::now();
    sender.trackTiming("Duration", end - std::chrono::milliseconds(1500), end, std::nullopt);
    // Both timings go to one endpoint, which has one request in flight at a time; the second is
    // sent only after the first completes.
    rig.transport->completeNext();
    // The start lies after the end here, and the result stays negative: -250, not zero.
    sender.trackTiming("Backwards", end, end - std::chrono::milliseconds(250), "late");
    ASSERT_EQ(rig.transport->requests.size(), 2u);
    // Without a label, the time is followed directly by sr, with no utl item between.
    EXPECT_TRUE(rig.transport->requests[0].url.toEncoded().contains("&utc=Category&utv=Duration&utt=1500&sr="));
    EXPECT_TRUE(rig.transport->requests[1].url.toEncoded().contains("&utt=-250&utl=late&"));
}

}  // namespace
}  // namespace quorin
