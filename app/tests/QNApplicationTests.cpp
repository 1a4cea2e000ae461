/*
 * Puts the running application object through quits and reads what it does from a recording
 * delegate, activity provider and exit handler. terminate() asks the delegate, whose reply cancels
 * the quit, ends the application at once or leaves the question open until
 * replyToApplicationShouldTerminate. The exit handler takes the place of the real exit, so a quit
 * that goes through does not end the test run. The application object outlives each test, so the
 * fixture has to close an open question and use up leftover session notices before the next test
 * starts.
 */
#include "app/Sources/Application/QNApplication.h"

#include <gtest/gtest.h>

#include <QTest>

#include <csignal>
#include <string>
#include <vector>

#include "app/Sources/Application/QuitSignals.h"

namespace quorin::app {
namespace {

// Answers termination as the test says and records what it is told, in order.
class TerminationAnsweringDelegate final : public ApplicationDelegate {
public:
    // Reads the reply at the moment of asking, so a test sets it before calling terminate().
    TerminateReply applicationShouldTerminate(QNApplication&) override {
        calls.push_back("should terminate");
        return reply;
    }
    void applicationWillTerminate(QNApplication&) override { calls.push_back("will terminate"); }
    void applicationLastWindowClosed(QNApplication&) override { calls.push_back("last window closed"); }

    // Cancel by default, so a quit that a test did not prepare for ends nothing.
    TerminateReply reply = TerminateReply::cancel;
    std::vector<std::string> calls;
};

// Activities as the session would hold them: the reasons begun and how many still last.
class RecordingActivities final : public ProcessActivityProvider {
public:
    // Counts itself in on construction and out on destruction, so the live count follows the
    // lifetime of the object the application holds. It keeps a reference into the provider, which
    // must therefore outlive it.
    class Activity final : public ProcessActivity {
    public:
        explicit Activity(int& live) : live_(live) { ++live_; }
        ~Activity() override { --live_; }

    private:
        int& live_;
    };

    std::unique_ptr<ProcessActivity> beginActivity(const std::string& reason) override {
        reasons.push_back(reason);
        return std::make_unique<Activity>(live);
    }

    std::vector<std::string> reasons;
    int live = 0;
};

class QNApplicationTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(application, nullptr) << "the test program runs the application object";
        application->setDelegate(delegate);
        application->setActivityProvider(activities);
        // Stores how many delegate calls came before the exit: 2 means both questions had been
        // heard first. The handler captures the fixture, which is why TearDown has to take it off.
        application->setExitHandler([this] { exits.push_back(delegate->calls.size()); });
    }
    void TearDown() override {
        // A no closes a question the test left open; without one pending it is ignored.
        application->replyToApplicationShouldTerminate(false);
        while (application->manualTerminationSuppressionCounter() > 0) {
            application->terminate();
            application->replyToApplicationShouldTerminate(false);
        }
        application->setDelegate({});
        application->setActivityProvider(nullptr);
        application->setExitHandler(nullptr);
    }

    QNApplication* application = QNApplication::instance();
    std::shared_ptr<TerminationAnsweringDelegate> delegate = std::make_shared<TerminationAnsweringDelegate>();
    std::shared_ptr<RecordingActivities> activities = std::make_shared<RecordingActivities>();
    // For each exit, how many delegate calls came before it.
    std::vector<std::size_t> exits;
};

