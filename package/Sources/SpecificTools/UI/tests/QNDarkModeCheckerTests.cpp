/*
 * Checks how QNDarkModeChecker turns announced colour-scheme values into a dark or light state and
 * passes them to its watchers. A fake source hands the test the checker's callback, and a manual
 * executor holds the serial queue's work until the test runs it. An announcement therefore changes
 * nothing visible until the queue is drained, which lets the cases remove or release watchers in
 * between. The last case uses the portal source with a connection that does not exist.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>

#include <memory>

#include "SpecificTools/UI/Appearance/QNDarkModeChecker.h"
#include "platform/dispatch/tests/ManualExecutor.h"

namespace quorin {
namespace {

// Hands the checker the values a test announces.
struct AnnouncingSource final : AppearanceSource {
    explicit AnnouncingSource(std::function<void(const QVariant&)>* announce) : announce_(announce) {}
    // Keeps the checker's callback instead of answering, so the test decides when and how often a
    // value arrives.
    void start(std::function<void(const QVariant&)> answer) override { *announce_ = std::move(answer); }
    std::function<void(const QVariant&)>* announce_;
};

// Wires a checker to the fake source and to a queue that runs only on demand.
struct CheckerFixture {
    CheckerFixture()
        : turns(std::make_shared<dispatch::testing::ManualExecutor>()),
          checker(std::make_unique<AnnouncingSource>(&announce), dispatch::SerialQueue::create("dark-mode-checker", dispatch::QoS::normal, turns)) {}
    // The queue's work runs when the test lets it.
    void runQueue() {
        // Running one batch may queue more work, so it repeats until nothing is pending; the limit
        // of ten keeps endless requeueing from hanging the test.
        for (int i = 0; i < 10 && turns->pending(); ++i) turns->runAll();
    }
    // Declared before the checker because the source receives its address and start() writes to
    // it; being destroyed after the checker, it stays valid throughout.
    std::function<void(const QVariant&)> announce;
    std::shared_ptr<dispatch::testing::ManualExecutor> turns;
    QNDarkModeChecker checker;
};

TEST(QNDarkModeCheckerTests, TheColourSchemeIsDarkOnlyForOne) {
    struct Case {
        const char* what;
        QVariant value;
        bool dark;
    } cases[] = {
        {"1", QVariant::fromValue(1u), true},
        {"0", QVariant::fromValue(0u), false},
        {"2", QVariant::fromValue(2u), false},
        {"1 inside two variants", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))))), true},
        {"a text", QVariant(QStringLiteral("1")), false},
        {"nothing", QVariant(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(QNDarkModeChecker::colorSchemeIsDark(c.value), c.dark) << c.what;
}

TEST(QNDarkModeCheckerTests, WatchersHearEveryNoticeInOrderOnTheQueue) {
    CheckerFixture f;
    EXPECT_FALSE(f.checker.hasReadAppearance());
    EXPECT_FALSE(f.checker.isDarkMode()) << "light until the answer came";
    // The shared pointers serve only as watcher identities; the ints they hold are not read.
    auto a = std::make_shared<int>(), b = std::make_shared<int>();
    std::vector<std::string> heard;
    f.checker.addWatcher(a, [&](bool dark) { heard.push_back(dark ? "a dark" : "a light"); });
    f.checker.addWatcher(b, [&](bool dark) { heard.push_back(dark ? "b dark" : "b light"); });
    f.checker.addWatcher(b, [&](bool dark) { heard.push_back(dark ? "b2 dark" : "b2 light"); });  // replaces b's block
    f.announce(QVariant::fromValue(1u));
    f.announce(QVariant::fromValue(1u));
    EXPECT_TRUE(heard.empty()) << "watchers run on the queue";
    f.runQueue();
    EXPECT_TRUE(f.checker.isDarkMode());
    EXPECT_TRUE(f.checker.hasReadAppearance());
    // Two equal announcements give two full rounds, and b's replaced block is absent from both.
    EXPECT_EQ(heard, (std::vector<std::string>{"a dark", "b2 dark", "a dark", "b2 dark"})) << "also when nothing changed";
}

TEST(QNDarkModeCheckerTests, ARemovedOrReleasedWatcherIsNeverCalledAgain) {
    CheckerFixture f;
    auto removed = std::make_shared<int>(), released = std::make_shared<int>(), kept = std::make_shared<int>();
    int removedCalls = 0, releasedCalls = 0, keptCalls = 0;
    f.checker.addWatcher(removed, [&](bool) { ++removedCalls; });
    f.checker.addWatcher(released, [&](bool) { ++releasedCalls; });
    f.checker.addWatcher(kept, [&](bool) {
        ++keptCalls;
        f.checker.removeWatcher(kept);  // from inside its own call
    });
    f.announce(QVariant::fromValue(0u));  // queued before the removal
    f.checker.removeWatcher(removed);
    // Drops the last strong reference after the notice was queued. The checker must not keep the
    // watcher alive itself, or its block would still run.
    released.reset();
    f.runQueue();
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(releasedCalls, 0);
    EXPECT_EQ(keptCalls, 1);
    f.announce(QVariant::fromValue(1u));
    f.runQueue();
    // The second notice finds the watcher gone, so removing itself from within its own call took
    // effect.
    EXPECT_EQ(keptCalls, 1);
}

TEST(QNDarkModeCheckerTests, WithoutABusTheAppearanceIsLight) {
    auto turns = std::make_shared<dispatch::testing::ManualExecutor>();
    // No connection was registered under this name, so the object is a disconnected one.
    QDBusConnection none(QStringLiteral("no bus at all"));
    QNDarkModeChecker checker(makePortalAppearanceSource(none), dispatch::SerialQueue::create("dark", dispatch::QoS::normal, turns));
    // The answer may need both the Qt event loop and the queue, so each round turns both, at most
    // ten times.
    for (int i = 0; i < 10 && !checker.hasReadAppearance(); ++i) {
        QCoreApplication::processEvents();
        turns->runAll();
    }
    // Light is also the value before any answer, so this check is what shows that the missing bus
    // was really reported as light.
    EXPECT_TRUE(checker.hasReadAppearance());
    EXPECT_FALSE(checker.isDarkMode());
}

}  // namespace
}  // namespace quorin
