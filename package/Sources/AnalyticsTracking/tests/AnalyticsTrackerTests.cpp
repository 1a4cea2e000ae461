// The tracker against HTTP servers inside the test process (127.0.0.1, a port the system picks):
// what arrives, in which order, and what the tracker prints.
#include <gtest/gtest.h>

#include <QTimer>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "platform/http/HttpClient.h"
#include "platform/http/tests/LocalHttpServer.h"

namespace quorin {
namespace {

using http::testing::LocalHttpServer;
using http::testing::pumpFor;
using http::testing::pumpUntil;
using http::testing::ReceivedRequest;
using http::testing::ServerReply;
using testing::TestConfiguration;
using testing::TrackerRig;

// A short while for checks that something does not arrive.
constexpr std::chrono::milliseconds kQuietPeriod{150};

// Each event goes through the context "Main" with the category "Scan", which the tests look for as
// cd=Main and ec=Scan. The required flag decides the request count in a plain ServerRig: true
// gives two, to /collect and /actions, and false gives one, to /actions.
void trackEvent(AnalyticsTracker& tracker, const std::string& action, bool required = true,
                std::optional<std::string> label = std::nullopt) {
    tracker.context("Main")->trackEvent({"Scan", action, std::move(label), {}, {}, {}, {}, false, required});
}

// The query's items as the server decodes them.
std::vector<std::pair<QByteArray, QByteArray>> decodedQuery(const ReceivedRequest& request) {
    // Cuts the query at & and at the first = before undoing percent-encoding. The order matters: a
    // %26 inside a value turns back into & only after its item has been cut out, so it cannot be
    // taken for a separator. A part without = becomes a name with an empty value, and a plus sign
    // stays a plus sign.
    std::vector<std::pair<QByteArray, QByteArray>> items;
    for (const QByteArray& part : request.query().split('&')) {
        const int equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.push_back({QByteArray::fromPercentEncoding(name), QByteArray::fromPercentEncoding(value)});
    }
    return items;
}

// A tracker with two endpoints on one local server: a GET to /collect for required events only,
// and a JSON POST to /actions for all events. Both share one origin, so their requests go out one
// after the other, /collect first for each event.
struct ServerRig {
    explicit ServerRig(std::chrono::milliseconds timeout = std::chrono::seconds(60), std::size_t capacity = 100) {
        AnalyticsTracker::Environment environment;
        environment.transport = client;
        environment.consent = consent;
        environment.preferredLanguage = [] { return std::optional<std::string>("en-US"); };
        // The callback holds a pointer to this rig, so the rig must stay where it was built while
        // the tracker can still print.
        environment.standardOutput = [this](std::string_view line) { lines.emplace_back(line); };
        environment.requestTimeout = timeout;
        environment.queueCapacity = capacity;
        // The tracker is built here and not in a member initialiser because it needs the server's
        // URL, the client and the consent object, which are ready once the body runs.
        tracker = AnalyticsTracker::make(TestConfiguration::get(server.url("/collect"), /*requiredOnly=*/true), environment);
        tracker->add(TestConfiguration::postJson(server.url("/actions")));
    }
    // Looks for a part of a line, so callers need not know the rest of the text.
    bool printed(std::string_view part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    LocalHttpServer server;
    std::shared_ptr<http::HttpClient> client = std::make_shared<http::HttpClient>();
    std::shared_ptr<testing::ManualConsent> consent = std::make_shared<testing::ManualConsent>(true);
    std::vector<std::string> lines;
    // Declared last and so released first, while the lines its output callback writes to still
    // exist.
    std::shared_ptr<AnalyticsTracker> tracker;
};

// The optional event makes one request and the required event two, hence three in all.
TEST(AnalyticsTrackerTests, RequiredHitsGoToBothEndpointsInOrderAndOptionalOnesOnlyWhereAllowed) {
    ServerRig rig;
    trackEvent(*rig.tracker, "Optional", /*required=*/false);
    trackEvent(*rig.tracker, "Required");
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 3; }));
    // pumpUntil() stops as soon as the third request is in. Pumping on gives a wrong fourth one
    // the time to show up before the count is checked again.
    pumpFor(kQuietPeriod);
    const auto& received = rig.server.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].path(), "/actions");
    EXPECT_TRUE(received[0].body.contains(R"("ea":"Optional")"));
    EXPECT_EQ(received[1].path(), "/collect");
    EXPECT_TRUE(received[1].query().contains("ea=Required"));
    EXPECT_EQ(received[2].path(), "/actions");
    EXPECT_TRUE(received[2].body.contains(R"("ea":"Required")"));
    EXPECT_TRUE(rig.lines.empty());
}

