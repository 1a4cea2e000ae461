// Module walks that need another user or another mount namespace, each run in a forked child so
// the test process keeps its credentials and mounts. The child walks on the one-thread queue.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "FileServices/tests/FastWalkTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace quorin;
using namespace walktest;

namespace {

constexpr const char* kSkipMarker = "SKIP:";
constexpr uid_t kNobody = 65534;

// The child's report: one "N <path>" line per processed node, then the log text after "LOG".
std::string walkReport(const TempTree& tree) {
    // Never destroyed: the child ends without running destructors of objects shared with threads
    // it does not have.
    auto* fixture = new WalkFixture(tree);
    fixture->walkToEnd({fixture->specification()}, std::make_shared<InlineOperationQueue>());
    std::ostringstream out;
    for (const auto& path : fixture->processed.order()) out << "N " << path << '\n';
    out << "LOG\n" << fixture->log.text();
    return out.str();
}

struct Report {
    std::multiset<std::string> nodes;
    std::string log;
};

Report parseReport(const std::string& text) {
    Report report;
    const auto logStart = text.find("LOG\n");
    std::istringstream in(text.substr(0, logStart));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("N ", 0) == 0) report.nodes.insert(line.substr(2));
    }
    if (logStart != std::string::npos) report.log = text.substr(logStart + 4);
    return report;
}

// A walk in the test process first, so every process-wide table the walk reads is made before the
// fork and the child only reads them.
void warmUp() {
    TempTree tree;
    tree.file("warm/up.txt");
    WalkFixture fixture(tree);
    fixture.walkToEnd({fixture.specification()}, std::make_shared<InlineOperationQueue>());
}

std::string enterMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string(kSkipMarker) + "no mount namespace (unshare -m): " + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string(kSkipMarker) + "cannot make mounts private: " + std::strerror(errno);
    }
    return {};
}

}  // namespace

TEST(FastEnumerationIsolatedTests, AnUnreadableFolderIsLoggedAndProcessedWithoutChildren) {
    warmUp();
    TempTree tree;
    tree.file("open/visible");
    tree.file("locked/hidden");
    ::chmod((tree / "locked").c_str(), 0000);
    ::chmod(tree.root().c_str(), 0755);

    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return std::string(kSkipMarker) + "cannot switch to an unprivileged user: " + std::strerror(errno);
        }
        if (::access(tree.root().c_str(), R_OK | X_OK) != 0) {
            return std::string(kSkipMarker) + "the test folder is not reachable by an unprivileged user";
        }
        return walkReport(tree);
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto report = parseReport(outcome.output);
    EXPECT_EQ(report.nodes, (std::multiset<std::string>{".", "open", "open/visible", "locked"}));
    // One -31011 entry, naming the folder, with the lister's error (EACCES) beneath it.
    EXPECT_NE(report.log.find("(-31011)"), std::string::npos) << report.log;
    EXPECT_EQ(report.log.find("(-31011)"), report.log.rfind("(-31011)")) << report.log;
    EXPECT_NE(report.log.find((tree / "locked").native()), std::string::npos) << report.log;
    EXPECT_NE(report.log.find("Permission denied"), std::string::npos) << report.log;
}

TEST(FastEnumerationIsolatedTests, ABindMountAliasIsWalkedOnce) {
    warmUp();
    TempTree tree;
    tree.file("real/inner/file");
    tree.folder("alias");

    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        if (auto refused = enterMountNamespace(); !refused.empty()) return refused;
        if (::mount((tree / "real").c_str(), (tree / "alias").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string(kSkipMarker) + "bind mount refused: " + std::strerror(errno);
        }
        return walkReport(tree);
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto report = parseReport(outcome.output);
    // Whichever the listing meets first is walked; the other gives no node at all (an empty
    // folder node would match other empty folders, and removing "one copy" would remove both).
    const std::multiset<std::string> viaReal{".", "real", "real/inner", "real/inner/file"};
    const std::multiset<std::string> viaAlias{".", "alias", "alias/inner", "alias/inner/file"};
    EXPECT_TRUE(report.nodes == viaReal || report.nodes == viaAlias) << outcome.output;
}
