/*
 * Sends a reveal request through the actions handler to a fake file manager on the session bus,
 * then checks the answer, the URI received and the analytics action. Each case has its own folder,
 * fake, analytics and handler, and the fake owns its service before the request goes out. The
 * answer comes back through the Qt event loop, so the test spins that loop until the callback has
 * filled `outcome`.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <fstream>
#include <optional>

#include "DuplicatesMonitor/Sources/Actions/DesktopFileManagerRevealer.h"
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionError.h"
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionsHandler.h"
#include "DuplicatesMonitor/tests/MonitorAnalyticsTestSupport.h"
#include "SpecificTools/Sources/Desktop/FileManagerItems.h"
#include "SpecificTools/tests/dbus/FakeFileManager.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

using quorin::testing::FakeFileManager;
using quorin::testing::spinEventLoopUntil;

TEST(MonitorReveal, TheFileManagersAnswerDecidesTheOutcome) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    enum class Manager { shows, fails, absent };
    struct Case {
        Manager manager;
        std::optional<int> error;  // none: success
    };
    // A manager that fails and one that is absent give the same error code, 1, so a caller cannot
    // tell them apart by it.
    const Case cases[] = {{Manager::shows, std::nullopt}, {Manager::fails, 1}, {Manager::absent, 1}};
    for (const auto& c : cases) {
        xdg::TemporaryFolder folder("quorin-monitor-reveal");
        // Decoding this name as UTF-8 text would lose the two odd bytes, so it shows whether the
        // URI is built from the path's raw bytes.
        const std::filesystem::path name(std::string("caf\xe9 \xff.txt"));  // not UTF-8
        const auto path = folder.path() / name;
        std::ofstream(path) << "x";
        // Lives for one case only, so the absent case does not meet the fake of an earlier one.
        std::optional<FakeFileManager> manager;
        if (c.manager != Manager::absent) {
            manager.emplace(c.manager == Manager::fails);
            ASSERT_TRUE(manager->ownsService());
        }
        monitoranalyticstest::AnalyticsRig analytics;
        auto handler = DuplicatesMonitorActionsHandlerImpl::make({}, nullptr, analytics.sender,
                                                                 std::make_shared<DesktopFileManagerRevealer>());
        auto duplicate = std::make_shared<const RecentDuplicate>(objectstore::ObjectID(), "x", path, "x", objectstore::Date{}, true,
                                                                 false, false, std::nullopt, NodeType::other, 1);
        std::optional<Result<RecentDuplicatePtr>> outcome;
        handler->revealInFinder(duplicate, EventSource::menu, [&](Result<RecentDuplicatePtr> result) { outcome.emplace(std::move(result)); });
        ASSERT_TRUE(spinEventLoopUntil([&] { return outcome.has_value(); }));
        if (c.error) {
            ASSERT_FALSE(outcome->ok());
            EXPECT_TRUE(outcome->error().is(kDuplicatesMonitorActionErrorDomain, *c.error));
        } else {
            EXPECT_TRUE(outcome->ok());
        }
        // A failing manager has received the request too, so the URI is checked for both kinds
        // that are present.
        if (manager) {
            ASSERT_EQ(manager->shown.size(), 1u);
            const QStringList expected{QString::fromLatin1(fileURIOfPath(path))};
            EXPECT_EQ(manager->shown[0], expected);
            // The bytes of the name come back out of the URI as they went in.
            EXPECT_EQ(QByteArray::fromPercentEncoding(manager->shown[0].value(0).toLatin1().mid(7)).toStdString(), path.native());
        }
        // One action is recorded whatever the outcome, failures included.
        EXPECT_EQ(analytics.actions(), (std::vector<std::string>{"Click Go To Finder"}));
    }
}

}  // namespace
}  // namespace quorin