// Compares whole strings, so a change in the order of fields, their names or their encoding fails
// here.
TEST(AnalyticsTrackerTests, AScanStartEventArrivesAsTheExactQueryAndBodyWithTheDefaultUserAgent) {
    ServerRig rig;
    trackEvent(*rig.tracker, "Start");
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 2; }));
    const auto& get = rig.server.received()[0];
    const auto& post = rig.server.received()[1];
    EXPECT_EQ(get.method, "GET");
    // The space in the application name travels as %20 in the query, while the JSON body below
    // carries it as it is.
    EXPECT_EQ(get.target, "/collect?v=1&tid=UA-TEST-1&an=Quorin%202&av=2.9.8&cid=client-1&t=event&cd=Main&ec=Scan&ea=Start"
                          "&sr=0x0&screen_scale_factor=1.0&ul=en-US");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/actions");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    // The body repeats the query's fields in the same order and adds "mac", which the GET does not
    // carry.
    EXPECT_EQ(post.body, R"({"v":"1","tid":"","an":"Quorin 2","av":"2.9.8","cid":"client-1","mac":"00:11:22:33:44:55",)"
                         R"("t":"event","cd":"Main","ec":"Scan","ea":"Start","sr":"0x0","screen_scale_factor":"1.0","ul":"en-US"})");
    // The kernel release differs between machines, so the expected text is put together at run
    // time.
    const QByteArray userAgent = QByteArray::fromStdString("Quorin 2/2.9.8 (X11; Linux " + runningKernelRelease() + ")");
    EXPECT_EQ(get.header("User-Agent"), userAgent);
    EXPECT_EQ(post.header("User-Agent"), userAgent);
    // With "identity" the client asks for replies without compression.
    EXPECT_EQ(get.header("Accept-Encoding"), "identity");
    EXPECT_EQ(post.header("Accept-Encoding"), "identity");
}

// Sent without escaping, the label a&b=c+d would reach the server as el=a and a second item named
// b. The test therefore checks that no item is called b and that exactly one el holds the full
// text.
TEST(AnalyticsTrackerTests, AValueWithDelimitersArrivesAsOneValue) {
    ServerRig rig;
    trackEvent(*rig.tracker, "Start", true, std::string("a&b=c+d"));
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 2; }));
    const auto items = decodedQuery(rig.server.received()[0]);
    int labels = 0;
    for (const auto& [name, value] : items) {
        EXPECT_NE(name, "b");
        if (name == "el") {
            ++labels;
            EXPECT_EQ(value, "a&b=c+d");
        }
    }
    EXPECT_EQ(labels, 1);
    EXPECT_TRUE(rig.server.received()[1].body.contains(R"("el":"a&b=c+d")"));
}

// Two events for three endpoints make six requests. The two origins let one each through, which
// leaves four waiting: three for the rig's server and one for the other.
TEST(AnalyticsTrackerTests, OneRequestIsInFlightPerEndpointOrigin) {
    ServerRig rig;
    LocalHttpServer other;
    rig.tracker->add(TestConfiguration::get(other.url("/elsewhere")));
    // A held reply keeps its request in flight until releaseHeld(), so the queues stand still
    // while they are counted.
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::hold); });
    other.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::hold); });

    for (const char* action : {"First", "Second"}) trackEvent(*rig.tracker, action);
    // Each event goes to /collect and /actions (one origin) and to the other server.
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 1 && other.received().size() == 1; }));
    pumpFor(kQuietPeriod);
    EXPECT_EQ(rig.server.received().size(), 1u);
    EXPECT_EQ(other.received().size(), 1u);
    EXPECT_EQ(rig.tracker->requestsInFlightCount(), 2u);
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 4u);

    // The responder still holds each new request, so one release lets exactly one more through.
    // The count climbs 2, 3, 4 and ends there, as two events for two endpoints make four requests
    // on this server.
    for (std::size_t expected = 2; expected <= 4; ++expected) {
        rig.server.releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == expected; }));
        // Long enough for a second request to arrive if one release had let two go.
        pumpFor(std::chrono::milliseconds(30));
        EXPECT_EQ(rig.server.received().size(), expected);
    }
    // The arrival order is First to /collect, First to /actions, Second to /collect, Second to
    // /actions. Index 1 is thus a POST body and index 2 a GET query.
    EXPECT_TRUE(rig.server.received()[1].body.contains(R"("ea":"First")"));
    EXPECT_TRUE(rig.server.received()[2].query().contains("ea=Second"));
}

