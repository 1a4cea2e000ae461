/*
 * Checks a folder walk on small temporary trees: what is visited, how often and in what order, and
 * what it costs in system calls and open folders. The simpler tests hand roots and options to
 * walkTree and compare the record it returns. Tests that pause, cancel or add roots midway build
 * the pool, the Recorder and the walk themselves, and call wait before they read the record.
 * CountingSystemCalls sits beneath the walk, where it counts calls or lets a test change the tree
 * just before one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/dispatch/ThreadPool.h"
#include "platform/fs/FsError.h"
#include "platform/fs/TreeWalk.h"
#include "platform/fs/tests/CountingSystemCalls.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::CountingSystemCalls;
using testing::Recorder;
using testing::TempTree;
using testing::walkTree;

// Order and repeats are lost here, so tests that care about them also use eachVisitedOnce or look
// at the visits directly.
std::set<std::string> visitedSet(const testing::WalkRecord& record) {
    return {record.visits.begin(), record.visits.end()};
}

// True for an empty record as well, so it proves something only beside a check of what was
// visited.
bool eachVisitedOnce(const testing::WalkRecord& record) {
    return std::all_of(record.visitCounts.begin(), record.visitCounts.end(), [](const auto& p) { return p.second == 1; });
}

// Parent folders come with their files, so six calls make ten entries. With "." for the root that
// is the 11 of kSampleTree, which must be changed together with this.
void makeSampleTree(const TempTree& tree) {
    tree.file("a/1");
    tree.file("a/b/2");
    tree.file("a/b/c/3");
    tree.file("d/4");
    tree.folder("empty");
    tree.file("top");
}

const std::set<std::string> kSampleTree = {".", "a", "a/1", "a/b", "a/b/2", "a/b/c", "a/b/c/3",
                                           "d", "d/4", "empty", "top"};

// The parameter is the width of the walk, on which the limits for open folders depend.
class WidthTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WidthTest, VisitsEveryEntryOnceAndStatsItOnce) {
    TempTree tree;
    makeSampleTree(tree);
    auto calls = std::make_shared<CountingSystemCalls>();
    TreeWalkOptions options;
    options.width = GetParam();
    options.systemCalls = calls;
    const auto record = walkTree(tree, {tree.root()}, options);
    EXPECT_EQ(visitedSet(record), kSampleTree);
    EXPECT_TRUE(eachVisitedOnce(record));
    EXPECT_TRUE(record.problems.empty());
    // 11 entries cost 11 statx calls: the root counts as one, and a folder is not asked about
    // again when its turn to be listed comes.
    EXPECT_EQ(calls->statxCalls.load(), static_cast<long>(kSampleTree.size()));
    // The limit is one folder being listed for each unit of width, plus those kept for opening
    // their subfolders.
    EXPECT_LE(calls->maxOpenFolders(), static_cast<long>(GetParam() + KeptFolders::kDefaultCapacity));
}

// Folders listed are kept to open their subfolders from, a bounded number of them: a tree of
// many more folders, and many roots, never holds more than that besides those being listed.
TEST_P(WidthTest, HoldsABoundedNumberOfFolderDescriptors) {
    TempTree tree;
    std::vector<std::filesystem::path> roots;
    // Each root holds 5 "f" folders with a "sub" in each, so there are 40 * 11 = 440 folders that
    // could be held open if nothing limited it.
    for (int root = 0; root < 40; ++root) {
        const std::string name = "r" + std::to_string(root);
        roots.push_back(tree.folder(name));
        for (int folder = 0; folder < 5; ++folder) tree.file(name + "/f" + std::to_string(folder) + "/sub/file");
    }
    auto calls = std::make_shared<CountingSystemCalls>();
    TreeWalkOptions options;
    options.width = GetParam();
    options.systemCalls = calls;
    const auto record = walkTree(tree, roots, options);
    // For each root that is the root itself and, in each of 5 branches, the "f" folder, "sub" and
    // the file: 1 + 15 = 16, so 640 in all.
    EXPECT_EQ(record.visits.size(), 40u * (1 + 5 * 3));
    EXPECT_TRUE(record.problems.empty());
    EXPECT_GT(calls->maxOpenFolders(), static_cast<long>(GetParam())) << "listed folders are kept";
    EXPECT_LE(calls->maxOpenFolders(), static_cast<long>(GetParam() + KeptFolders::kDefaultCapacity));
    EXPECT_EQ(calls->openFolders(), 0) << "the walk closes what it kept when it goes";
}

INSTANTIATE_TEST_SUITE_P(Widths, WidthTest, ::testing::Values(1, 2, 8));

// Each folder is opened from its parent, kept since its listing: one name resolved, however deep,
// where opening it by its whole path below the root made a chain cost the square of its depth.
TEST(TreeWalkTest, EachFolderOfADeepChainOpensByOneName) {
    TempTree tree;
    std::string chain;
    // Builds "d/d/d" and so on, 200 levels deep, with the slash left out before the first.
    for (int level = 0; level < 200; ++level) chain += (chain.empty() ? "" : "/") + std::string("d");
    tree.file(chain + "/file");
    auto calls = std::make_shared<CountingSystemCalls>();
    TreeWalkOptions options;
    options.width = 4;
    options.systemCalls = calls;
    const auto record = walkTree(tree, {tree.root()}, options);
    // The 200 folders of the chain, the root and the file at the bottom.
    EXPECT_EQ(record.visits.size(), 202u);
    EXPECT_TRUE(record.problems.empty());
    std::size_t chainOpens = 0;
    for (const auto& name : calls->openedNames()) {
        // The root has no parent to be opened from, so its full path is exempt from the rule that
        // an opened name holds no slash.
        if (name == tree.root().native()) continue;
        if (name == "d") ++chainOpens;
        // A full path here can run to some 400 bytes, so a failure prints its length and the first
        // 40.
        EXPECT_EQ(name.find('/'), std::string::npos) << name.size() << " bytes: " << name.substr(0, 40);
    }
    EXPECT_EQ(chainOpens, 200u) << "each folder of the chain opened once";
    EXPECT_LE(calls->openedNames().size(), 203u) << "besides them only the root, by its path and for its listing";
}

TEST(TreeWalkTest, FolderIsVisitedAfterItsOtherEntries) {
    TempTree tree;
    tree.file("f/one");
    tree.file("f/two");
    TreeWalkOptions options;
    const auto record = walkTree(tree, {tree / "f"}, options);
    ASSERT_EQ(record.visits.size(), 3u);
    // The two files may come in either order, so only the last place is checked. The folder's
    // visit waits for its files but not for its subfolders, as the parking test below shows.
    EXPECT_EQ(record.visits.back(), "f");
}

// The tree has a link to another folder, one to the folder it lies in, two that point at each
// other and one to nothing. Following them would add paths such as "to-folder/inside" or
// "loop/self/self", which the exact comparison rejects.
TEST(TreeWalkTest, LinksAreEntriesAndNeverFollowed) {
    TempTree tree;
    tree.file("real/inside");
    tree.link("to-folder", tree / "real");
    tree.folder("loop");
    tree.link("loop/self", tree / "loop");
    tree.link("loop/ping", tree / "loop/pong");
    tree.link("loop/pong", tree / "loop/ping");
    tree.link("dangling", tree / "nowhere");
    const auto record = walkTree(tree, {tree.root()});
    EXPECT_EQ(visitedSet(record), (std::set<std::string>{".", "real", "real/inside", "to-folder", "loop", "loop/self",
                                                        "loop/ping", "loop/pong", "dangling"}));
    for (const auto* link : {"to-folder", "loop/self", "loop/ping", "dangling"}) {
        EXPECT_EQ(record.kinds.at(link), EntryKind::symbolicLink) << link;
    }
    EXPECT_TRUE(eachVisitedOnce(record));
    EXPECT_TRUE(record.problems.empty());
}

TEST(TreeWalkTest, FifoIsAnEntryOfItsOwnAndNeverOpened) {
    TempTree tree;
    tree.fifo("pipe");
    tree.file("after");
    auto calls = std::make_shared<CountingSystemCalls>();
    TreeWalkOptions options;
    options.systemCalls = calls;
    // As a listed entry and as a root: opening it for reading would block with no writer.
    const auto listed = walkTree(tree, {tree.root()}, options);
    EXPECT_EQ(visitedSet(listed), (std::set<std::string>{".", "pipe", "after"}));
    EXPECT_EQ(listed.kinds.at("pipe"), EntryKind::fifo);
    const auto asRoot = walkTree(tree, {tree / "pipe"}, options);
    EXPECT_EQ(asRoot.visits, std::vector<std::string>{"pipe"});
    EXPECT_EQ(asRoot.kinds.at("pipe"), EntryKind::fifo);
    // Both walks share these counters. The one open allowed is by the full path, as for a root;
    // opening the listed entry would show as the bare name "pipe" and fail.
    for (const auto& opened : calls->openedNames()) {
        EXPECT_TRUE(opened.find("pipe") == std::string::npos || opened == (tree / "pipe").native()) << opened;
    }
}

TEST(TreeWalkTest, WithoutRecursionOnlyTheRootAndItsFilesAreVisited) {
    TempTree tree;
    makeSampleTree(tree);
    TreeWalkOptions options;
    options.recursively = false;
    options.width = 4;
    const auto record = walkTree(tree, {tree.root()}, options);
    // Subfolders are left out altogether, not merely unopened: "a", "d" and "empty" lie directly
    // in the root and are still missing.
    EXPECT_EQ(visitedSet(record), (std::set<std::string>{".", "top"}));
}

TEST(TreeWalkTest, FilterDecidesWhatIsVisitedAndWhatIsOpened) {
    TempTree tree;
    makeSampleTree(tree);
    // The three answers differ in result: "d" is skipped and "d/4" goes with it, "b" is visited
    // but not opened, so "a/b" appears without "a/b/2" or "a/b/c", and the others are opened as
    // usual.
    const auto record = walkTree(tree, {tree.root()}, {}, [&](const WalkEntry& entry) {
        const auto name = entry.path.filename().native();
        if (name == "d") return Admission::skip;
        if (name == "b") return Admission::visit;
        return Admission::descend;
    });
    EXPECT_EQ(visitedSet(record), (std::set<std::string>{".", "a", "a/1", "a/b", "empty", "top"}));
}

TEST(TreeWalkTest, RepeatedAndNestedRootsGiveEachFolderOnce) {
    TempTree tree;
    makeSampleTree(tree);
    // The root again, a folder inside it, and the same folder by another spelling.
    const auto record = walkTree(tree, {tree.root(), tree / "a/b", tree.root(), tree / "a/./b/"}, {.width = 4});
    EXPECT_EQ(visitedSet(record), kSampleTree);
    EXPECT_TRUE(eachVisitedOnce(record)) << "a folder reached twice must give nothing the second time";
}

TEST(TreeWalkTest, ExtraRootsAddedWhileWalkingThatNameThemselvesOrAParentTerminate) {
    TempTree tree;
    makeSampleTree(tree);
    dispatch::ThreadPool pool("walk-test", 4);
    Recorder recorder(tree);
    std::shared_ptr<TreeWalk> walk;
    // Takes walk by reference because it is still null at this point; a copy would stay null. It
    // is filled before the first root is added, so before a callback can run.
    auto callbacks = recorder.callbacks(nullptr, [&](const WalkEntry& entry) {
        // By now "c" and its parent have been reached, so adding them again must give nothing. The
        // tree's root does bring new entries: ".", "d", "empty" and "top", which is why the whole
        // sample tree is expected from a walk begun at "a".
        if (entry.path.filename() == "c") {
            walk->addRoot(entry.path);                // itself
            walk->addRoot(entry.path.parent_path());  // its parent
            walk->addRoot(tree.root());               // the first root
        }
    });
    walk = TreeWalk::create(pool.executor(), {.width = 4}, std::move(callbacks));
    walk->addRoot(tree / "a");
    // Has to cover the roots added by the callback too, or the record would be read before they
    // are done.
    walk->wait();
    const auto record = recorder.record();
    EXPECT_EQ(visitedSet(record), kSampleTree);
    EXPECT_TRUE(eachVisitedOnce(record));
    walk.reset();
}

TEST(TreeWalkTest, ParkedWorkIsVisitedOnceInParkingOrderAfterResume) {
    TempTree tree;
    for (const auto* name : {"f1", "f2", "f3", "f4", "f5"}) tree.folder(name);
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok());
    // The file system decides the order in which names are listed, and it need not be f1 to f5, so
    // the expected order comes from a listing made here.
    std::vector<std::string> listingOrder;
    for (const auto& entry : listing->entries) listingOrder.push_back(entry.name);

    // One thread and a width of 1 leave a single possible order of visits to compare with.
    dispatch::ThreadPool pool("walk-test", 1);
    Recorder recorder(tree);
    std::shared_ptr<TreeWalk> walk;
    // Pausing while the root is listed parks every subfolder the root queued.
    auto callbacks = recorder.callbacks([&](const WalkEntry&) {
        walk->pause();
        return Admission::descend;
    });
    walk = TreeWalk::create(pool.executor(), {.width = 1}, std::move(callbacks));
    walk->addRoot(tree.root());
    // Returns although work is still parked: a paused walk with nothing under way is enough for
    // it. Whether the walk is over has to be read from its state.
    walk->wait();
    EXPECT_EQ(walk->state(), WalkState::paused);
    // The pause lets the listing under way come to its end, so the root still gets its visit while
    // its five subfolders wait.
    EXPECT_EQ(recorder.record().visits, std::vector<std::string>{"."});
    EXPECT_EQ(walk->parkedCount(), 5u);

    walk->resume();
    walk->wait();
    auto visits = recorder.record().visits;
    // Drops the visit of "." made before the pause, leaving the five made after resume.
    visits.erase(visits.begin());
    EXPECT_EQ(visits, listingOrder);
    EXPECT_EQ(walk->parkedCount(), 0u);
    walk.reset();
}

TEST(TreeWalkTest, RootAddedWhilePausedWaitsForResume) {
    TempTree tree;
    makeSampleTree(tree);
    dispatch::ThreadPool pool("walk-test", 2);
    Recorder recorder(tree);
    auto walk = TreeWalk::create(pool.executor(), {.width = 2}, recorder.callbacks());
    walk->pause();
    walk->addRoot(tree.root());
    walk->wait();
    EXPECT_TRUE(recorder.record().visits.empty());
    // The root is parked as one piece of work; its contents are not known until resume lets it be
    // listed.
    EXPECT_EQ(walk->parkedCount(), 1u);
    walk->resume();
    walk->wait();
    EXPECT_EQ(visitedSet(recorder.record()), kSampleTree);
    EXPECT_TRUE(eachVisitedOnce(recorder.record()));
}

TEST(TreeWalkTest, CancelStopsEveryRemainingVisit) {
    TempTree tree;
    for (int i = 0; i < 20; ++i) tree.file("f/" + std::to_string(i));
    dispatch::ThreadPool pool("walk-test", 1);
    Recorder recorder(tree);
    std::shared_ptr<TreeWalk> walk;
    std::atomic<int> visits{0};
    auto callbacks = recorder.callbacks(nullptr, [&](const WalkEntry&) {
        // Cancels from inside the third visit, with 17 of the 20 files still to come.
        if (++visits == 3) walk->cancel();
    });
    walk = TreeWalk::create(pool.executor(), {.width = 1}, std::move(callbacks));
    walk->addRoot(tree / "f");
    walk->wait();
    // The third visit cancels; only the folder's own visit, already under way, follows it.
    EXPECT_EQ(recorder.record().visits.size(), 4u);
    EXPECT_EQ(recorder.record().visits.back(), "f");
    // Cancelling is final: neither resume nor a new root starts the walk again, so the count stays
    // at 4.
    walk->resume();
    walk->addRoot(tree.root());
    walk->wait();
    EXPECT_EQ(walk->state(), WalkState::canceled);
    EXPECT_EQ(recorder.record().visits.size(), 4u);
    walk.reset();
}

TEST(TreeWalkTest, CancelWhilePausedDropsParkedWork) {
    TempTree tree;
    makeSampleTree(tree);
    dispatch::ThreadPool pool("walk-test", 1);
    Recorder recorder(tree);
    auto walk = TreeWalk::create(pool.executor(), {}, recorder.callbacks());
    walk->pause();
    walk->addRoot(tree.root());
    walk->wait();
    walk->cancel();
    // Checked with no wait in between, so the parked root must be gone by the time cancel returns.
    EXPECT_EQ(walk->parkedCount(), 0u);
    walk->resume();
    walk->wait();
    EXPECT_TRUE(recorder.record().visits.empty());
}

TEST(TreeWalkTest, RootThatCannotBeOpenedIsAProblem) {
    TempTree tree;
    const auto record = walkTree(tree, {tree / "absent"});
    EXPECT_TRUE(record.visits.empty());
    // A missing root is reported once through the record, and the walk still comes to its normal
    // end.
    ASSERT_EQ(record.problems.size(), 1u);
    EXPECT_EQ(record.problems[0].code(), static_cast<int>(ListerErrorCode::openRootFailed));
}

TEST(TreeWalkTest, EntryThatVanishesWhileListedIsLeftOutWithoutAProblem) {
    TempTree tree;
    makeSampleTree(tree);
    auto calls = std::make_shared<CountingSystemCalls>();
    // The hook runs just before the call, when "b" has already been listed, and deletes it there.
    // It is given a bare name, which is enough as the sample tree has one "b".
    calls->beforeStatx = [&](const std::string& name) {
        if (name == "b") std::filesystem::remove_all(tree / "a/b");
    };
    TreeWalkOptions options;
    options.systemCalls = calls;
    const auto record = walkTree(tree, {tree.root()}, options);
    EXPECT_EQ(visitedSet(record), (std::set<std::string>{".", "a", "a/1", "d", "d/4", "empty", "top"}));
    // Entries may well go between being listed and being asked about, so that is no problem to
    // report. In the next test the folder goes later, and that is reported.
    EXPECT_TRUE(record.problems.empty());
}

TEST(TreeWalkTest, FolderThatVanishesBeforeItIsOpenedIsVisitedWithoutChildren) {
    TempTree tree;
    makeSampleTree(tree);
    auto calls = std::make_shared<CountingSystemCalls>();
    // "d" has been listed and its facts read by now, so it still gets its visit; only the opening
    // fails, and "d/4" is not found.
    calls->beforeFolderOpen = [&](const std::string& relative) {
        if (relative == "d") std::filesystem::remove_all(tree / "d");
    };
    TreeWalkOptions options;
    options.systemCalls = calls;
    const auto record = walkTree(tree, {tree.root()}, options);
    EXPECT_TRUE(record.visited("d"));
    EXPECT_FALSE(record.visited("d/4"));
    ASSERT_EQ(record.problems.size(), 1u);
    EXPECT_EQ(record.problems[0].code(), static_cast<int>(ListerErrorCode::openFolderFailed));
    // The walk opens the folder by the bare name "d", but the problem must carry the full path so
    // that a reader can tell which folder it was.
    EXPECT_EQ(std::get<std::filesystem::path>(*record.problems[0].info(Error::kFilePathKey)), tree / "d");
}

}  // namespace
}  // namespace quorin::fs
