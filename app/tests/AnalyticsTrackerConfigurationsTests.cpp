/*
 * Checks how the two analytics endpoints are configured and what is sent to each. The first test
 * builds both tracker configurations directly from application facts. The others go through
 * AnalyticsAppRig, which can be given its configuration as JSON entries, exposes the resulting
 * tracker and records the requests made. A sender is handed that tracker, its track methods are
 * called, and the recorded URLs, bodies and headers are then inspected.
 */
#include <gtest/gtest.h>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificationInfo.h"
#include "app/Sources/Analytics/ApplicationAnalyticsSender.h"
#include "app/Sources/Analytics/CleanResultsAnalyticsSender.h"
#include "app/tests/AnalyticsTestEnvironment.h"

namespace quorin::app {
namespace {

using testing::AnalyticsAppRig;
using testing::hitFields;
using testing::kCollectURL;
using testing::kDataHubURL;

TEST(AnalyticsTrackerConfigurationsTests, TheApplicationIsNamedByEditionAndMarkedInDebugMode) {
    const struct {
        TargetKind::Kind edition;
        bool debug;
        const char* name;
        const char* version;
    } cases[] = {
        {TargetKind::Kind::site, false, "Quorin 2", "2.9.8"},
        {TargetKind::Kind::appstore, false, "Quorin 2 MAS", "2.9.8"},
        {TargetKind::Kind::ludvix, true, "Quorin 2 Ludvix", "2.9.8-debug"},
    };
    // Both configurations are built from the same facts, so they must report the same name and
    // version. The ludvix row with debug set, for instance, gives "Quorin 2 Ludvix" and
    // "2.9.8-debug" from each.
    for (const auto& c : cases) {
        const AnalyticsApplicationFacts facts{c.edition, "2.9.8", c.debug};
        const GoogleAnalyticsConfig collect(QUrl(kCollectURL), "UA-1", nullptr, facts);
        const DataHubTrackerConfig hub(QUrl(kDataHubURL), "id", facts);
        EXPECT_EQ(collect.applicationName(), c.name);
        EXPECT_EQ(hub.applicationName(), c.name);
        EXPECT_EQ(collect.applicationVersion(), c.version);
        EXPECT_EQ(hub.applicationVersion(), c.version);
    }
}

TEST(AnalyticsTrackerConfigurationsTests, EachEndpointNamesTheClientItsWayAndTheMakersGetsJSONWithoutAHardwareAddress) {
    AnalyticsAppRig rig;
    ApplicationAnalyticsSender sender(rig.tracker);
    sender.trackLogoClick();
    // One event becomes one request per endpoint, hence two. The assertion also ends the test
    // before front() is called on a list that could be empty.
    ASSERT_EQ(rig.requests().size(), 2u);
    const auto& collect = *rig.requestsTo(kCollectURL).front();
    const auto collectFields = hitFields(collect);
    // This endpoint gets the whole hit in its address, while the other one is expected to have a
    // body.
    EXPECT_TRUE(collect.body.isEmpty());
    EXPECT_EQ(collectFields.queryItemValue("tid").toStdString(), "UA-1-2");
    EXPECT_EQ(collectFields.queryItemValue("cid").toStdString(), rig.identificator->userIdentifier());
    EXPECT_EQ(collectFields.queryItemValue("an").toStdString(), "Quorin 2");

    const auto& hub = *rig.requestsTo(kDataHubURL).front();
    const auto hubFields = hitFields(hub);
    EXPECT_FALSE(hub.body.isEmpty());
    EXPECT_EQ(hubFields.queryItemValue("cid").toStdString(), "stored-client");
    // queryItemValue gives an empty string for a missing item too, so this holds whether tid is
    // absent or blank.
    EXPECT_EQ(hubFields.queryItemValue("tid").toStdString(), "");
    EXPECT_FALSE(hubFields.hasQueryItem("mac"));
    bool json = false;
    // The header name is compared in lower case because HTTP header names ignore case; one
    // matching header is enough.
    for (const auto& [name, value] : hub.headers) json |= name.toLower() == "content-type" && value == "application/json";
    EXPECT_TRUE(json);
}

TEST(AnalyticsTrackerConfigurationsTests, AnEndpointThatIsNotConfiguredIsNotAdded) {
    const std::string collectOnly = std::string("{\"analytics.collect\": \"") + testing::kCollectURL +
                                    "\", \"analytics.trackingID\": \"UA-1-2\"}";
    // An address alone is not enough here: without analytics.trackingID the collect endpoint is
    // left out, so two addresses give one endpoint and the data hub comes first.
    const std::string collectWithoutProperty = std::string("{\"analytics.collect\": \"") + testing::kCollectURL +
                                               "\", \"analytics.dataHub\": \"" + testing::kDataHubURL + "\"}";
    const std::string hubOnly = std::string("{\"analytics.dataHub\": \"") + testing::kDataHubURL + "\"}";
    const struct {
        std::string entries;
        std::size_t endpoints;
        const char* defaultEndpoint;  // nullptr: no tracker
    } cases[] = {
        {collectOnly, 1, kCollectURL},
        {collectWithoutProperty, 1, kDataHubURL},
        {hubOnly, 1, kDataHubURL},
        {"{}", 0, nullptr},
    };
    for (const auto& c : cases) {
        AnalyticsAppRig rig(c.entries);
        // With no endpoint there is no tracker object at all, so this row must leave the loop
        // before the pointer is dereferenced below.
        if (!c.defaultEndpoint) {
            EXPECT_EQ(rig.tracker, nullptr) << c.entries;
            continue;
        }
        ASSERT_NE(rig.tracker, nullptr) << c.entries;
        ASSERT_EQ(rig.tracker->configInfos().size(), c.endpoints) << c.entries;
        EXPECT_EQ(rig.tracker->configInfos().front().config->endpointURL(), QUrl(c.defaultEndpoint)) << c.entries;
    }
}

TEST(AnalyticsTrackerConfigurationsTests, NoHitCarriesTheRawMachineId) {
    AnalyticsAppRig rig;
    ApplicationAnalyticsSender application(rig.tracker);
    CleanResultsAnalyticsSender cleanResults(rig.tracker);
    // The holder is set through a static call rather than through the rig, so this has to happen
    // before the hits are sent.
    CustomDimensionsHolder::setClientIdentifier(UserIdentificationInfo(rig.identificator, true).uniqueClientIdentifier());
    application.trackSessionResumption(SessionResumptionSource::application);
    application.trackFeedback();
    cleanResults.trackReviewTrashed(RouterActionSender::button, 10'000'000);
    // Two application events go to both endpoints and the cleanup event goes to the data hub only:
    // 2 * 2 + 1 = 5.
    ASSERT_EQ(rig.requests().size(), 5u);
    std::string everything;
    for (const auto* request : rig.requests()) {
        everything += request->url.toString(QUrl::FullyDecoded).toStdString();
        everything += request->body.toStdString();
    }
    for (const auto& line : rig.printed) everything += line;
    EXPECT_EQ(everything.find(testing::kRawMachineId), std::string::npos);
    // Without this check the one above would also pass if the hits carried no identifier
    // whatsoever.
    EXPECT_NE(everything.find(rig.identificator->userIdentifier()), std::string::npos) << "the derived one is sent";
}

}  // namespace
}  // namespace quorin::app
