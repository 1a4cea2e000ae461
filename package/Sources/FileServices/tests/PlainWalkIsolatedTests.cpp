// The plain walk under another user, in a forked child so the test process keeps its credentials.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "FileServices/tests/FastWalkTestSupport.h"
#include "FileServices/tests/PlainWalkTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace quorin;
using namespace walktest;

TEST(PlainWalkIsolatedTests, AnUnreadableSubfolderIsLoggedOnceAndTheWalkGoesOn) {
    constexpr const char* kPlainWalkSkip = "SKIP:";
    constexpr uid_t kPlainWalkNobody = 65534;
    TempTree tree;
    tree.file("locked/hidden");
    tree.file("open/visible");
    tree.file("after");
    ::chmod((tree / "locked").c_str(), 0000);
    ::chmod(tree.root().c_str(), 0755);
    // Everything the walk reads process-wide is made before the fork.
    {
        // Only the readable "open" folder is walked here, so the parent process does not touch
        // "locked".
        WalkFixture warm(tree);
        FileSystemEnumeration walk(FileUrl(tree / "open", true), warm.scanLocation, warm.factory, nullptr, nullptr);
        plainwalktest::walkAll(walk, tree);
    }

    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        // The group goes first, because a process that has given up root may no longer change its
        // group. Setting the real, effective and saved ids together leaves none to switch back to.
        if (::setresgid(kPlainWalkNobody, kPlainWalkNobody, kPlainWalkNobody) != 0 ||
            ::setresuid(kPlainWalkNobody, kPlainWalkNobody, kPlainWalkNobody) != 0) {
            return std::string(kPlainWalkSkip) + "cannot switch to an unprivileged user: " + std::strerror(errno);
        }
        // The root itself was opened to everyone above, but a parent folder may still shut this
        // user out. That is a matter of the machine, so it skips the test.
        if (::access(tree.root().c_str(), R_OK | X_OK) != 0) return std::string(kPlainWalkSkip) + "the test folder is not reachable";
        // Never destroyed: the child ends without running destructors shared with absent threads.
        auto* fixture = new WalkFixture(tree);
        auto* walk = new FileSystemEnumeration(FileUrl(tree.root(), true), fixture->scanLocation, fixture->factory, nullptr, nullptr,
                                               {nullptr, &fixture->log.logger()});
        std::ostringstream out;
        // The result travels as text: one "N path" line per node, then "LOG" and the captured log.
        for (const auto& path : plainwalktest::walkAll(*walk, tree)) out << "N " << path << '\n';
        out << "LOG\n" << fixture->log.text();
        return out.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    // The child hands back only a string, so a wish to skip arrives as a prefix and is carried out
    // here, in the test process.
    if (outcome.output.rfind(kPlainWalkSkip, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto logStart = outcome.output.find("LOG\n");
    const auto nodes = outcome.output.substr(0, logStart);
    // The 4 is the length of "LOG\n". For "N .\nLOG\nx" the marker is at 4, the nodes are the
    // first four characters and the log starts at 8.
    const auto log = outcome.output.substr(logStart + 4);
    for (const char* expected : {"N .\n", "N locked\n", "N open\n", "N after\n", "N open/visible\n"}) {
        EXPECT_NE(nodes.find(expected), std::string::npos) << expected << nodes;
    }
    EXPECT_EQ(nodes.find("hidden"), std::string::npos) << nodes;
    EXPECT_NE(log.find("(-31011)"), std::string::npos) << log;
    // The first and the last occurrence at the same position mean there is exactly one.
    EXPECT_EQ(log.find("(-31011)"), log.rfind("(-31011)")) << "logged once: " << log;
    EXPECT_NE(log.find((tree / "locked").native()), std::string::npos) << log;
}