TEST_F(QNApplicationTests, AQuitTheUserAsksForIsMarkedByAnActivityThatEndsWithTheAnswer) {
    const struct {
        const char* name;
        TerminateReply reply;
        std::vector<std::string> calls;
        std::size_t exits;
    } cases[] = {
        {"cancelled", TerminateReply::cancel, {"should terminate"}, 0},
        {"answered yes at once", TerminateReply::now, {"should terminate", "will terminate"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the records of the first are wiped before the second is
        // judged.
        delegate->calls.clear();
        activities->reasons.clear();
        exits.clear();
        delegate->reply = c.reply;
        application->terminate();
        EXPECT_EQ(activities->reasons, std::vector<std::string>{QNApplication::kManualTerminationReason});
        EXPECT_EQ(activities->live, 0) << "the activity ends with the answer";
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(exits.size(), c.exits);
        if (!exits.empty()) EXPECT_EQ(exits.front(), 2u) << "the delegate hears of the end before it comes";
        EXPECT_FALSE(application->isAwaitingTerminationReply());
    }
}

TEST_F(QNApplicationTests, AnAnswerGivenLaterKeepsTheActivityAndAQuitMeanwhileIsIgnored) {
    delegate->reply = TerminateReply::later;
    application->terminate();
    EXPECT_TRUE(application->isAwaitingTerminationReply());
    EXPECT_EQ(activities->live, 1) << "no nested loop: the activity lasts until the reply";

    application->terminate();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"should terminate"}) << "the second quit is ignored";
    EXPECT_EQ(activities->reasons.size(), 1u);

    application->replyToApplicationShouldTerminate(false);
    EXPECT_EQ(activities->live, 0) << "a cancelled quit ends its activity";
    EXPECT_TRUE(exits.empty());
    // A yes is the telling reply here: if it were not ignored, it would end the application.
    application->replyToApplicationShouldTerminate(true);
    EXPECT_TRUE(exits.empty()) << "a reply with no question pending is ignored";

    application->terminate();
    application->replyToApplicationShouldTerminate(true);
    EXPECT_EQ(exits.size(), 1u);
    EXPECT_EQ(delegate->calls.back(), "will terminate");
    EXPECT_EQ(activities->live, 0);
}

TEST_F(QNApplicationTests, WithoutADelegateTheApplicationEnds) {
    // Takes the delegate from the application alone. The fixture keeps its own pointer, so the
    // exit handler can still read the calls.
    application->setDelegate({});
    application->terminate();
    EXPECT_EQ(exits.size(), 1u);
    EXPECT_EQ(activities->live, 0);
}

TEST_F(QNApplicationTests, AfterASessionSignalTheQuitBeginsNoActivityAndItsReplyConsumesTheNotice) {
    const auto route = routeTerminationSignals(*application);
    // Has to hold before the first raise: with no handler installed, SIGTERM and SIGHUP end the
    // process by default, and the test program with it.
    ASSERT_TRUE(route);
    delegate->reply = TerminateReply::later;
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        delegate->calls.clear();
        activities->reasons.clear();
        ASSERT_EQ(::raise(signalNumber), 0);
        // The signal reaches the delegate by way of the event loop, so the test waits for it, up
        // to five seconds, and does not look at once.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->calls.empty(); }, 5000)) << "the delegate is asked";
        EXPECT_EQ(application->manualTerminationSuppressionCounter(), 1);
        EXPECT_TRUE(activities->reasons.empty()) << "a power-off is no quit the user asked for";

        ASSERT_EQ(::raise(signalNumber), 0);
        // Gives the second notice time to arrive; without the wait the counter would be read too
        // early to prove anything.
        QTest::qWait(50);
        EXPECT_EQ(application->manualTerminationSuppressionCounter(), 1) << "a notice while the answer is pending changes nothing";

        application->replyToApplicationShouldTerminate(false);
        EXPECT_EQ(application->manualTerminationSuppressionCounter(), 0);
        application->terminate();
        EXPECT_EQ(activities->reasons, std::vector<std::string>{QNApplication::kManualTerminationReason})
            << "a later quit begins an activity again";
        // The reply is still set to later, so the quit above left a question open. It is closed
        // here so that the next signal meets an application at rest.
        application->replyToApplicationShouldTerminate(false);
    }
    EXPECT_TRUE(exits.empty());
}

TEST_F(QNApplicationTests, TheLastWindowClosingIsTheDelegatesToAnswer) {
    // Qt's own default is true, so the application object must have turned it off.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // The toolkit tells it only while its loop runs, which a test's does not.
    emit application->lastWindowClosed();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"last window closed"});
    EXPECT_TRUE(exits.empty()) << "closing the last window quits nothing by itself";
}

}  // namespace
}  // namespace quorin::app
