// The monitor's removals on a real Trash: each case is a launch of its own (monitor_actions_child)
// with a tmpfs in a mount namespace of its own, the home Trash and the files on it.

#include <gtest/gtest.h>

#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "DuplicatesMonitor/tests/LaunchSupport.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

std::map<std::string, std::string> runActions(const std::string& scenario) {
    xdg::TemporaryFolder folder("quorin-monitor-trash");
    const auto outcome = quorin::monitorstoretest::runLaunch("monitor_actions_child", {scenario, folder.path().string()});
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    auto report = outcome.report();
    EXPECT_EQ(report.count("setup"), 0u) << report["setup"];
    return report;
}

}  // namespace

// Exactly the finding's file goes, with an info file naming where it was; put back it is there
// byte for byte; every attempt marks the copy with a clean ID of its own.
TEST(MonitorTrash, AFindingMovesToTheTrashAndComesBack) {
    auto report = runActions("trash");
    EXPECT_EQ(report["clean"], "ok");
    EXPECT_EQ(report["cleanedValue"], "1");
    EXPECT_EQ(report["bGone"], "1");
    EXPECT_EQ(report["aStays"], "1");
    EXPECT_EQ(report["trashed"], "1");
    EXPECT_NE(report["info"].find("/volume/files/watched/b"), std::string::npos) << report["info"];
    EXPECT_EQ(report["activeAfterClean"], "0");
    EXPECT_EQ(report["putBack"], "ok");
    EXPECT_EQ(report["sameBytes"], "1");
    EXPECT_EQ(report["infoLeft"], "0");
    EXPECT_EQ(report["cleanAgain"], "ok");
    EXPECT_EQ(report["freshCleanID"], "1");
}

// The file changed after the store recorded it: the cleaning service's identity check refuses it,
// and it stays as it is.
TEST(MonitorTrash, AFileChangedSinceItWasStoredIsRefused) {
    auto report = runActions("changed");
    EXPECT_NE(report["clean"], "ok");
    EXPECT_NE(report["clean"], "none");
    EXPECT_EQ(report["untouched"], "1");
    EXPECT_EQ(report["trashed"], "0");
}

TEST(MonitorTrash, AStoreLetGoWhileItsCleanRunsAnswersNothing) {
    auto report = runActions("released");
    EXPECT_EQ(report["released"], "1");
    EXPECT_EQ(report["answered"], "0");
    EXPECT_EQ(report["onePlace"], "1");
}
