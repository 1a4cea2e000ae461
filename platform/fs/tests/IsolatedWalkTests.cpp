// Walks that need another user or another mount namespace, each run in a forked child so the test
// process keeps its own credentials and mounts.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/dispatch/Executor.h"
#include "platform/fs/FsError.h"
#include "platform/fs/TreeWalk.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::Recorder;
using testing::TempTree;

// The child begins its output with this when it cannot set up what the test needs, and the parent
// turns that into a skip. Report lines begin with "V " or "P ", so a report cannot be mistaken for
// a skip.
constexpr const char* kSkipMarker = "SKIP:";
constexpr uid_t kNobody = 65534;

// The child's report: one visited path per "V " line, one problem per "P <code> <errno> <path>" line.
std::string walkReport(const TempTree& tree, const std::filesystem::path& root) {
    Recorder recorder(tree);
    // The child has no pool threads: the walk runs inline on the calling thread.
    auto walk = TreeWalk::create(dispatch::immediateExecutor(), {}, recorder.callbacks());
    walk->addRoot(root);
    // The record is read only after this returns, so the report covers the finished walk.
    walk->wait();
    std::ostringstream out;
    const auto record = recorder.record();
    for (const auto& visit : record.visits) out << "V " << visit << '\n';
    for (const auto& problem : record.problems) {
        // A problem may carry no underlying error. It is then written with errno 0, so that the
        // line keeps its three fields.
        const auto* underlying = problem.underlying();
        out << "P " << problem.code() << ' ' << (underlying ? underlying->code() : 0) << ' '
            << tree.relative(std::get<std::filesystem::path>(*problem.info(Error::kFilePathKey))) << '\n';
    }
    return out.str();
}

// Visits are a multiset so that a path visited twice counts twice and fails the comparison.
// Problems are a set, so identical problem lines count once.
struct Report {
    std::multiset<std::string> visits;
    std::set<std::string> problems;
};

// Sorts each line by its two-character prefix and keeps the rest whole, so paths with spaces
// survive. Lines with neither prefix are dropped.
Report parseReport(const std::string& text) {
    Report report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("V ", 0) == 0) report.visits.insert(line.substr(2));
        if (line.rfind("P ", 0) == 0) report.problems.insert(line.substr(2));
    }
    return report;
}

// Builds the text that walkReport writes after "P ", so expected and reported problems compare as
// strings. EACCES is 13 on Linux, so "locked" gives the code, then "13 locked".
std::string problemLine(ListerErrorCode code, int errnoValue, const std::string& path) {
    return std::to_string(static_cast<int>(code)) + ' ' + std::to_string(errnoValue) + ' ' + path;
}

TEST(IsolatedWalkTest, UnreadableFolderIsVisitedWithoutChildrenAndReported) {
    TempTree tree;
    tree.file("open/visible");
    tree.file("locked/hidden");
    tree.file("listonly/unstatable");
    ::chmod((tree / "locked").c_str(), 0000);
    ::chmod((tree / "listonly").c_str(), 0444);  // readable but not searchable: names, no stats
    ::chmod(tree.root().c_str(), 0755);

    const auto outcome = testing::runInChild([&]() -> std::string {
        // Mode bits do not stop root, so the child must become an ordinary user for the chmod
        // calls above to matter. The group is changed first, because the right to change it is
        // lost once all three user ids are given up.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return std::string(kSkipMarker) + "cannot switch to an unprivileged user: " + std::strerror(errno);
        }
        // The folders above the test folder may still shut this user out, whatever the mode of the
        // test folder itself. access() judges by the real ids, which the calls above changed too.
        if (::access(tree.root().c_str(), R_OK | X_OK) != 0) {
            return std::string(kSkipMarker) + "the test folder is not reachable by an unprivileged user";
        }
        return walkReport(tree, tree.root());
    });
    // Checked before the output is read, so a child that crashed fails the test instead of passing
    // for a skip or an empty report.
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto report = parseReport(outcome.output);
    // "locked" can be seen through its parent but not opened, so it is both a visit and a problem.
    // "listonly" gives up the name of its entry but not its stat, so "listonly/unstatable" is a
    // problem and no visit.
    EXPECT_EQ(report.visits, (std::multiset<std::string>{".", "open", "open/visible", "locked", "listonly"}));
    EXPECT_EQ(report.problems, (std::set<std::string>{problemLine(ListerErrorCode::openFolderFailed, EACCES, "locked"),
                                                      problemLine(ListerErrorCode::statFailed, EACCES,
                                                                  "listonly/unstatable")}));
}

