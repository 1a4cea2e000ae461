/*
 * Walks real temporary trees and checks which nodes come out, in what order, with which attributes
 * and at what cost in system calls. WalkFixture supplies the factory, the rules and the log, and
 * collects the processed nodes by their path below the tree; rules and system calls are set before
 * the walk starts. Tests of order run an InlineOperationQueue by hand, while those with
 * platformQueue compare multisets, where a node processed twice counts twice. The walk asks a
 * status function as it goes: paused work is parked until resumeQueuedRequests is called, canceled
 * work is dropped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "FileServices/tests/FastWalkTestSupport.h"
#include "platform/fs/tests/CountingSystemCalls.h"

using namespace quorin;
using namespace walktest;

namespace {

using Paths = std::multiset<std::string>;

// The function refers to the caller's atomic, which must outlive the walk, and loads it afresh on
// each call, so a change in mid-walk is seen at the next question.
FileSystemEnumerationStatusFunction statusOf(const std::atomic<FileSystemEnumerationStatus>& status) {
    return [&status] { return status.load(); };
}

void makeTree(const TempTree& tree) {
    tree.file("a.txt", "hello");
    tree.file("sub/b.dat", "0123456789");
    tree.file("sub/deeper/c.dat", "c");
    tree.folder("empty");
}

// What makeTree gives: three files and three folders besides the root, seven nodes in all. The
// tests also use the size of this set as a number.
const Paths kTreePaths{".", "a.txt", "sub", "sub/b.dat", "sub/deeper", "sub/deeper/c.dat", "empty"};

}  // namespace

TEST(FastEnumerationTests, ProcessesEveryNodeOnceWithTheAttributesOfItsOneStatx) {
    // The same expectations hold with one operation at a time and with eight, so neither the
    // result nor the number of calls may depend on the width.
    for (std::size_t width : {1u, 8u}) {
        TempTree tree;
        makeTree(tree);
        WalkFixture fixture(tree);
        auto calls = std::make_shared<fs::testing::CountingSystemCalls>();
        fixture.systemCalls = calls;
        fixture.walkToEnd({fixture.specification()}, platformQueue(width));

        EXPECT_EQ(fixture.processed.paths(), kTreePaths) << "width " << width;
        // One statx per entry and one for the root: no one stated anything again.
        EXPECT_EQ(calls->statxCalls.load(), static_cast<long>(kTreePaths.size())) << "width " << width;
        // Those listed at once, and those kept to open subfolders from.
        EXPECT_LE(calls->maxOpenFolders(), static_cast<long>(width + fs::KeptFolders::kDefaultCapacity));

        const auto file = fixture.processed.node("sub/b.dat");
        ASSERT_TRUE(file);
        struct stat info {};
        // The test's own lstat gives the values to compare with, read from the file itself after
        // the walk is done.
        ASSERT_EQ(::lstat((tree / "sub/b.dat").c_str(), &info), 0);
        const auto identity = walkedIdentity(file->attributes(), file->location());
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->device, info.st_dev);
        EXPECT_EQ(identity->inode, info.st_ino);
        // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. The LL
        // suffix keeps the product in 64 bits.
        EXPECT_EQ(identity->statusChangeTimeNs, info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec);
        EXPECT_EQ(identity->scanRoot, tree.root()) << "reopened beneath the scan location";
        EXPECT_EQ(file->attributes().exactSize(), 10);
        // The parent must be the very node that was processed for "sub", not another one with the
        // same path.
        EXPECT_EQ(file->parentNode(), fixture.processed.node("sub"));
        // Each folder counts the children that became nodes.
        EXPECT_EQ(std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.processed.node("sub"))->numberOfNodes(), 2);
        EXPECT_EQ(std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.processed.node("."))->numberOfNodes(), 3);
        EXPECT_EQ(fixture.log.text().find("-31011"), std::string::npos) << fixture.log.text();
    }
}

TEST(FastEnumerationTests, AFolderIsProcessedAfterItsChildFoldersWereQueuedAndBeforeItsFiles) {
    TempTree tree;
    makeTree(tree);
    WalkFixture fixture(tree);
    auto queue = std::make_shared<InlineOperationQueue>();
    auto walk = fixture.walk(queue);
    // enumerate() just queues the root: one operation waits afterwards, and nothing is processed
    // until the test runs it.
    walk->enumerate({fixture.specification()}, true, [] { return FileSystemEnumerationStatus::allowed; });
    ASSERT_EQ(queue->size(), 1u);
    ASSERT_TRUE(queue->runNext());
    // The root, then its file in the same operation; its two folders wait in the queue.
    EXPECT_EQ(fixture.processed.order(), (std::vector<std::string>{".", "a.txt"}));
    EXPECT_EQ(queue->size(), 2u);
    queue->waitUntilAllOperationsAreFinished();
    const auto order = fixture.processed.order();
    // Gives the place of a path in the processing order. The comparisons below ask that a folder
    // comes before its own file and leave the order among different folders open.
    auto position = [&](const std::string& path) { return std::find(order.begin(), order.end(), path) - order.begin(); };
    EXPECT_LT(position("sub"), position("sub/b.dat"));
    EXPECT_LT(position("sub/deeper"), position("sub/deeper/c.dat"));
}

TEST(FastEnumerationTests, LinksAreNodesOfTheirOwnAndOtherKindsGiveNoNode) {
    TempTree tree;
    tree.file("real/inside.txt");
    tree.link("to-real", tree / "real");
    // A link to the root would make the walk go round in a circle if it were followed, and the
    // next two point at each other and lead to no file at all.
    tree.link("to-root", tree.root());
    tree.link("loop-a", tree / "loop-b");
    tree.link("loop-b", tree / "loop-a");
    tree.fifo("pipe");
    WalkFixture fixture(tree);
    auto calls = std::make_shared<fs::testing::CountingSystemCalls>();
    fixture.systemCalls = calls;
    fixture.walkToEnd({fixture.specification()}, platformQueue(4));

    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "real", "real/inside.txt", "to-real", "to-root", "loop-a", "loop-b"}));
    for (const char* link : {"to-real", "to-root", "loop-a", "loop-b"}) {
        const auto node = fixture.processed.node(link);
        ASSERT_TRUE(node) << link;
        EXPECT_EQ(node->attributes().vnodeType(), VNodeType::symbolicLink) << link;
        // Even "to-real", which leads to a folder, must not become a directory node, or its
        // target's contents would count twice.
        EXPECT_FALSE(std::dynamic_pointer_cast<MatchingDirectoryNode>(node)) << link;
    }
    // Only the root and the folders were ever opened: never the FIFO, never a link.
    for (const auto& name : calls->openedNames()) {
        // The root may appear by its full path, but "real" appears by its bare name, as it is
        // opened relative to its parent folder.
        EXPECT_TRUE(name == tree.root().native() || name == "." || name == "real") << name;
    }
}

TEST(FastEnumerationTests, NamesThatAreNotUtf8SurviveTheWalk) {
    TempTree tree;
    // The bytes FF and FE occur in no valid UTF-8 text. The space after them also ends the escape,
    // which would otherwise swallow any hex digit that followed.
    const std::string name = "\xFF\xFE name";
    tree.file(name + "/" + name, "12345");
    WalkFixture fixture(tree);
    fixture.walkToEnd({fixture.specification()}, platformQueue(2));

    const auto node = fixture.processed.node(name + "/" + name);
    ASSERT_TRUE(node);
    // The name is compared byte for byte in the location and again in the URL, so a replacement
    // character put in anywhere on the way would be noticed.
    EXPECT_EQ(node->location().relativeName(), name);
    EXPECT_EQ(node->url()->path(), tree / name / name);
    EXPECT_EQ(node->attributes().exactSize(), 5);
}

TEST(FastEnumerationTests, EveryNodesURLIsThePathTheWalkReachedItByWithItsFolderMark) {
    // Entries' URLs are put together from their folders' when read: they must be the root's path as
    // the walk opened it and the names below it, whatever form the root was given in.
    TempTree tree;
    const std::string odd = "\xFF\xFE odd";
    tree.file("a.txt", "a");
    tree.file("sub/" + odd + "/deeper/c.dat", "c");
    tree.folder("empty");
    // Named as the home folder is ("/home/u"): its location is worked out from its whole path.
    tree.file("u/x.dat", "x");
    // The second root goes into "empty" and back out, so it names the same folder by another text.
    // Both cases expect the same URLs, which means the walk must work with the normal form.
    const struct {
        const char* what;
        std::string root;
    } cases[] = {
        {"the root as it is", tree.root().native()},
        {"a root that is not normal", tree.root().native() + "/./empty/../"},
    };
    const Paths expectedPaths{".", "a.txt", "sub", "sub/" + odd, "sub/" + odd + "/deeper", "sub/" + odd + "/deeper/c.dat", "empty",
                              "u", "u/x.dat"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkFixture fixture(tree);
        EnumerationSpecification specification = fixture.specification();
        specification.url = FileUrl(c.root, true);
        fixture.walkToEnd({specification}, platformQueue(4));
        // Ends the test when a path is missing, as the loop below looks up a node for each
        // expected one.
        ASSERT_EQ(fixture.processed.paths(), expectedPaths);
        for (const auto& relative : expectedPaths) {
            SCOPED_TRACE(relative);
            const auto node = fixture.processed.node(relative);
            ASSERT_TRUE(node);
            const auto url = node->url();
            ASSERT_TRUE(url);
            // The root is treated apart because joining the tree with "." would give a path ending
            // in "/.", which is not the URL expected of it.
            EXPECT_EQ(url->native(), relative == "." ? tree.root().native() : (tree / relative).native());
            // The folder mark must agree with the kind of node: set on directory nodes and absent
            // on files.
            EXPECT_EQ(url->hasDirectoryPath(), static_cast<bool>(std::dynamic_pointer_cast<MatchingDirectoryNode>(node)));
            const auto secureAccess = url->secureAccessURL();
            ASSERT_TRUE(secureAccess);
            // Access goes by the scan root, so each entry, however deep, gives the root's path
            // here, in normal form even when the root was given otherwise.
            EXPECT_EQ(secureAccess->native(), tree.root().native());
        }
    }
}

TEST(FastEnumerationTests, AnEntryThatVanishedBeforeItsStatxIsLeftOutWithoutComplaint) {
    TempTree tree;
    tree.file("stays");
    tree.file("goes");
    WalkFixture fixture(tree);
    auto calls = std::make_shared<fs::testing::CountingSystemCalls>();
    // The hook runs after the folder was listed and just before the entry is looked at, which
    // makes a rare race happen each time: the name is known but the file is gone.
    calls->beforeStatx = [&](const std::string& entry) {
        if (entry == "goes") std::filesystem::remove(tree / "goes");
    };
    fixture.systemCalls = calls;
    fixture.walkToEnd({fixture.specification()}, std::make_shared<InlineOperationQueue>());

    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "stays"}));
    EXPECT_EQ(fixture.log.text().find("-31011"), std::string::npos) << fixture.log.text();
}

TEST(FastEnumerationTests, RootsAndAliasesOfAFolderAlreadyReachedGiveNothing) {
    TempTree tree;
    makeTree(tree);
    WalkFixture fixture(tree);
    // The root again, a folder inside it, and a file inside it.
    fixture.walkToEnd({fixture.specification(), fixture.specification("sub"), fixture.specification(".")},
                      platformQueue(3));
    // Compared as multisets: walking "sub" a second time would add four nodes to the seven and
    // fail.
    EXPECT_EQ(fixture.processed.paths(), kTreePaths);
}

TEST(FastEnumerationTests, WithoutRecursionOnlyTheRootAndItsFilesAreProcessed) {
    TempTree tree;
    makeTree(tree);
    WalkFixture fixture(tree);
    // The last argument turns recursion off. "sub" and "empty" are then not merely left closed but
    // missing from the processed nodes.
    fixture.walkToEnd({fixture.specification()}, platformQueue(2), false);
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "a.txt"}));
}

TEST(FastEnumerationTests, TheFilterDecidesFromTheWalksStatAndTypeIdentifier) {
    TempTree tree;
    tree.file("small.dat", "1");
    tree.file("folder/large.dat", std::string(100, 'x'));
    WalkFixture fixture(tree);
    // The limit of 50 drops the file of 1 byte and keeps the one of 100. The folders come through
    // whatever their size, since files that pass may lie below them.
    fixture.walkToEnd({fixture.specification(".", EnumerationFilter::minimumSize(50))}, platformQueue(2));
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "folder", "folder/large.dat"}));
}

TEST(FastEnumerationTests, ChildrenThatMayNotBeMatchedAreRecordedWithTheirSizeAndNoHash) {
    TempTree tree;
    tree.file("visible.dat", "1234");
    tree.file("keep.dat", std::string(5000, 'h'));
    WalkFixture fixture(tree);
    // The pattern matches "keep.dat" but not "visible.dat", so one child of the root may be
    // matched and the other may not.
    fixture.rules->setNodeNameRegExpByMembershipMode({{"Untouchable", {"^keep"}}});
    fixture.walkToEnd({fixture.specification()}, std::make_shared<InlineOperationQueue>());

    const auto root = std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.processed.node("."));
    const auto hidden = fixture.processed.node("keep.dat");
    ASSERT_TRUE(root && hidden);
    ASSERT_FALSE(hidden->isMatchingAllowed());
    ASSERT_TRUE(fixture.processed.node("visible.dat")->isMatchingAllowed());
    const auto accumulator = root->childHashesAccumulator();
    // Just the hidden file's disk size is in the accumulator, which shows that visible.dat has
    // added nothing to it. The amount is the space on disk, not the 5000 bytes of content.
    EXPECT_EQ(accumulator.size(), hidden->attributes().diskSize());
    // Without this the check above would also pass if both sizes were 0.
    EXPECT_GT(accumulator.size(), 0);
}

TEST(FastEnumerationTests, PausedWorkIsParkedAndResumedOnceInParkingOrder) {
    TempTree tree;
    for (int i = 0; i < 6; ++i) tree.file("f" + std::to_string(i) + "/x");

    // The order an uninterrupted walk on the same tree takes.
    WalkFixture reference(tree);
    // The order in which a folder lists its entries is up to the file system, so the expected
    // order is taken from a second walk on the same tree instead of being written out.
    reference.walkToEnd({reference.specification()}, std::make_shared<InlineOperationQueue>());

    WalkFixture fixture(tree);
    std::atomic<FileSystemEnumerationStatus> status{FileSystemEnumerationStatus::allowed};
    auto queue = std::make_shared<InlineOperationQueue>();
    auto walk = fixture.walk(queue);
    walk->enumerate({fixture.specification()}, true, statusOf(status));
    ASSERT_TRUE(queue->runNext());  // the root: lists and queues its six folders
    status = FileSystemEnumerationStatus::paused;
    // The queue still runs dry while paused: each of the six operations starts, finds the status
    // paused and parks its folder instead of listing it.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(fixture.processed.order(), std::vector<std::string>{"."});
    EXPECT_EQ(walk->queuedRequestCount(), 6u);

    status = FileSystemEnumerationStatus::allowed;
    walk->resumeQueuedRequests();
    // Resuming empties the parking place at once, before the queue has run any of the work, so a
    // second resume cannot queue the same folders again.
    EXPECT_EQ(walk->queuedRequestCount(), 0u);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(fixture.processed.order(), reference.processed.order());
    walk->resumeQueuedRequests();  // nothing parked: nothing again
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(fixture.processed.order(), reference.processed.order());
}

TEST(FastEnumerationTests, PausingAWideWalkLosesAndRepeatsNothing) {
    TempTree tree;
    for (int i = 0; i < 20; ++i) {
        // Makes 1 root, 20 folders, 100 folders below them and 100 files: 221 nodes.
        for (int j = 0; j < 5; ++j) tree.file("d" + std::to_string(i) + "/e" + std::to_string(j) + "/f");
    }
    WalkFixture fixture(tree);
    std::atomic<FileSystemEnumerationStatus> status{FileSystemEnumerationStatus::allowed};
    // Atomic because the callback may run in several operations at once; exactly one of them sees
    // the count reach 30.
    std::atomic<int> processed{0};
    auto queue = platformQueue(8);
    auto walk = FileSystemFastEnumeration::create(
        fixture.factory, true, queue,
        [&](const MatchingNodePtr& node, const EnumerationFilterPredicate&) {
            fixture.processed.add(node);
            if (++processed == 30) status = FileSystemEnumerationStatus::paused;
        },
        fixture.options());
    walk->enumerate({fixture.specification()}, true, statusOf(status));
    // Returns although the walk is unfinished, since paused work leaves the queue for the parking
    // place.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_GT(walk->queuedRequestCount(), 0u);
    // The number is not exactly 30, as operations already under way may still process a node, but
    // it must stay below the full 221.
    EXPECT_LT(processed.load(), 1 + 20 + 100 + 100);

    status = FileSystemEnumerationStatus::allowed;
    walk->resumeQueuedRequests();
    queue->waitUntilAllOperationsAreFinished();
    const auto paths = fixture.processed.paths();
    EXPECT_EQ(paths.size(), 1u + 20 + 100 + 100);
    // The count of 221 shows that nothing was lost, and the equally large set of distinct paths
    // shows that no node was processed twice to make up for a missing one.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
}

TEST(FastEnumerationTests, EveryFileAsksTheStatusSoAPauseOrCancelStopsInsideAFolder) {
    for (const auto stop : {FileSystemEnumerationStatus::paused, FileSystemEnumerationStatus::canceled}) {
        TempTree tree;
        makeTree(tree);
        tree.file("b.txt");
        WalkFixture fixture(tree);
        std::atomic<FileSystemEnumerationStatus> status{FileSystemEnumerationStatus::allowed};
        auto queue = std::make_shared<InlineOperationQueue>();
        // Stops as soon as the root was processed, before its files.
        auto walk = FileSystemFastEnumeration::create(
            fixture.factory, true, queue,
            [&](const MatchingNodePtr& node, const EnumerationFilterPredicate&) {
                fixture.processed.add(node);
                // The status changes between the root and its files, inside one operation. After
                // the resume the root is not processed again, so the walk is not stopped a second
                // time.
                if (node->location().path() == tree.root().native()) status = stop;
            },
            fixture.options());
        walk->enumerate({fixture.specification()}, true, statusOf(status));
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(fixture.processed.order(), std::vector<std::string>{"."});
        const bool paused = stop == FileSystemEnumerationStatus::paused;
        // Paused: the root's two files and two folders are parked; canceled: nothing is kept.
        EXPECT_EQ(walk->queuedRequestCount(), paused ? 4u : 0u);

        status = FileSystemEnumerationStatus::allowed;
        // After a cancel this has nothing to bring back: allowing the walk again does not revive
        // it, and the root stays the one processed node.
        walk->resumeQueuedRequests();
        queue->waitUntilAllOperationsAreFinished();
        Paths expected{"."};
        if (paused) {
            expected = kTreePaths;
            expected.insert("b.txt");
        }
        EXPECT_EQ(fixture.processed.paths(), expected);
    }
}

TEST(FastEnumerationTests, FoldersHoldingABundleAreOpenedOnlyWhenBundlesMayBe) {
    TempTree tree;
    tree.file("Plugin.pages/Contents/inside");
    for (bool allowed : {true, false}) {
        WalkFixture fixture(tree);
        auto queue = std::make_shared<InlineOperationQueue>();
        // The test keeps no pointer to the walk, so the work waiting in the queue must not depend
        // on one being held here.
        fixture.walk(queue, allowed)->enumerate({fixture.specification()}, true, [] { return FileSystemEnumerationStatus::allowed; });
        queue->waitUntilAllOperationsAreFinished();
        const auto bundle = fixture.processed.node("Plugin.pages");
        ASSERT_TRUE(bundle);
        ASSERT_TRUE(bundle->attributes().hasBundle());
        // The bundle itself is a node in both runs; whether its contents follow depends on the
        // flag given to the walk.
        EXPECT_EQ(fixture.processed.node("Plugin.pages/Contents") != nullptr, allowed);
    }
}

TEST(FastEnumerationTests, AFolderWithAMediaFolderAndALibraryFileBecomesAMusicLibrary) {
    // ByName holds both a media folder and a library file, MediaOnly and FileOnly hold one half
    // each, and Configured has a library file beside a media folder with an unusual name.
    TempTree tree;
    tree.file("ByName/Media/song.mp3");
    tree.file("ByName/iTunes Library.itl");
    tree.file("MediaOnly/Media/song.mp3");
    tree.file("FileOnly/iTunes Library.itl");
    tree.file("Configured/Songs Here/song.mp3");
    tree.file("Configured/Music Library.musiclibrary");
    struct Case {
        const char* name;
        std::optional<std::string> mediaFolder;  // below the tree
        bool detects;
        std::set<std::string> libraries;
    } cases[] = {
        {"by name", std::nullopt, true, {"ByName"}},
        {"by name, detection off", std::nullopt, false, {}},
        // A known media folder decides by identity: a folder merely named "Media" is no longer one.
        {"configured", "Configured/Songs Here", true, {"Configured"}},
    };
    for (const auto& c : cases) {
        WalkFixture fixture(tree);
        fixture.rules->setShouldDetectMediaLibraries(c.detects);
        // Set before the walk starts and left alone in the other cases, where the folder's name
        // has to decide.
        if (c.mediaFolder) fixture.mediaFolderTest = std::make_shared<const MediaFolderTest>(tree / *c.mediaFolder);
        fixture.walkToEnd({fixture.specification()}, platformQueue(4));

        std::set<std::string> libraries;
        for (const auto& path : fixture.processed.paths()) {
            if (fixture.processed.node(path)->type() == NodeType::iTunesLibrary) libraries.insert(path);
        }
        EXPECT_EQ(libraries, c.libraries) << c.name;
        for (const auto& library : c.libraries) {
            // None of a library's children is processed.
            for (const auto& path : fixture.processed.paths()) EXPECT_NE(path.rfind(library + "/", 0), 0u) << c.name << ": " << path;
        }
        // A folder with just one of the two signs is walked like any other, whether detection is
        // on or off, so its files must appear in each case.
        EXPECT_EQ(fixture.processed.node("MediaOnly/Media/song.mp3") != nullptr, true) << c.name;
        EXPECT_EQ(fixture.processed.node("FileOnly/iTunes Library.itl") != nullptr, true) << c.name;
    }
}

TEST(FastEnumerationTests, MediaLibraryPackagesAreReportedAndNotOpened) {
    TempTree tree;
    tree.file("Pictures.photoslibrary/database/photos.db");
    WalkFixture fixture(tree);
    fixture.rules->setShouldDetectMediaLibraries(true);
    fixture.walkToEnd({fixture.specification()}, platformQueue(2));

    // The database file inside the package gives no node, and neither does the folder around it:
    // the walk stops at the package.
    EXPECT_EQ(fixture.processed.paths(), (Paths{".", "Pictures.photoslibrary"}));
    const auto library = std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.processed.node("Pictures.photoslibrary"));
    ASSERT_TRUE(library);
    EXPECT_EQ(library->type(), NodeType::photosLibrary);
    (void)fixture.factory->internalQueue()->sync([] {});  // the registration runs there
    // This has to come after the empty sync above, which returns once the registration queued
    // before it has run; asked earlier, the factory might not know the library yet.
    EXPECT_TRUE(fixture.factory->storableMediaLibraryNode(*library));
}

TEST(FastEnumerationTests, AnUnopenableRootIsLoggedAndWalksNothing) {
    TempTree tree;
    WalkFixture fixture(tree);
    fixture.walkToEnd({fixture.specification("missing")}, std::make_shared<InlineOperationQueue>());
    // The root gives no node of its own when it cannot be opened, so a caller learns of the
    // failure from the log and not from the nodes.
    EXPECT_TRUE(fixture.processed.paths().empty());
    const auto log = fixture.log.text();
    EXPECT_NE(log.find("(-31011)"), std::string::npos) << log;
    // The entry must name the path, so that with several roots one can tell which of them failed.
    EXPECT_NE(log.find("missing"), std::string::npos) << log;
}
