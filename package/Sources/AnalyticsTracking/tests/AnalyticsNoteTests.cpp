/*
 * Checks how single notes turn into query items, GET URLs, JSON bodies and descriptions, without a
 * tracker or a network. Small builders make the notes, and urlRequest combines them with an
 * endpoint configuration and device facts. Many expectations compare whole URLs, bodies or item
 * lists, so the order of the items is tested along with their values. Problems met while a request
 * is built go to one output shared by the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "AnalyticsTracking/Sources/Notes/AppViewAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Notes/QueryEncoding.h"
#include "AnalyticsTracking/Sources/Notes/TimingAnalyticsNote.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTrackingError.h"
#include "AnalyticsTracking/Sources/Tracker/ConfigInfo.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"

namespace quorin {
namespace {

using testing::TestConfiguration;

// Builds a screen that belongs to no context. Screens made here differ by name only.
AnalyticsScreen screenNamed(const std::string& name) {
    return {name, 1, {}, false};
}

// With nullopt the screen stays unset, which is not the same as an empty name: the notes then
// report "undefined".
BaseAnalyticsNote::Fields onScreen(std::optional<std::string> name) {
    BaseAnalyticsNote::Fields fields;
    if (name) fields.screen = screenNamed(*name);
    return fields;
}

// The value and the additional text stay empty; a test that needs them builds its note directly.
std::shared_ptr<EventAnalyticsNote> event(std::string category, std::string action, BaseAnalyticsNote::Fields fields = onScreen("Main"),
                                          std::optional<std::string> label = std::nullopt) {
    return std::make_shared<EventAnalyticsNote>(EventAnalyticsNote::Event{std::move(category), std::move(action), std::move(label), {}, {}},
                                                std::move(fields));
}

std::shared_ptr<TimingAnalyticsNote> timing(double seconds) {
    return std::make_shared<TimingAnalyticsNote>(TimingAnalyticsNote::Timing{"Scan", "Duration", seconds, {}}, onScreen("Main"));
}

// Default screen facts come out as size 0x0 and scale 1.0, so URLs built with this do not depend
// on the machine's display.
const DeviceFacts kHeadless{ScreenFacts{}, std::string("en-US")};

std::string valueOf(const UrlQueryItems& items, const std::string& name) {
    for (const auto& item : items) {
        if (item.name == name) return item.value.value_or("<none>");
    }
    return "<absent>";
}

// Shared by all tests in this file, so a test that reads it has to clear it first.
std::vector<std::string> noteOutputLines;
// Each line is copied into a string, because the view is only good for the duration of the call.
const AnalyticsOutput kNoteOutput = [](std::string_view line) { noteOutputLines.emplace_back(line); };

TEST(AnalyticsNoteTests, TimingsGoOutAsWholeMillisecondsAndValuesThatAreNotFiniteAsZero) {
    struct Case {
        double seconds;
        const char* utt;
    };
    // Fractions are cut off towards zero and not rounded: 1.2345 s is 1234.5 ms and goes out as
    // 1234, and 0.4 ms as 0. Finite values beyond the 64-bit range stop at its limits, since
    // converting such a double to an integer is undefined in C++.
    const Case cases[] = {
        {1.2345, "1234"},
        {0.0004, "0"},
        {-1.5, "-1500"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {1e30, "9223372036854775807"},
        {-1e30, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(valueOf(timing(c.seconds)->urlQueryItems(), "utt"), c.utt) << c.seconds;
}

TEST(AnalyticsNoteTests, ScreenFactsAreTruncatedAndFactsThatAreNotFiniteSentAsZero) {
    struct Case {
        ScreenFacts screen;
        const char* size;
        const char* scale;
    };
    // Sizes lose their fraction, so 1440.7 by 900.2 gives 1440x900, and sizes that are too large
    // stop at the 64-bit limits. The scale always has one decimal, and 1.25 is expected as 1.2,
    // not 1.3.
    const Case cases[] = {
        {primaryScreenFacts(), "0x0", "1.0"},  // no GUI application: headless
        {{1440.7, 900.2, 2.0}, "1440x900", "2.0"},
        {{std::nan(""), std::numeric_limits<double>::infinity(), std::nan("")}, "0x0", "0.0"},
        {{1e300, -1e300, 1.25}, "9223372036854775807x-9223372036854775808", "1.2"},
    };
    const auto config = TestConfiguration::get(QUrl("https://collect.example.net/collect"));
    for (const auto& c : cases) {
        const auto request = event("Scan", "Start")->urlRequest(*config, DeviceFacts{c.screen, "en"}, kNoteOutput);
        const QString query = request.url.query(QUrl::FullyEncoded);
        // The three items are searched as one piece, so they must also be neighbours in this
        // order.
        EXPECT_TRUE(query.contains(QString("&sr=%1&screen_scale_factor=%2&ul=en").arg(c.size, c.scale))) << query.toStdString();
    }
}

TEST(AnalyticsNoteTests, NamesAndValuesArePercentEncodedSoNoValueCanAddAParameter) {
    // The two bytes of the UTF-8 letter are encoded one by one, while the unreserved characters
    // ~-._ stay as they are.
    EXPECT_EQ(percentEncodedStrictly("a&b=c+d;e f/\xC3\xA9~-._"), "a%26b%3Dc%2Bd%3Be%20f%2F%C3%A9~-._");
    // Left as it is, the & inside the first value would start a second cid parameter. An item
    // without a value is written as its bare name, with no equals sign.
    EXPECT_EQ(encodedQuery({{"el", "x&cid=forged"}, {"ul", std::nullopt}}), "el=x%26cid%3Dforged&ul");
}

TEST(AnalyticsNoteTests, DimensionsAndMetricsFollowTheScreenInAscendingIndexOrder) {
    BaseAnalyticsNote::Fields fields = onScreen(std::nullopt);
    // Both lists are filled in descending order to show the sorting. It goes by number: cd4 comes
    // before cd12, which sorting by text would turn round.
    fields.customDimensions = {{12, "twelve"}, {4, "four"}};
    fields.customMetrics = {{3, 30}, {1, 10}};
    // The hit type and screen come first, then dimensions, then metrics, and the event's own
    // fields last.
    const UrlQueryItems expected = {{"t", "event"}, {"cd", "undefined"}, {"cd4", "four"}, {"cd12", "twelve"},
                                    {"cm1", "10"},  {"cm3", "30"},       {"ec", "Scan"},  {"ea", "Start"},
                                    {"el", "L"},    {"ev", "7"},         {"additional_text", "more"}};
    const auto note = std::make_shared<EventAnalyticsNote>(EventAnalyticsNote::Event{"Scan", "Start", "L", 7, "more"}, fields);
    EXPECT_EQ(note->urlQueryItems(), expected);
}

TEST(AnalyticsNoteTests, FiltersSelectByScreenHitTypeAndCategory) {
    const auto config = TestConfiguration::get(QUrl("https://collect.example.net/collect"));
    auto view = std::make_shared<AppViewAnalyticsNote>(AppViewAnalyticsNote::Segue::Switch, onScreen("Main"));
    struct Case {
        std::shared_ptr<BaseAnalyticsNote> note;
        ConfigInfo info;
        bool matches;
        // Printed when a case fails, since the table gives no other hint which row it was.
        const char* what;
    };
    // The filters after the configuration are hit type, category and screen name, and an empty one
    // lets everything through. The "undefined" row shows that this word is only what a note
    // without a screen sends; it does not count as a name a filter can match.
    const Case cases[] = {
        {view, {config, {}, "Scan", {}}, true, "a screen view passes a category filter"},
        {event("Scan", "Start"), {config, {}, "Scan", {}}, true, "same category"},
        {event("Clean", "Start"), {config, {}, "Scan", {}}, false, "other category"},
        {timing(1), {config, "timing", {}, {}}, true, "timing filter, timing"},
        {event("Scan", "Start"), {config, "timing", {}, {}}, false, "timing filter, event"},
        {event("Scan", "Start", onScreen(std::nullopt)), {config, {}, {}, "undefined"}, false, "no screen never passes a screen filter"},
        {event("Scan", "Start"), {config, {}, {}, "Main"}, true, "same screen"},
        {BaseAnalyticsNote::withOverridingQueryItems({}), {config, {}, "Scan", {}}, true, "a base note passes a category filter"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.note->matches(c.info), c.matches) << c.what;
}

TEST(AnalyticsNoteTests, AGetRequestCarriesTheEndpointItemsTheNoteItemsAndTheDeviceItems) {
    // The endpoint already has a port, a query and a fragment. Only the port survives, as the
    // query is replaced by the items of the request.
    const auto config = TestConfiguration::get(QUrl("https://collect.example.net:8443/collect?old=1#frag"));
    const auto request = event("Scan", "Start")->urlRequest(*config, kHeadless, kNoteOutput);
    EXPECT_EQ(request.method, http::HttpMethod::get);
    EXPECT_EQ(request.url.toEncoded(),
              "https://collect.example.net:8443/collect?v=1&tid=UA-TEST-1&an=Quorin%202&av=2.9.8&cid=client-1&t=event&cd=Main"
              "&ec=Scan&ea=Start&sr=0x0&screen_scale_factor=1.0&ul=en-US");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_TRUE(request.headers.empty());

    const auto withoutLanguage = event("Scan", "Start")->urlRequest(*config, DeviceFacts{}, kNoteOutput);
    // Without a language the parameter is still sent, but bare, and it remains the last one.
    EXPECT_TRUE(withoutLanguage.url.toEncoded().endsWith("&screen_scale_factor=1.0&ul"));
}

TEST(AnalyticsNoteTests, APostKeepsThePortDropsUserInfoQueryAndFragmentAndSendsAFlatJsonObject) {
    auto config = std::make_shared<TestConfiguration>(TestConfiguration::Values{
        QUrl("https://user:pw@hub.example.net:9443/actions?x=1#f"), "", "client-1", {HTTPTrackingMethod::post, "application/json"}, false, {}});
    const auto request = event("Scan", "Start")->urlRequest(*config, DeviceFacts{}, kNoteOutput);
    EXPECT_EQ(request.method, http::HttpMethod::post);
    // User info, query and fragment are gone; in a POST the items travel in the body instead.
    EXPECT_EQ(request.url.toEncoded(), "https://hub.example.net:9443/actions");
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0], std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Without a language "ul" is not in the body at all.
    EXPECT_EQ(request.body, R"({"v":"1","tid":"","an":"Quorin 2","av":"2.9.8","cid":"client-1","t":"event","cd":"Main",)"
                            R"("ec":"Scan","ea":"Start","sr":"0x0","screen_scale_factor":"1.0"})");
}

TEST(AnalyticsNoteTests, OverridingItemsAreTheWholeRequestAndALaterItemReplacesOrRemovesAnEarlierOne) {
    // Both names occur twice, and the second b has no value. GET and POST treat such repeats
    // differently.
    const auto note = BaseAnalyticsNote::withOverridingQueryItems({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"b", std::nullopt}});
    const auto get = note->urlRequest(*TestConfiguration::get(QUrl("https://c.example.net/collect")), kHeadless, kNoteOutput);
    // A URL can repeat names, so all four items appear in their original order. No endpoint or
    // device items are added.
    EXPECT_EQ(get.url.toEncoded(), "https://c.example.net/collect?a=1&b=2&a=3&b");
    const auto post = note->urlRequest(*TestConfiguration::postJson(QUrl("https://h.example.net/actions")), kHeadless, kNoteOutput);
    // An object holds a name once: the later a replaces 1 with 3, and the b without a value
    // removes the earlier b. The "mac" item of the configuration is left out too.
    EXPECT_EQ(post.body, R"({"a":"3"})");
}

TEST(AnalyticsNoteTests, ABodyThatCannotBeComposedIsReportedAndTheRequestGoesWithout) {
    noteOutputLines.clear();
    // The byte 0xFF never occurs in valid UTF-8, so the JSON library refuses to write this label.
    const auto note = event("Scan", "Start", onScreen("Main"), std::string("bad \xFF byte"));
    const auto request = note->urlRequest(*TestConfiguration::postJson(QUrl("https://h.example.net/actions")), kHeadless, kNoteOutput);
    EXPECT_TRUE(request.body.isEmpty());
    ASSERT_EQ(noteOutputLines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The rest of the line is left open.
    EXPECT_EQ(noteOutputLines[0].rfind("Cannot compose json body ", 0), 0u) << noteOutputLines[0];
}

TEST(AnalyticsNoteTests, DescriptionsNameTheHitTypeTestFlagScreenAndTheKindsFields) {
    BaseAnalyticsNote::Fields test = onScreen("Main");
    test.isTest = true;
    // The test flag adds "[test]" to the hit type. A missing label or value is written as "nil",
    // but a missing screen as "undefined".
    EXPECT_EQ(std::make_shared<EventAnalyticsNote>(EventAnalyticsNote::Event{"Scan", "Start", {}, {}, {}}, test)->description(),
              "event[test] screen:Main category: Scan action: Start label: nil value: nil");
    EXPECT_EQ(std::make_shared<EventAnalyticsNote>(EventAnalyticsNote::Event{"Scan", "Start", "L", 3, {}}, onScreen(std::nullopt))->description(),
              "event screen:undefined category: Scan action: Start label: L value: 3");
    EXPECT_EQ(timing(1.5)->description(), "timing screen:Main category: Scan variable: Duration timing: 1.5 label: nil");
    // Whole seconds keep one decimal, so 2 reads as 2.0.
    EXPECT_EQ(timing(2)->description(), "timing screen:Main category: Scan variable: Duration timing: 2.0 label: nil");
    EXPECT_EQ(std::make_shared<AppViewAnalyticsNote>(AppViewAnalyticsNote::Segue::PopTo, onScreen("Main"))->description(),
              "appview screen:Main segue:poped to");
}

TEST(AnalyticsNoteTests, SeguesAndErrorCodesHaveTheirRawValuesAndNoOthers) {
    for (const auto segue : {AppViewAnalyticsNote::Segue::Switch, AppViewAnalyticsNote::Segue::Push, AppViewAnalyticsNote::Segue::PopTo}) {
        // Each segue must survive the way to text and back, which fails if the two functions
        // disagree on a spelling.
        EXPECT_EQ(segueFromText(segueText(segue)), segue);
    }
    EXPECT_EQ(segueText(AppViewAnalyticsNote::Segue::PopTo), "poped to");
    EXPECT_FALSE(segueFromText("pop").has_value());
    EXPECT_EQ(AnalyticsTrackingError::fromRawValue(-31001), AnalyticsTrackingError::screenStackIsEmpty);
    EXPECT_EQ(AnalyticsTrackingError::fromRawValue(-31002), AnalyticsTrackingError::lastScreenPopped);
    // The number right after the last code must not be accepted.
    EXPECT_FALSE(AnalyticsTrackingError::fromRawValue(-31003).has_value());
}

TEST(AnalyticsNoteTests, TheUserAgentNamesTheApplicationAndTheRunningKernel) {
    const auto config = TestConfiguration::get(QUrl("https://c.example.net/collect"));
    // The kernel release is read when the test runs, so the expectation holds on any machine.
    EXPECT_EQ(config->userAgentString(), "Quorin 2/2.9.8 (X11; Linux " + runningKernelRelease() + ")");
    // The line above calls the same function on its expected side, so it would pass even if the
    // release could not be read. This check excludes that.
    EXPECT_NE(runningKernelRelease(), "unknown");
}

}  // namespace
}  // namespace quorin