// Enters a private mount namespace, or says why it cannot.
std::string enterMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string(kSkipMarker) + "no mount namespace (unshare -m): " + std::strerror(errno);
    }
    // A new namespace starts with the propagation settings of the old one, so a mount made below a
    // shared mount would spread back to the machine. MS_REC makes every mount under "/" private,
    // not just the root.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string(kSkipMarker) + "cannot make mounts private: " + std::strerror(errno);
    }
    // Empty means the namespace is ready. Callers return any other text as the child's output,
    // which makes the parent skip.
    return {};
}

TEST(IsolatedWalkTest, BindMountAliasIsVisitedOnce) {
    TempTree tree;
    tree.file("real/inner/file");
    tree.folder("alias");

    const auto outcome = testing::runInChild([&]() -> std::string {
        if (auto refused = enterMountNamespace(); !refused.empty()) return refused;
        // After this both names lead to one folder with the same device and inode numbers, with no
        // symbolic link involved.
        if (::mount((tree / "real").c_str(), (tree / "alias").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string(kSkipMarker) + "bind mount refused: " + std::strerror(errno);
        }
        return walkReport(tree, tree.root());
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto report = parseReport(outcome.output);
    // Whichever of the two the listing meets first is walked; the other gives nothing at all.
    const std::multiset<std::string> viaReal = {".", "real", "real/inner", "real/inner/file"};
    const std::multiset<std::string> viaAlias = {".", "alias", "alias/inner", "alias/inner/file"};
    // Whole sets are compared, so a walk that visits "real" and also lists "alias" matches neither
    // and fails.
    EXPECT_TRUE(report.visits == viaReal || report.visits == viaAlias) << outcome.output;
    EXPECT_TRUE(report.problems.empty()) << outcome.output;
}

TEST(IsolatedWalkTest, MountsAreCrossedAndPseudoFilesystemsSkipped) {
    TempTree tree;
    tree.folder("proc");
    tree.folder("ram");
    tree.file("plain");

    const auto outcome = testing::runInChild([&]() -> std::string {
        if (auto refused = enterMountNamespace(); !refused.empty()) return refused;
        if (::mount("proc", (tree / "proc").c_str(), "proc", 0, nullptr) != 0) {
            return std::string(kSkipMarker) + "cannot mount proc: " + std::strerror(errno);
        }
        if (::mount("tmpfs", (tree / "ram").c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string(kSkipMarker) + "cannot mount tmpfs: " + std::strerror(errno);
        }
        // Written after the mount, since a file put in "ram" earlier would be hidden beneath the
        // tmpfs.
        tree.file("ram/on-tmpfs");
        std::string report = walkReport(tree, tree.root());
        // A root on a pseudo filesystem gives nothing either.
        report += walkReport(tree, tree / "proc");
        // The two reports are parsed as one, so any line from the second walk would add a visit or
        // a problem and fail the checks below.
        return report;
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto report = parseReport(outcome.output);
    // "proc" is absent altogether, not merely without children, while "ram" is entered although it
    // is another mount.
    EXPECT_EQ(report.visits, (std::multiset<std::string>{".", "plain", "ram", "ram/on-tmpfs"}));
    EXPECT_TRUE(report.problems.empty()) << outcome.output;
}

}  // namespace
}  // namespace quorin::fs
