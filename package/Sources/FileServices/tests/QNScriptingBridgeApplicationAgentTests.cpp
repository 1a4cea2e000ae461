/*
 * Checks how an application agent folds the failures raised during one action into a single
 * result, and how its observers follow the running state. ScriptedApplication raises events on
 * demand; TestAgent wraps it, fills in the required overrides and runs a block on the agent's
 * internal queue. The tests judge the agent by the result that comes back, by the probe handed to
 * the block and by what a subscriber heard.
 */
#include "FileServices/Sources/AppAgents/QNScriptingBridgeApplicationAgent.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorin;

namespace {

// An application whose calls fail when the test says so.
class ScriptedApplication final : public ScriptingApplication {
public:
    bool isRunning() const override { return running; }
    void call(std::optional<Error> failure = std::nullopt) const {
        if (failure) eventDidFail(*failure);
    }
    void setRunning(bool value) {
        // The field changes before the notice goes out, so an observer that asks isRunning() from
        // its callback gets the new value.
        running = value;
        runningDidChange(value);
    }
    bool running = true;
};

// Drops the errors of the domain "Harmless".
class TestAgent final : public QNScriptingBridgeApplicationAgent {
public:
    explicit TestAgent(std::shared_ptr<ScriptedApplication> app) : QNScriptingBridgeApplicationAgent(app), app_(std::move(app)) {}
    std::string bundleIdentifierOfApplication() const override { return "org.example.Test"; }
    std::int64_t unableToOpenBridgeErrorCode() const override { return -1; }
    bool filterError(const Error& error) const override { return error.domain() != "Harmless"; }

    // The guarded action on the agent's queue, waited for by the test.
    Result<void> act(const ActionBlock& block) {
        // Two results are nested here: the outer one is from the queue, the inner one from the
        // action. A queue failure is returned first, since there is then no inner result to read.
        auto outcome = internalQueue()->sync([&] { return performBaseAction(block); });
        if (!outcome.ok()) return outcome.error();
        return outcome.value();
    }
    const ScriptedApplication& app() const { return *app_; }

private:
    std::shared_ptr<ScriptedApplication> app_;
};

const Error kFirst("App", 1);
const Error kSecond("App", 2);

}  // namespace

TEST(QNScriptingBridgeApplicationAgentTests, TheLastCountedFailureOfAnActionIsReported) {
    TestAgent agent(std::make_shared<ScriptedApplication>());
    EXPECT_TRUE(agent.act([&](const auto&) { agent.app().call(); }).ok());

    std::optional<Error> probed;
    auto failed = agent.act([&](const auto& probe) {
        agent.app().call(kFirst);
        // The probe is read between two failures, so it has to show kFirst. Afterwards kSecond
        // replaces it, and the filtered "Harmless" error leaves kSecond in place.
        probed = probe();
        agent.app().call(kSecond);
        agent.app().call(Error("Harmless", 3));
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), kSecond);
    ASSERT_TRUE(probed);
    EXPECT_EQ(*probed, kFirst);

    EXPECT_TRUE(agent.act([&](const auto& probe) { EXPECT_FALSE(probe()); }).ok()) << "no error carries over";
    EXPECT_TRUE(agent.act([&](const auto&) { agent.app().call(Error("Harmless", 4)); }).ok()) << "a filtered error does not count";
}

TEST(QNScriptingBridgeApplicationAgentTests, AnExceptionBecomesTheAgentsErrorAndTheAgentStaysUsable) {
    TestAgent agent(std::make_shared<ScriptedApplication>());
    auto failed = agent.act([&](const auto&) {
        agent.app().call(kFirst);
        throw std::runtime_error("proxy gone");
    });
    ASSERT_FALSE(failed.ok());
    // The exception outranks kFirst, which was already recorded when the block threw.
    EXPECT_TRUE(failed.error().is("com.tervex.quorin.appagents", -31099));
    EXPECT_EQ(failed.error().infoString("NSException"), "proxy gone");
    EXPECT_TRUE(agent.act([&](const auto& probe) { EXPECT_FALSE(probe()); }).ok());
}

TEST(QNScriptingBridgeApplicationAgentTests, RunningObserversHearChangesWhileSubscribed) {
    auto app = std::make_shared<ScriptedApplication>();
    TestAgent agent(app);
    std::vector<bool> heard;
    auto subscription = agent.observeIsAppRunning([&](bool running) { heard.push_back(running); });
    app->setRunning(false);
    EXPECT_FALSE(agent.isAppRunning());
    // Ending the subscription stops the callback only: heard stays at one entry while
    // isAppRunning() still follows the second change.
    subscription.reset();
    app->setRunning(true);
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_TRUE(agent.isAppRunning());
}
