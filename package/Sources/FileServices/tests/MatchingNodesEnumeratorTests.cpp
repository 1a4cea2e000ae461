/*
 * Runs the node enumerator over real temporary folders and checks which paths reach the processing
 * callback, when the call returns and how long the returned walk lives. An ignored folder is
 * reported without its content, but its rule can name let-through paths, which are walked as extra
 * roots if the flags ask for it. The inline queue keeps its operations until someone waits for
 * them, which makes the moments in between visible. With the monitor flags the call does not wait,
 * so a test has to drain the queue itself before it reads the processed paths.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Walk/MatchingNodesEnumerator.h"
#include "FileServices/tests/FastWalkTestSupport.h"

using namespace quorin;
using namespace walktest;

namespace {

using Paths = std::multiset<std::string>;
using Mode = ContainerMembershipMode;

FileSystemEnumerationStatus allowed() { return FileSystemEnumerationStatus::allowed; }

// Ignores the folder `ignored` (below the tree) and lets `letThrough` (full paths) be walked.
void ignore(WalkFixture& fixture, const std::string& ignored, std::vector<std::string> letThrough) {
    // Exclusion rules are keyed by abbreviated path, so the folder is first turned into a location
    // by the same factory that the walk uses.
    const auto location = fixture.factory->location(FileUrl(fixture.tree / ignored, true), fixture.scanLocation);
    ASSERT_TRUE(location);
    // Works on a copy of the rules set so far and puts the whole map back, so that several calls
    // on one fixture add up instead of replacing each other.
    auto rules = fixture.rules->exclusionRulesByPath();
    rules[location->abbreviatedPath()] = matchingtest::ignoredRule(Mode::regular, std::move(letThrough));
    fixture.rules->setExclusionRulesByPath(std::move(rules));
}

struct EnumerationFlags {
    bool recursively;
    bool shouldEnumerateWhitelistedPaths;
    bool isBundleEnumerationAllowed;
    bool shouldWaitUntilFinish;
};
// The two sets differ in three flags and share only the recursion. The values are positional and
// must follow the order of the members above.
constexpr EnumerationFlags kScanning{true, true, true, true};
constexpr EnumerationFlags kMonitor{true, false, false, false};

// The status function passed here always answers allowed, so these walks never park any work. The
// test about pausing calls the enumerator directly for that reason.
std::shared_ptr<FileSystemEnumerator> enumerate(WalkFixture& fixture, const std::vector<EnumerationSpecification>& specifications,
                                                const std::shared_ptr<FileSystemEnumerationOperationQueue>& queue, EnumerationFlags flags) {
    return MatchingNodesEnumerator::enumerate(
        specifications, fixture.factory, queue, flags.recursively, flags.shouldEnumerateWhitelistedPaths,
        flags.isBundleEnumerationAllowed, flags.shouldWaitUntilFinish, allowed,
        [&fixture](const MatchingNodePtr& node) { fixture.processed.add(node); }, fixture.options());
}

}  // namespace

TEST(MatchingNodesEnumeratorTests, LetThroughPathsOfIgnoredFoldersAreWalkedWithTheScanningFlagsOnly) {
    TempTree tree;
    tree.file("plain.txt");
    tree.file("Ignored/skipped.txt");
    tree.file("Ignored/Keep/kept.txt");
    tree.file("Ignored/Keep/deeper/kept2.txt");
    for (const EnumerationFlags flags : {kScanning, kMonitor}) {
        WalkFixture fixture(tree);
        ignore(fixture, "Ignored", {(tree / "Ignored/Keep").native()});
        auto queue = platformQueue(4);
        enumerate(fixture, {fixture.specification()}, queue, flags);
        // The scanning flags returned only when everything, extra roots included, was processed.
        if (!flags.shouldWaitUntilFinish) queue->waitUntilAllOperationsAreFinished();

        // "Ignored/skipped.txt" is missing from both expectations: letting "Keep" through opens
        // that path alone and not the rest of the ignored folder.
        const Paths walked{".", "plain.txt", "Ignored"};
        Paths expected = walked;
        if (flags.shouldEnumerateWhitelistedPaths) {
            expected.insert({"Ignored/Keep", "Ignored/Keep/kept.txt", "Ignored/Keep/deeper", "Ignored/Keep/deeper/kept2.txt"});
        }
        EXPECT_EQ(fixture.processed.paths(), expected) << "let-through " << flags.shouldEnumerateWhitelistedPaths;
    }
}

TEST(MatchingNodesEnumeratorTests, LetThroughPathsNamingThemselvesOrEachOtherEnd) {
    TempTree tree;
    tree.file("Self/inside.txt");
    tree.file("A/B/inside.txt");
    WalkFixture fixture(tree);
    ignore(fixture, "Self", {(tree / "Self").native(), tree.root().native()});
    ignore(fixture, "A", {(tree / "A/B").native()});
    // Closes a circle: "A" lets "A/B" through and "A/B" lets "A" through. If roots already reached
    // were taken again, the walk would not end. "A/B" is ignored itself, so its "inside.txt" does
    // not appear.
    ignore(fixture, "A/B", {(tree / "A").native()});
    enumerate(fixture, {fixture.specification()}, std::make_shared<InlineOperationQueue>(), kScanning);

    // "Self" and the tree were reached already: nothing more. "A/B" is walked once as an extra
    // root; the path back to "A" gives nothing.
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "Self", "A", "A/B"}));
}

TEST(MatchingNodesEnumeratorTests, NoSpecificationsReturnAWalkWithNothingQueued) {
    TempTree tree;
    WalkFixture fixture(tree);
    auto queue = std::make_shared<InlineOperationQueue>();
    const auto walk = enumerate(fixture, {}, queue, kMonitor);
    // An empty list gives a walk object and not null, so the caller can use the result in the same
    // way.
    ASSERT_TRUE(walk);
    EXPECT_EQ(queue->size(), 0u);
}

TEST(MatchingNodesEnumeratorTests, TheWalkEndsWithItsLastOperationOnceTheCallerLetsItGo) {
    TempTree tree;
    tree.file("Ignored/Keep/kept.txt");
    WalkFixture fixture(tree);
    ignore(fixture, "Ignored", {(tree / "Ignored/Keep").native()});
    auto queue = std::make_shared<InlineOperationQueue>();
    // Only a weak pointer is kept, so the caller's share of the walk ends with this statement.
    std::weak_ptr<FileSystemEnumerator> weak = enumerate(fixture, {fixture.specification()}, queue, kMonitor);
    // The queued operations keep it alive...
    EXPECT_FALSE(weak.expired());
    queue->waitUntilAllOperationsAreFinished();
    // ...and nothing else does: the function that adds extra roots holds it weakly.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "Ignored"}));
}

TEST(MatchingNodesEnumeratorTests, TheMonitorResumesParkedWorkThroughTheReturnedWalk) {
    TempTree tree;
    tree.file("a/b.txt");
    WalkFixture fixture(tree);
    std::atomic<FileSystemEnumerationStatus> status{FileSystemEnumerationStatus::paused};
    auto queue = platformQueue(2);
    // The walk is kept here because after the queue is drained no operation holds it any longer,
    // and the parked work would be lost with it.
    const auto walk = MatchingNodesEnumerator::enumerate(
        {fixture.specification()}, fixture.factory, queue, true, false, false, false, [&status] { return status.load(); },
        [&fixture](const MatchingNodePtr& node) { fixture.processed.add(node); }, fixture.options());
    // Draining succeeds while the status is paused: parked work leaves the queue and does not
    // block it.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(fixture.processed.paths().empty());
    // The status has to change before the resume, since the walk asks for it through the function
    // and would otherwise find it still paused.
    status = FileSystemEnumerationStatus::allowed;
    walk->resumeQueuedRequests();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "a", "a/b.txt"}));
}
