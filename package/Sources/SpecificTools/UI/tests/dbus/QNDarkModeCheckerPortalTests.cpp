#include <gtest/gtest.h>

#include <QDBusConnection>

#include <memory>
#include <mutex>
#include <vector>

#include "SpecificTools/UI/Appearance/QNDarkModeChecker.h"
#include "SpecificTools/UI/tests/dbus/FakeAppearancePortal.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"

namespace quorin {
namespace {

using testing::FakeAppearancePortal;
using testing::spinEventLoopUntil;

// What a watcher heard, from the checker's queue.
struct Heard {
    std::mutex mutex;
    std::vector<bool> values;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return values.size();
    }
    std::vector<bool> all() {
        std::lock_guard lock(mutex);
        return values;
    }
};

class QNDarkModeCheckerPortalTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    }
    std::unique_ptr<QNDarkModeChecker> makeChecker(Heard& heard) {
        auto checker = std::make_unique<QNDarkModeChecker>(makePortalAppearanceSource(QDBusConnection::sessionBus()), nullptr);
        checker->addWatcher(watcher, [&heard](bool dark) {
            std::lock_guard lock(heard.mutex);
            heard.values.push_back(dark);
        });
        return checker;
    }
    static inline int serial = 0;
    QString name() { return QStringLiteral("portal-%1").arg(++serial); }

    std::shared_ptr<int> watcher = std::make_shared<int>();
};

TEST_F(QNDarkModeCheckerPortalTests, TheSchemeIsReadOnceAndEveryAnnouncedChangeReachesTheWatchers) {
    FakeAppearancePortal portal(name(), 1);
    ASSERT_TRUE(portal.ownsService());
    Heard heard;
    auto checker = makeChecker(heard);
    ASSERT_TRUE(spinEventLoopUntil([&] { return checker->hasReadAppearance(); }));
    EXPECT_TRUE(checker->isDarkMode());
    EXPECT_EQ(portal.reads, 1);

    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(spinEventLoopUntil([&] { return heard.count() == 2; }));
    EXPECT_FALSE(checker->isDarkMode());
    // Another setting, then the scheme again: only the scheme is heard.
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(spinEventLoopUntil([&] { return heard.count() == 3; }));
    EXPECT_EQ(heard.all(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(checker->isDarkMode());
}

TEST_F(QNDarkModeCheckerPortalTests, WithoutAPortalTheAppearanceIsLight) {
    Heard heard;
    auto checker = makeChecker(heard);
    ASSERT_TRUE(spinEventLoopUntil([&] { return checker->hasReadAppearance(); }));
    EXPECT_FALSE(checker->isDarkMode());
    EXPECT_EQ(heard.all(), std::vector<bool>{false});
}

}  // namespace
}  // namespace quorin
