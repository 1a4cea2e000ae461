/*
 * Drives the tree watcher over real folders and compares the paths and flags it reports, and the
 * counts in its stats, with what each change should bring. A test builds its tree and sets its
 * options first, then calls watch(), because arming is silent and the starting tree should bring
 * no events. Reports arrive on another thread, so tests wait on the recorder for events and poll
 * the stats. Where silence is the point, a sentinel change is made last and what was recorded
 * before it is compared as a whole. Changes and refusals that differ only in their data are tables
 * run by parameterized tests.
 */
#include "platform/inotify/InotifyTreeWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "platform/inotify/tests/TreeWatcherFixture.h"

namespace quorin::inotify::testing {
namespace {

// --- Changes below a root, each on a tree of its own.

struct Step {
    // Runs on the test thread while the tree is being watched.
    std::function<void(TreeWatcherTest&)> act;
    std::vector<Seen> expected;  // in this order, among what the step brings
    // After the expected events, a sentinel: the step brought nothing but these.
    bool nothingElse = false;
    std::optional<std::size_t> watchedAfter;  // the watched folders the step leaves
};

// One tree and the changes made to it in turn, each step starting from what the one before left.
// `prepare` runs before the watcher starts, so nothing it makes is reported; it may be null. The
// name becomes part of the test's name, where gtest accepts only letters, digits and underscores,
// and no duplicates.
struct ChangeCase {
    const char* name;
    std::function<void(TreeWatcherTest&)> prepare;
    std::vector<Step> steps;
};

// Both names are relative to the test's own temporary folder.
void rename(TreeWatcherTest& t, const std::string& from, const std::string& to) {
    std::filesystem::rename(t / from, t / to);
}

// A function-local static is built on first use, so the table is ready both when gtest asks for
// its size to make the parameters and when a test takes a reference into it.
const std::vector<ChangeCase>& changeCases() {
    static const std::vector<ChangeCase> cases = {
        {"FileCreated", nullptr,
         {{[](auto& t) { t.file("root/f"); }, {{"root/f", kFile | kCreated}, {"root/f", kFile | kModified}}}}},
        {"FileModified", [](auto& t) { t.file("root/a/f"); },
         {{[](auto& t) { t.file("root/a/f", "more"); }, {{"root/a/f", kFile | kModified}}}}},
        {"FileRemoved", [](auto& t) { t.file("root/f"); },
         {{[](auto& t) { std::filesystem::remove(t / "root/f"); }, {{"root/f", kFile | kRemoved}}, true}}},
        {"AttributesChanged", [](auto& t) { t.file("root/f"); },
         {{[](auto& t) { ::chmod((t / "root/f").c_str(), 0600); }, {{"root/f", kFile | kMeta}}, true}}},
        {"FolderCreatedThenRemoved", nullptr,
         {{[](auto& t) { t.folder("root/d"); }, {{"root/d", kFolder | kCreated}}, true, 2},
          {[](auto& t) { std::filesystem::remove(t / "root/d"); }, {{"root/d", kFolder | kRemoved}}, true, 1}}},
        {"FileRenamedInside", [](auto& t) {
             t.file("root/a/f");
             t.folder("root/b");
         },
         {{[](auto& t) { rename(t, "root/a/f", "root/b/g"); },
           {{"root/a/f", kFile | kRenamed}, {"root/b/g", kFile | kRenamed}},
           true}}},
        {"FolderMovedInsideKeepsItsWatchesUnderTheNewPath", [](auto& t) {
             // Makes four watched folders: root, a, inner and b. The step expects four again after
             // the move, since a move inside the tree re-parents one entry and keeps the watches;
             // the file made next shows that paths below it are built from the new parent.
             t.folder("root/a/inner");
             t.folder("root/b");
         },
         {{[](auto& t) { rename(t, "root/a", "root/b/a2"); },
           {{"root/a", kFolder | kRenamed}, {"root/b/a2", kFolder | kRenamed}},
           true,
           4},
          {[](auto& t) { t.file("root/b/a2/inner/new"); }, {{"root/b/a2/inner/new", kFile | kCreated}}}}},
        {"FolderMovedOutIsNoLongerWatched", [](auto& t) {
             // Root, d and sub are watched. Nothing tells the tree that d left except a second
             // half of the move that does not come, after which the two watches below root go and
             // one is left.
             t.folder("root/d/sub");
             t.folder("outside");
         },
         {{[](auto& t) { rename(t, "root/d", "outside/d"); }, {{"root/d", kFolder | kRenamed}}, false, 1},
          {[](auto& t) {
              // The step before waited for the count to fall to 1, so the watches on d and sub are
              // gone by now and these writes must bring nothing.
              t.file("outside/d/sub/f");
              t.file("outside/d/g");
          }, {}, true}}},
        {"FolderMovedInIsArmed", [](auto& t) { t.folder("outside/x/sub"); },
         {{[](auto& t) { rename(t, "outside/x", "root/x"); }, {{"root/x", kFolder | kRenamed}}, true, 3},
          {[](auto& t) { t.file("root/x/sub/f"); }, {{"root/x/sub/f", kFile | kCreated}}}}},
        {"FolderRenamedInPlace", [](auto& t) { t.folder("root/old/sub"); },
         {{[](auto& t) { rename(t, "root/old", "root/new"); },
           {{"root/old", kFolder | kRenamed}, {"root/new", kFolder | kRenamed}},
           true,
           3},
          {[](auto& t) { std::filesystem::remove(t / "root/new/sub"); }, {{"root/new/sub", kFolder | kRemoved}}, true, 2}}},
    };
    return cases;
}

// The parameter is an index into changeCases().
class ChangesBelowARoot : public TreeWatcherTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ChangesBelowARoot, AreReportedWithTheirFlags) {
    const auto& change = changeCases()[GetParam()];
    folder("root");
    if (change.prepare) change.prepare(*this);
    auto& watcher = watch({"root"});
    for (std::size_t index = 0; index < change.steps.size(); ++index) {
        const auto& step = change.steps[index];
        SCOPED_TRACE("step " + std::to_string(index));
        // The recorder is not emptied between steps; this position keeps the events of earlier
        // steps from satisfying this one.
        const std::size_t before = recorder.count();
        step.act(*this);
        ASSERT_TRUE(recorder.waitForSequence(step.expected, before)) << ::testing::PrintToString(recorder.seen(before));
        if (step.watchedAfter) {
            // Polled, not read once: a move out is settled only when its time has run out, so the
            // count can still be the old one when the rename is seen.
            EXPECT_TRUE(eventually([&] { return watcher.stats().watchedFolders == *step.watchedAfter; }))
                << watcher.stats().watchedFolders;
        }
        if (step.nothingElse) {
            // Once the sentinel is through, everything the step caused has been recorded. The
            // comparison is then exact: an extra, missing or reordered event fails.
            ASSERT_TRUE(sentinel());
            EXPECT_EQ(broughtSince(before), step.expected);
        }
    }
}

// Range() leaves out its end, so the indices run from 0 to the last case.
INSTANTIATE_TEST_SUITE_P(Table, ChangesBelowARoot, ::testing::Range<std::size_t>(0, changeCases().size()),
                         [](const auto& info) { return std::string(changeCases()[info.param].name); });

TEST_F(TreeWatcherTest, IdentifiersRiseByOneFromOne) {
    folder("root");
    watch({"root"});
    file("root/a");
    file("root/b");
    ASSERT_TRUE(recorder.waitForEvent({"root/b", kFile | kCreated}));
    const auto events = recorder.events();
    // Looks at every recorded event, not just the two creations, so a number skipped, repeated or
    // spent on something unreported shows up.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].identifier, i + 1);
}

// --- A new folder is watched before it is reported.

TEST_F(TreeWatcherTest, ANewFolderIsWatchedBeforeItsCreationIsReported) {
    folder("root");
    constexpr int kBurst = 200;
    std::mutex lock;
    std::set<std::string> listedAtReport;
    bool reported = false;
    // Set before watch(), so that no event can arrive while it is being assigned.
    recorder.react = [&](const TreeEvent& event) {
        if (event.path != *this / "root/burst" || event.flags != (kFolder | kCreated)) return;
        // What the consumer's scan of the new folder would find now...
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(event.path)) names.insert(entry.path().filename());
        // ...and a file made after that scan must be reported: the folder is watched already.
        std::ofstream(event.path / "after-report") << "x";
        // Locked only to publish the result; the scan and the write above are done without it.
        std::lock_guard guard(lock);
        listedAtReport = std::move(names);
        reported = true;
    };
    watch({"root"});