TEST(AnalyticsTrackerTests, ARedirectToAnotherHostIsNotFollowedAndIsPrinted) {
    ServerRig rig;
    LocalHttpServer elsewhere;
    rig.server.setResponder([&](const ReceivedRequest&) { return ServerReply::redirect(elsewhere.url("/collect")); });
    trackEvent(*rig.tracker, "Start");
    ASSERT_TRUE(pumpUntil([&] { return rig.printed("Did fail to send analytics with error"); }));
    pumpFor(kQuietPeriod);
    // Counts connections and not requests, so even opening a socket to the redirect's target would
    // fail the test.
    EXPECT_EQ(elsewhere.connectionsAccepted(), 0u);
    // The client id is part of the GET's query, which must not reach the printed output.
    for (const auto& line : rig.lines) EXPECT_EQ(line.find("cid=client-1"), std::string::npos) << line;
}

// Consent is checked at two moments: when an event is tracked, and when consent is withdrawn while
// hits are waiting.
TEST(AnalyticsTrackerTests, NothingLeavesWithoutConsentAndWithdrawingItDropsWhatWaits) {
    ServerRig rig;
    rig.consent->set(false);
    trackEvent(*rig.tracker, "Start");
    pumpFor(kQuietPeriod);
    EXPECT_TRUE(rig.server.received().empty());
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 0u);

    rig.consent->set(true);
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::hold); });
    for (const char* action : {"A", "B", "C"}) trackEvent(*rig.tracker, action);
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 1; }));
    // Three events for two endpoints make six requests, less the one in flight. The count would be
    // higher if the earlier "Start" had been kept for later.
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 5u);
    rig.consent->set(false);
    // Read without pumping any events, so the queue has to be empty by the time set() returns.
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 0u);
    EXPECT_TRUE(rig.printed("5 waiting hits dropped: consent withdrawn"));
    // Ending the held request frees the origin; nothing may be left to take its place.
    rig.server.releaseHeld();
    pumpFor(kQuietPeriod);
    EXPECT_EQ(rig.server.received().size(), 1u);
}

// Sending, printing and logging are separate: after the switch, "B" makes no request but is still
// printed and passed to the logger.
TEST(AnalyticsTrackerTests, SwitchingSendingOffDropsWhatWaitsButStillPrintsAndLogs) {
    ServerRig rig;
    auto logger = std::make_shared<testing::RecordingNotesLogger>();
    rig.tracker->setLogger(logger);
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::hold); });
    trackEvent(*rig.tracker, "A");
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 1; }));
    ASSERT_TRUE(rig.tracker->setValueForKey("shouldSendRequests", kv::AnyValue(false)).ok());
    // "A" had made two requests, one in flight and one waiting; the waiting one is gone at once.
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 0u);

    ASSERT_TRUE(rig.tracker->setValueForKey("shouldPrintEvents", kv::AnyValue(true)).ok());
    trackEvent(*rig.tracker, "B");
    rig.server.releaseHeld();
    pumpFor(kQuietPeriod);
    EXPECT_EQ(rig.server.received().size(), 1u);
    EXPECT_TRUE(rig.printed("Tracking Event event screen:Main category: Scan action: B label: nil value: nil"));
    // One note for "A", tracked while sending was on, and one for "B", tracked after it was off.
    EXPECT_EQ(logger->notes.size(), 2u);
}

TEST(AnalyticsTrackerTests, AStatusOutsideSuccessIsPrintedWithoutTheQueryAndSuccessPrintsNothing) {
    ServerRig rig;
    rig.server.setResponder([](const ReceivedRequest& request) {
        // Only /collect fails, so exactly one line is expected, and it must name that URL.
        return ServerReply::withStatus(request.path() == "/collect" ? 404 : 204);
    });
    trackEvent(*rig.tracker, "Start");
    // Waits for the line as well as both requests, since a request's arrival at the server does
    // not mean its outcome has been printed.
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 2 && !rig.lines.empty(); }));
    pumpFor(kQuietPeriod);
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_EQ(rig.lines[0], "Request failed with response { URL: " + rig.server.url("/collect").toString().toStdString() +
                                "?[redacted] } { Status Code: 404 }");
}

