/*
 * Drives FileSystemEnumeration, which hands out one node per nextNode call, over small trees made
 * on disk. A folder is listed as it is handed out, so its children's nodes are built before their
 * own turn comes. Several tests pass a node-building callback that calls the real factory and then
 * records or changes the node before the walk receives it. Names come in the lister's order, so
 * tests that are not about order sort the paths before comparing.
 */
#include "FileServices/Sources/Walk/FileSystemEnumeration.h"

#include <gtest/gtest.h>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileServices/tests/FastWalkTestSupport.h"
#include "FileServices/tests/PlainWalkTestSupport.h"

using namespace quorin;
using namespace walktest;

TEST(FileSystemEnumerationTests, NodesComeBreadthFirstInTheListersOrder) {
    TempTree tree;
    tree.file("B/g");
    tree.file("B/h");
    tree.file("f");
    tree.file("C/D/i");
    WalkFixture fixture(tree);

    // The expected order: each level as the lister gives it, a folder's children after all of
    // the folder's level.
    std::vector<std::string> expected{"."};
    // Taking folders from the front and adding them at the back makes this breadth first. If the
    // lister gives B, C, f for the root, the result is ".", B, C, f, B/g, B/h, C/D, C/D/i.
    std::deque<std::string> folders{"."};
    while (!folders.empty()) {
        const auto folder = folders.front();
        folders.pop_front();
        for (const auto& name : plainwalktest::listedNames(tree, folder)) {
            // Children of the root get no "./" prefix, to match the tree-relative paths of the
            // walk.
            const auto relative = folder == "." ? name : folder + "/" + name;
            expected.push_back(relative);
            // This check follows links, which is harmless here because the tree has none.
            if (std::filesystem::is_directory(tree / relative)) folders.push_back(relative);
        }
    }

    FileSystemEnumeration walk(FileUrl(tree.root(), true), fixture.scanLocation, fixture.factory, nullptr, nullptr,
                               {nullptr, &fixture.log.logger()});
    EXPECT_EQ(plainwalktest::walkAll(walk, tree), expected);
    // -31011 is the code of enumerationFailedOnURL, so finding it would mean the walk logged a
    // listing error. The whole log is printed on failure.
    EXPECT_EQ(fixture.log.text().find("-31011"), std::string::npos) << fixture.log.text();
}

TEST(FileSystemEnumerationTests, ARootFileIsTheOnlyNode) {
    TempTree tree;
    tree.file("only");
    WalkFixture fixture(tree);
    // The walk starts at a file, so the root node is handed out and there is nothing to list below
    // it.
    FileSystemEnumeration walk(FileUrl(tree / "only"), fixture.scanLocation, fixture.factory, nullptr, nullptr);
    EXPECT_EQ(plainwalktest::walkAll(walk, tree), std::vector<std::string>{"only"});
}

TEST(FileSystemEnumerationTests, NoLinkIsFollowedAndNoSpecialFileBecomesANode) {
    TempTree tree;
    tree.file("outside/secret");
    tree.file("inside/file");
    // The target lies beside the walk's root, so "secret" could be reached just through this link.
    // The link itself is still expected as a node, while the pipe is not.
    tree.link("inside/link", tree / "outside");
    tree.fifo("inside/pipe");
    WalkFixture fixture(tree);
    FileSystemEnumeration walk(FileUrl(tree / "inside", true), fixture.scanLocation, fixture.factory, nullptr, nullptr);
    auto nodes = plainwalktest::walkAll(walk, tree);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::string>{"inside", "inside/file", "inside/link"}));
}

TEST(FileSystemEnumerationTests, AFolderThatMayNotBeEnteredIsHandedOutWithoutItsContents) {
    TempTree tree;
    tree.file("closed/inner");
    tree.file("open/inner");
    WalkFixture fixture(tree);
    FileSystemEnumeration walk(FileUrl(tree.root(), true), fixture.scanLocation, fixture.factory, nullptr,
                               [](MatchingNodesFactory& factory, const MatchingDirectoryNodePtr& parent, NodeLocationPtr location,
                                  NodeAttributesPtr attributes) {
                                   auto node = factory.buildNode(parent, location, attributes);
                                   // The flag is set before the walk gets the node, and so before
                                   // the folder's turn to be listed. "closed" therefore still
                                   // appears in the result, but "closed/inner" does not.
                                   if (location->url()->path().filename() == "closed") node->setIsEnumerationAllowed(false);
                                   return node;
                               });
    auto nodes = plainwalktest::walkAll(walk, tree);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::string>{".", "closed", "open", "open/inner"}));
}

TEST(FileSystemEnumerationTests, ALibraryFolderIsReportedWhenHandedOutNotWhenBuilt) {
    TempTree tree;
    tree.file("Library/Media/song.mp3");
    WalkFixture fixture(tree);
    MatchingDirectoryNodePtr library;
    FileSystemEnumeration walk(FileUrl(tree.root(), true), fixture.scanLocation, fixture.factory, nullptr,
                               [&](MatchingNodesFactory& factory, const MatchingDirectoryNodePtr& parent, NodeLocationPtr location,
                                   NodeAttributesPtr attributes) {
                                   auto node = factory.buildNode(parent, location, attributes);
                                   if (location->url()->path().filename() == "Library") {
                                       // The cast is unchecked and relies on the factory building
                                       // a directory node for a folder.
                                       library = std::static_pointer_cast<MatchingDirectoryNode>(node);
                                       library->setMediaLibraryInfo(std::make_shared<ITunesLibraryInfo>(false, std::nullopt, true));
                                   }
                                   return node;
                               });
    ASSERT_NE(walk.nextNode(), nullptr);  // the root, whose listing built the library's node
    // Stops the test here if the callback did not run for the folder, because the pointer is
    // dereferenced below.
    ASSERT_NE(library, nullptr);
    // At this point the node is built and carries its library info but has not been handed out, so
    // the factory must not know it yet.
    EXPECT_EQ(fixture.factory->storableMediaLibraryNode(*library), nullptr);
    // "Library" is the root's one child, so the second call returns this very node, and handing it
    // out is what makes the next lookup succeed.
    EXPECT_EQ(walk.nextNode(), library);
    EXPECT_NE(fixture.factory->storableMediaLibraryNode(*library), nullptr);
}

TEST(FileSystemEnumerationTests, StoppingEarlyListsNoMoreThanTheFoldersHandedOutAndOne) {
    TempTree tree;
    tree.file("a/x/deep");
    tree.file("b/y/deep");
    WalkFixture fixture(tree);
    std::vector<std::string> built;
    FileSystemEnumeration walk(FileUrl(tree.root(), true), fixture.scanLocation, fixture.factory, nullptr,
                               [&](MatchingNodesFactory& factory, const MatchingDirectoryNodePtr& parent, NodeLocationPtr location,
                                   NodeAttributesPtr attributes) {
                                   // Paths are recorded when a node is built, not when it is
                                   // handed out, so this list reveals which folders have been
                                   // listed so far.
                                   built.push_back(tree.relative(location->url()->path()));
                                   return factory.buildNode(parent, location, attributes);
                               });
    walk.nextNode();  // the root, listed just before
    const auto first = walk.nextNode();  // the first child folder, listed just before
    // Whether "a" or "b" comes first is up to the lister, so the name is read from the node.
    const auto firstName = tree.relative(first->location().url()->path());
    const auto other = firstName == "a" ? "b" : "a";
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, (std::vector<std::string>{".", "a", "b", firstName + (firstName == "a" ? "/x" : "/y")}))
        << "nothing below " << other << " is built yet";
}