    // Works through descriptors, so the first files follow the mkdirat() at once and race with the
    // watcher putting its watch on the new folder.
    std::thread burst([&] {
        const int rootFd = ::open((*this / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(rootFd, 0);
        ASSERT_EQ(::mkdirat(rootFd, "burst", 0755), 0);
        const int folderFd = ::openat(rootFd, "burst", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folderFd, 0);
        for (int i = 0; i < kBurst; ++i) {
            const int fd = ::openat(folderFd, ("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        ::close(folderFd);
        ::close(rootFd);
    });
    // Joined before the first ASSERT of this thread: a failed one returns from the test, and
    // destroying a thread that is still joinable ends the process.
    burst.join();

    ASSERT_TRUE(recorder.waitForEvent({"root/burst/after-report", kFile | kCreated}));
    // Every file of the burst is in the scan made at the report or reported itself.
    const auto covered = [&](const std::vector<Seen>& seen) {
        std::lock_guard guard(lock);
        for (int i = 0; i < kBurst; ++i) {
            const std::string name = "f" + std::to_string(i);
            // A file may be covered either way. If f7 was there when the folder was scanned, its
            // creation need not be reported; if f150 came after the scan, it has to be among the
            // events.
            if (listedAtReport.count(name) != 0) continue;
            if (std::find(seen.begin(), seen.end(), Seen{"root/burst/" + name, kFile | kCreated}) == seen.end()) return false;
        }
        return true;
    };
    EXPECT_TRUE(recorder.waitFor(covered));
    std::lock_guard guard(lock);
    EXPECT_TRUE(reported);
}

TEST_F(TreeWatcherTest, FoldersMadeWithTheirParentAreArmed) {
    folder("root");
    auto& watcher = watch({"root"});
    folder("root/a/b/c");
    // Only the creation of a is waited for. By the time a is watched, b and c may exist already,
    // in which case they are found by listing and no event need name them.
    ASSERT_TRUE(recorder.waitForEvent({"root/a", kFolder | kCreated}));
    // Root, a, b and c. The file below must wait for this: made before c is watched, it would go
    // unreported.
    ASSERT_TRUE(eventually([&] { return watcher.stats().watchedFolders == 4; })) << watcher.stats().watchedFolders;
    file("root/a/b/c/deep");
    EXPECT_TRUE(recorder.waitForEvent({"root/a/b/c/deep", kFile | kCreated}));
}

// --- Reading is no change; links are not followed.

TEST_F(TreeWatcherTest, ReadingFilesAndChangesBehindLinksReportNothing) {
    // Larger than the read buffer below: 100,000 bytes take 13 reads of up to 8192, so the loop
    // really goes round.
    file("root/a/one", std::string(100'000, 'a'));
    file("root/b/two", "two");
    file("outside/o/three", "three");
    std::filesystem::create_directory_symlink(*this / "outside/o", *this / "root/link-to-folder");
    std::filesystem::create_symlink(*this / "outside/o/three", *this / "root/a/link-to-file");
    auto& watcher = watch({"root"});
    EXPECT_EQ(watcher.stats().watchedFolders, 3u) << "root, a and b: the linked folder is not watched";
    const std::size_t before = recorder.count();

    // Read as a hash does: opened without following links and non-blocking, read to the end,
    // checked, closed; and once more through the C++ streams, links included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*this / "root")) {
        // The iterator does not descend into linked folders, but is_regular_file() looks through a
        // link, so link-to-file gets past this check.
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // Opening link-to-file fails here because of O_NOFOLLOW; the stream below then reads it
        // through the link.
        if (fd >= 0) {
            char buffer[8192];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            struct stat info {};
            ::fstat(fd, &info);
            ::close(fd);
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::ifstream(*this / "root/link-to-folder/three").get();
    // These two change a folder that is reachable from the root only through links. They would be
    // reported if arming had followed one.
    file("outside/o/three", "changed behind the link");
    file("outside/o/new");

    ASSERT_TRUE(sentinel());
    EXPECT_EQ(broughtSince(before), std::vector<Seen>{});
}

// --- Budget and refusals.

TEST_F(TreeWatcherTest, TheBudgetLeavesTheDeeperFoldersUnwatchedAndCountsThem) {
    // 20 folders: the root, four below it, five below three of those.
    for (const char* top : {"a", "b", "c"}) {
        for (int i = 1; i <= 5; ++i) folder("root/" + std::string(top) + "/" + std::to_string(i));
    }
    folder("root/d");
    // Arming goes level by level: root and a to d take five watches, five of the fifteen folders
    // below take the rest, and ten are left over. Which five those are does not matter to the
    // test.
    options.watchBudget = 10;
    auto& watcher = watch({"root"});
    const auto stats = watcher.stats();
    EXPECT_EQ(stats.watchedFolders, 10u);
    EXPECT_EQ(stats.watchBudget, 10u);
    EXPECT_EQ(stats.overBudget, 10u);
    EXPECT_EQ(logs.lines().size(), 1u) << ::testing::PrintToString(logs.lines());

    // The five shallow ones are all watched.
    file("root/d/f");
    EXPECT_TRUE(recorder.waitForEvent({"root/d/f", kFile | kCreated}));
    // Beyond the budget a new folder is reported, not watched.
    folder("root/d/new");
    ASSERT_TRUE(recorder.waitForEvent({"root/d/new", kFolder | kCreated}));
    // The new folder adds one to the ten counted by the first walk; the watched count stays at the
    // budget.
    EXPECT_TRUE(eventually([&] { return watcher.stats().overBudget == 11; }));
    EXPECT_EQ(watcher.stats().watchedFolders, 10u);
}

// `counter` points to the member of the stats that has to count this error, and `logged` is a
// piece of the line that has to name it.
struct RefusalCase {
    const char* name;
    int error;
    std::size_t TreeWatcherStats::*counter;
    const char* logged;
};

class RefusedFolders : public TreeWatcherTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedFolders, AreCountedLoggedOnceAndTheRestIsArmed) {
    for (const char* top : {"a", "b", "c"}) folder("root/" + std::string(top) + "/x");
    // Stands in for the hub: it fails for b and c with the error under test and passes every other
    // folder on to the real hub, which it keeps alive through its own reference.
    options.addWatch = [hub = hub, error = GetParam().error](const std::filesystem::path& path, std::uint32_t mask,
                                                             InotifyHub::Handler handler) -> Result<std::unique_ptr<InotifyHub::Watch>> {
        // The watch goes through the folder's descriptor, whose link names the folder.
        std::error_code ignored;
        // If the path is no link, the result is empty, matches neither name, and the call goes
        // through to the hub.
        const auto folder = std::filesystem::read_symlink(path, ignored);
        if (folder.filename() == "b" || folder.filename() == "c") return posixError(error, "inotify_add_watch");
        return hub->addWatch(path, mask, std::move(handler));
    };
    auto& watcher = watch({"root"});
    const auto stats = watcher.stats();
    // Two, not four: a refused folder is not descended into, so the x below b and the x below c
    // are never met and never counted.
    EXPECT_EQ(stats.*GetParam().counter, 2u);
    EXPECT_EQ(stats.watchedFolders, 3u) << "root, a and a/x";
    const auto lines = logs.lines();
    // Two folders were refused, yet one line covers the whole arming.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines.front().find(GetParam().logged), std::string::npos) << lines.front();

    file("root/a/x/f");
    EXPECT_TRUE(recorder.waitForEvent({"root/a/x/f", kFile | kCreated}));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedFolders,
                         ::testing::Values(RefusalCase{"NoSpace", ENOSPC, &TreeWatcherStats::refusedByKernel,
                                                       "2 refused by the kernel (ENOSPC"},
                                           RefusalCase{"Denied", EACCES, &TreeWatcherStats::unreadable, "2 unreadable"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Skipped folders.

TEST_F(TreeWatcherTest, SkippedFoldersAreReportedInTheirParentButNotWatched) {
    file("root/.hidden/inside");
    folder("root/visible/sub");
    // Calling front() needs a name that is not empty, which holds for every folder in this tree.
    options.skipFolder = [](const std::filesystem::path& folder) { return folder.filename().native().front() == '.'; };
    auto& watcher = watch({"root"});
    EXPECT_EQ(watcher.stats().watchedFolders, 3u);

    folder("root/.new");
    ASSERT_TRUE(recorder.waitForEvent({"root/.new", kFolder | kCreated}));
    // Taken after the creation of .new has been seen, so that event is not held against the
    // silence checked below.
    const std::size_t before = recorder.count();
    file("root/.new/f");
    file("root/.hidden/g");
    ASSERT_TRUE(sentinel());
    EXPECT_EQ(broughtSince(before), std::vector<Seen>{});

    // Moved onto a skipped name, a folder's watches go; moved off one, it is armed.
    rename(*this, "root/visible", "root/.visible");
    ASSERT_TRUE(recorder.waitForEvent({"root/.visible", kFolder | kRenamed}));
    // Visible and its sub are both released, which leaves the root alone.
    EXPECT_TRUE(eventually([&] { return watcher.stats().watchedFolders == 1; }));
    rename(*this, "root/.hidden", "root/shown");
    ASSERT_TRUE(recorder.waitForEvent({"root/shown", kFolder | kRenamed}));
    // Made with no wait for the count: the test relies on a folder being watched by the time its
    // rename is reported.
    file("root/shown/h");
    EXPECT_TRUE(recorder.waitForEvent({"root/shown/h", kFile | kCreated}));
}

// --- Names and roots.

TEST_F(TreeWatcherTest, NamesThatAreNotUtf8ArriveAsTheirBytes) {
    folder("root");
    watch({"root"});
    const std::string folderName = "caf\xe9";
    const std::string fileName = "\xff\xfe.txt";
    folder("root/" + folderName);
    ASSERT_TRUE(recorder.waitForEvent({"root/" + folderName, kFolder | kCreated}));
    file("root/" + folderName + "/" + fileName);
    ASSERT_TRUE(recorder.waitForEvent({"root/" + folderName + "/" + fileName, kFile | kCreated}));
    const auto events = recorder.events();
    // The last event may be the creation or the modification that follows it; both carry the same
    // path. Comparing native() compares the raw bytes, with no conversion between.
    EXPECT_EQ(events.back().path.native(), (*this / ("root/" + folderName + "/" + fileName)).native());
}

// `flags` is what the report on the root itself must carry: a deleted root is removed, one moved
// away is renamed.
struct LostRootCase {
    const char* name;
    std::function<void(TreeWatcherTest&)> lose;
    std::uint32_t flags;
};

class LostRoots : public TreeWatcherTest, public ::testing::WithParamInterface<LostRootCase> {};

TEST_P(LostRoots, AreReportedAndWatchedAgainOnStartOnceTheyExist) {
    folder("root/sub");
    folder("other");
    auto& watcher = watch({"root", "other"});
    GetParam().lose(*this);
    ASSERT_TRUE(recorder.waitForEvent({"root", GetParam().flags}));
    // Of root, sub and other, only other is still watched; the lost root takes sub with it.
    EXPECT_TRUE(eventually([&] { return watcher.stats().lostRoots == 1 && watcher.stats().watchedFolders == 1; }));

    // Brings the root's path back as a new folder, with a sub-folder the tree has not met before.
    folder("root/again");
    watcher.stop();
    // Starting again with the same roots arms both, but only the one that was lost is announced.
    // The count of 3 is root, again and other.
    watcher.start({*this / "root", *this / "other"});
    ASSERT_TRUE(recorder.waitForEvent({"root", TreeFlag::kRearmed}));
    EXPECT_TRUE(eventually([&] { return watcher.stats().lostRoots == 0 && watcher.stats().watchedFolders == 3; }));
    file("root/again/f");
    EXPECT_TRUE(recorder.waitForEvent({"root/again/f", kFile | kCreated}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostRoots,
    ::testing::Values(LostRootCase{"Deleted", [](auto& t) { std::filesystem::remove_all(t / "root"); }, kFolder | kRemoved},
                      LostRootCase{"MovedAway", [](auto& t) { rename(t, "root", "moved"); }, kFolder | kRenamed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The kernel's queue overflows.

std::size_t maxQueuedEvents() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    std::size_t value = 0;
    in >> value;
    return value;
}

TEST_F(TreeWatcherTest, AnOverflowRescansEveryRootOnceAndWatchesWhatWasMissed) {
    const std::size_t limit = maxQueuedEvents();
    if (limit == 0 || limit > 65'536) GTEST_SKIP() << "the kernel queue holds " << limit << " events: too many to fill cheaply";
    folder("one/flood");
    folder("one/before/inner");
    folder("one/gone");
    folder("two");
    auto& watcher = watch({"one", "two"});
    EXPECT_EQ(watcher.stats().watchedFolders, 6u);

    // The reader held, more changes than the queue holds (a creation and a close each); what
    // follows them is lost.
    HeldReader held(*hub);
    const int floodFd = ::open((*this / "one/flood").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(floodFd, 0);
    // With a limit of 16,384 this makes 8,256 files and so 16,512 events, 128 more than fit.
    for (std::size_t i = 0; i < limit / 2 + 64; ++i) {
        const int fd = ::openat(floodFd, std::to_string(i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::close(floodFd);
    // Three changes whose events are lost, each needing its own repair by the rescan: one folder
    // now has another name, one is gone, and two are new.
    rename(*this, "one/before", "one/after");
    std::filesystem::remove(*this / "one/gone");
    folder("two/late/deeper");
    held.release();

    ASSERT_TRUE(recorder.waitForEvent({"one", TreeFlag::kOverflowed}));
    ASSERT_TRUE(recorder.waitForEvent({"two", TreeFlag::kOverflowed}));
    // Reported only if the rescan found and armed both new folders; no event ever named them.
    file("two/late/deeper/f");
    ASSERT_TRUE(recorder.waitForEvent({"two/late/deeper/f", kFile | kCreated}));
    file("one/after/inner/g");
    ASSERT_TRUE(recorder.waitForEvent({"one/after/inner/g", kFile | kCreated})) << "the moved folder under its new path";
    const auto seen = recorder.seen();
    // Once per root, however many changes were lost; the overflow itself counts as one in the
    // stats, not one per root.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen{"one", TreeFlag::kOverflowed}), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen{"two", TreeFlag::kOverflowed}), 1);
    EXPECT_EQ(watcher.stats().overflows, 1u);
    // Six before the flood, less gone, plus late and deeper.
    EXPECT_EQ(watcher.stats().watchedFolders, 7u) << "one, flood, after, inner, two, late, deeper";
}

}  // namespace
}  // namespace quorin::inotify::testing