TEST(AnalyticsTrackerTests, AServerThatNeverAnswersTimesOutAndOneThatClosesMidResponseDoesNotStopTheNext) {
    // The short timeout lets the unanswered request fail quickly; the default of 60 seconds would
    // keep it open.
    ServerRig rig(std::chrono::milliseconds(200));
    int calls = 0;
    rig.server.setResponder([&](const ReceivedRequest&) {
        // Requests come one at a time, so the counter picks the outcome by order: /collect gets no
        // answer, /actions is cut off in mid-body, and both requests of "Again" get 204.
        switch (++calls) {
            case 1: return ServerReply::of(ServerReply::Mode::neverAnswer);
            case 2: return ServerReply::of(ServerReply::Mode::closeMidBody);
            default: return ServerReply::withStatus(204);
        }
    });
    trackEvent(*rig.tracker, "Start");
    ASSERT_TRUE(pumpUntil([&] { return rig.lines.size() == 2; }));
    // Error 2 is the timeout's and error 6 the broken reply's, in the order the two requests ran.
    EXPECT_NE(rig.lines[0].find("Did fail to send analytics with error Http.HttpClientError(2)"), std::string::npos) << rig.lines[0];
    EXPECT_NE(rig.lines[1].find("Did fail to send analytics with error Http.HttpClientError(6)"), std::string::npos) << rig.lines[1];

    trackEvent(*rig.tracker, "Again");
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 4; }));
    pumpFor(kQuietPeriod);
    EXPECT_EQ(rig.lines.size(), 2u);
}

// The request in flight takes no place in the queue. With room for two, "1" is sent, "2" and "3"
// wait, then "4" pushes out "2" and "5" pushes out "3".
TEST(AnalyticsTrackerTests, AFullQueueDropsItsOldestWaitingHit) {
    ServerRig rig(std::chrono::seconds(60), /*capacity=*/2);
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::hold); });
    // Optional events go to /actions only: one request per event.
    for (const char* action : {"1", "2", "3", "4", "5"}) trackEvent(*rig.tracker, action, /*required=*/false);
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 1; }));
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 2u);
    EXPECT_TRUE(rig.printed("is full: the oldest waiting hit was dropped"));
    // Changed before the release, so that "4" is answered at once and "5" can follow. With the
    // holding responder, "4" would block the queue.
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::withStatus(204); });
    rig.server.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 3; }));
    EXPECT_TRUE(rig.server.received()[0].body.contains(R"("ea":"1")"));
    EXPECT_TRUE(rig.server.received()[1].body.contains(R"("ea":"4")"));
    EXPECT_TRUE(rig.server.received()[2].body.contains(R"("ea":"5")"));
}

TEST(AnalyticsTrackerTests, QuittingWithFiftyWaitingRequestsReturnsAtOnceAndSendsNothingMore) {
    ServerRig rig;
    rig.server.setResponder([](const ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::neverAnswer); });
    for (int i = 0; i < 25; ++i) trackEvent(*rig.tracker, "Event " + std::to_string(i));
    ASSERT_TRUE(pumpUntil([&] { return rig.server.received().size() == 1; }));
    // 25 events for two endpoints make 50 requests, one of them in flight.
    ASSERT_EQ(rig.tracker->waitingRequestCount(), 49u);

    // The application's quit: the event loop ends and announces it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    // quit() has an effect only while the event loop runs, hence the timer that calls it from
    // inside exec(). The zero is the exit code quit() sets.
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // Checked before any more events are pumped, so the clean-up has to be complete when exec()
    // returns.
    EXPECT_EQ(rig.tracker->waitingRequestCount(), 0u);
    EXPECT_EQ(rig.client->inFlightCount(), 0u);
    EXPECT_TRUE(rig.client->isShutDown());
    // The server learns of the closed connection through its own socket events, so this needs
    // pumping although the client has already finished.
    EXPECT_TRUE(pumpUntil([&] { return rig.server.openConnections() == 0; }));
    pumpFor(kQuietPeriod);
    EXPECT_EQ(rig.server.received().size(), 1u);
    // A request cut off by quitting is not reported as a failure.
    EXPECT_FALSE(rig.printed("Did fail to send analytics"));
}

}  // namespace
}  // namespace quorin
