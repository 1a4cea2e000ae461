#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;

namespace {

// The scan path is taken from the location itself, so the two cannot disagree. Everything not set
// here keeps the fixture's defaults, which later size checks rely on.
QNBaseNode::Parts partsIn(const ScanLocationPtr& location, std::vector<std::string> relative, NodeType type = NodeType::audio) {
    NodeFixture fixture;
    fixture.scanLocation = location;
    fixture.scanPath = location->abbreviatedPath();
    fixture.relative = std::move(relative);
    fixture.type = type;
    return nodeParts(fixture);
}

// Each call makes a new object at the same relative path. Two libraries from one location are
// therefore equal in content but differ as pointers, a difference some tests depend on.
QNDirectoryNodePtr musicLibrary(const ScanLocationPtr& location, NodeType type = NodeType::iTunesLibrary) {
    return std::make_shared<const QNDirectoryNode>(partsIn(location, {"Music.musiclibrary"}, type),
                                                   std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true));
}

std::shared_ptr<QNBaseNode> track(const QNDirectoryNodePtr& library, const ScanLocationPtr& location, const std::string& name) {
    return std::make_shared<QNITunesLibraryItemNode>(nullptr, nullptr, library, partsIn(location, {"Music.musiclibrary", name}));
}

// The node coder is registered for the whole process, not per context, so it is set before and
// again after each test. Without the second call a counting coder from countDecodes would stay in
// place for whatever runs next.
class ResultsStoreNodeTests : public ::testing::Test {
protected:
    void SetUp() override { registerResultsStoreNodeCoder(); }
    void TearDown() override { registerResultsStoreNodeCoder(); }

    // Registers the results store's coder counting its decodes in the answer.
    static std::shared_ptr<int> countDecodes() {
        auto coder = resultsStoreNodeCoder();
        auto decodes = std::make_shared<int>(0);
        // The capture copies the original decode before the assignment replaces it, so the wrapper
        // calls the real one and not itself. The counter is shared by pointer, which keeps it
        // alive as long as the registered coder holds it.
        coder.decode = [decode = coder.decode, decodes](const QNDuplicate& duplicate) {
            ++*decodes;
            return decode(duplicate);
        };
        setDuplicateNodeCoder(coder);
        return decodes;
    }

    // Encodes the node while it is being set, so the context's scan locations and libraries have
    // to be in place before this is called. The identifier is what copiesIn sorts by later.
    std::shared_ptr<QNDuplicate> addCopy(ManagedObjectContext& context, const std::shared_ptr<QNEquivalence>& group,
                                         std::int64_t identifier, const std::shared_ptr<QNBaseNode>& node) {
        auto duplicate = context.insertNewObject<QNDuplicate>();
        duplicate->setIdentifier(identifier);
        duplicate->setEquivalence(group);
        auto written = duplicate->setNode(node);
        // The function returns a value, so a fatal assertion cannot be used here. The streamed
        // error is evaluated only when the check fails, so error() is not asked of a success.
        EXPECT_TRUE(written.ok()) << describe(written.error());
        return duplicate;
    }
    std::vector<std::shared_ptr<QNDuplicate>> copiesIn(ManagedObjectContext& context) {
        FetchRequest request;
        // Sorting by identifier gives the tests a fixed order: the copy with identifier 1 is
        // copies[0], the one with 2 is copies[1].
        request.sortDescriptors = {SortDescriptor{QNDuplicate::kIdentifierKey, true}};
        auto copies = context.fetch<QNDuplicate>(request);
        EXPECT_TRUE(copies.ok());
        // A failed fetch gives an empty list instead of reading a missing value; the size
        // assertion in the calling test then stops it.
        return copies.ok() ? *copies : std::vector<std::shared_ptr<QNDuplicate>>();
    }

    StoreFile file_;
    StoreFile::Opened store_ = file_.open();
    const ScanLocationPtr a_ = location("/Volumes/A");
    const ScanLocationPtr b_ = location("/Volumes/B");
};

}  // namespace

TEST_F(ResultsStoreNodeTests, NodesOfAContextShareItsScanLocationAndLibraryNode) {
    ResultsStoreContext writer(*store_.context);
    writer.setScanLocations({a_, b_});
    const auto library = musicLibrary(b_);
    writer.rawDataStorage()->setMediaLibraryNodes({library});
    auto group = store_.context->insertNewObject<QNEquivalence>();
    addCopy(*store_.context, group, 1, track(library, b_, "one.mp3"));
    // This location equals b_ but is another object, so the match with the context's list must go
    // by value and not by pointer.
    addCopy(*store_.context, group, 2, track(library, location("/Volumes/B"), "two.mp3"));
    ASSERT_TRUE(store_.context->save().ok());

    auto reopened = file_.open();
    ResultsStoreContext reader(*reopened.context);
    const auto laterB = location("/Volumes/B");
    // New location objects are set on purpose: the assertions below compare pointers, so they pass
    // only if decoding hands out the reader's own objects and not equal ones built from the stored
    // bytes.
    reader.setScanLocations({location("/Volumes/A"), laterB});
    const auto copies = copiesIn(*reopened.context);
    ASSERT_EQ(copies.size(), 2u);
    const auto storedLibrary = reader.rawDataStorage()->mediaLibraryNodes();
    ASSERT_EQ(storedLibrary.size(), 1u);
    for (const auto& copy : copies) {
        auto node = std::dynamic_pointer_cast<QNITunesLibraryItemNode>(copy->node());
        ASSERT_NE(node, nullptr) << copy->identifier();
        EXPECT_EQ(node->scanLocation(), laterB);
        // Both tracks must point to the one library node that the storage holds, so a library is
        // not duplicated for each of its tracks.
        EXPECT_EQ(node->mediaLibraryNode(), storedLibrary[0]);
        EXPECT_EQ(scanLocationOf(*copy), laterB);
    }
    EXPECT_EQ(urlOf(*copies[1])->path(), "/Volumes/B/Music.musiclibrary/two.mp3");
}

TEST_F(ResultsStoreNodeTests, AChangedListGivesNoNodeRatherThanAWrongOne) {
    ResultsStoreContext writer(*store_.context);
    writer.setScanLocations({a_, b_});
    auto group = store_.context->insertNewObject<QNEquivalence>();
    addCopy(*store_.context, group, 1, std::make_shared<QNFileNode>(partsIn(b_, {"x.mp3"})));
    ASSERT_TRUE(store_.context->save().ok());

    auto reopened = file_.open();
    ResultsStoreContext reader(*reopened.context);
    // The stored node lies under B, second in the writer's list, while the second entry here is A.
    // Resolving by place alone would turn x.mp3 into a file under /Volumes/A, so the coder must
    // give no node.
    reader.setScanLocations({location("/Volumes/B"), location("/Volumes/A")});
    const auto copies = copiesIn(*reopened.context);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->node(), nullptr);
    EXPECT_EQ(scanLocationOf(*copies[0]), nullptr);
    // A copy without a node is a normal state for the helpers: the location reads as null and the
    // size as 0.
    EXPECT_EQ(sizeOf(*copies[0]), 0);
}

TEST_F(ResultsStoreNodeTests, OnlyTheListedLibraryObjectOfALibraryTypeIsReplaced) {
    ResultsStoreContext writer(*store_.context);
    writer.setScanLocations({a_});
    const auto listed = musicLibrary(a_);
    const auto folderOfOtherType = musicLibrary(a_, NodeType::other);
    writer.rawDataStorage()->setMediaLibraryNodes({listed, folderOfOtherType});
    auto group = store_.context->insertNewObject<QNEquivalence>();
    addCopy(*store_.context, group, 1, track(listed, a_, "listed.mp3"));
    // Equal in content to the listed library but a different object, so it is written in full with
    // the track.
    addCopy(*store_.context, group, 2, track(musicLibrary(a_), a_, "equal-copy.mp3"));
    addCopy(*store_.context, group, 3, track(folderOfOtherType, a_, "other-type.mp3"));
    ASSERT_TRUE(store_.context->save().ok());

    // A context whose store has no library records resolves no library stand-in: only the nodes
    // that carry their library in full decode there.
    writer.rawDataStorage()->setMediaLibraryNodes({});
    auto reader = StoreFile::newContext(store_.coordinator);
    // The temporary is enough because the list stays with the context. Setting it keeps the scan
    // location resolvable, so a missing node below can only be due to the library.
    ResultsStoreContext(*reader).setScanLocations({a_});
    const auto copies = copiesIn(*reader);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->node(), nullptr);
    EXPECT_NE(copies[1]->node(), nullptr);
    EXPECT_NE(copies[2]->node(), nullptr);
}

TEST_F(ResultsStoreNodeTests, FolderCopiesAndTheGroupType) {
    ResultsStoreContext(*store_.context).setScanLocations({a_});
    auto empty = store_.context->insertNewObject<QNEquivalence>();
    // A group without copies has no type at all, as opposed to the type "other".
    EXPECT_EQ(typeOf(*empty), std::nullopt);

    auto group = store_.context->insertNewObject<QNEquivalence>();
    auto folderParts = partsIn(a_, {"Folder"}, NodeType::other);
    auto bundleParts = partsIn(a_, {"App.app"}, NodeType::macApplication);
    // The bundle needs attributes of its own, because it must be a directory on disk and also be
    // marked as a bundle. The dates are carried over from the folder's parts.
    NodeAttributes::Fields bundleFields;
    bundleFields.vnodeType = VNodeType::directory;
    bundleFields.dateOfCreation = folderParts.attributes->dateOfCreation();
    bundleFields.dateOfModification = folderParts.attributes->dateOfModification();
    bundleFields.hasBundle = true;
    bundleParts.attributes = std::make_shared<NodeAttributes>(bundleFields);
    auto folder = addCopy(*store_.context, group, 1, std::make_shared<QNDirectoryNode>(folderParts, nullptr));
    auto bundle = addCopy(*store_.context, group, 2, std::make_shared<QNDirectoryNode>(bundleParts, nullptr));
    // Both copies get the directory kind, so the different answers of isFolder below come from the
    // nodes.
    for (const auto& copy : std::vector{folder, bundle}) setEquivalenceKind(*copy, EquivalenceKind::directory);
    EXPECT_TRUE(isFolder(*folder));
    EXPECT_FALSE(isFolder(*bundle));
    // The node is unchanged, yet the answer turns to false: isFolder needs both the directory kind
    // and a node that is a plain folder.
    setEquivalenceKind(*folder, EquivalenceKind::exactHash);
    EXPECT_FALSE(isFolder(*folder));

    // The group's type follows the copy named as initial original: identifier 2 gives the
    // application, and 1 gives the folder's type.
    group->setInitialOriginalDuplicateID(2);
    EXPECT_EQ(typeOf(*group), NodeType(NodeType::macApplication));
    group->setInitialOriginalDuplicateID(1);
    EXPECT_EQ(typeOf(*group), NodeType(NodeType::other));
}

TEST_F(ResultsStoreNodeTests, CountingDecodesNoNodeWhileTheContextResolvesItsStandInsAlike) {
    // Installed before anything is written, so writing and reading go through the same registered
    // coder.
    const auto decodes = countDecodes();
    {
        ResultsStoreContext writer(*store_.context);
        writer.setScanLocations({a_, b_});
        const auto library = musicLibrary(b_);
        writer.rawDataStorage()->setMediaLibraryNodes({library});
        auto group = store_.context->insertNewObject<QNEquivalence>();
        addCopy(*store_.context, group, 1, track(library, b_, "one.mp3"));
        NodeFixture linked;
        linked.scanLocation = a_;
        linked.relative = {"x.mp3"};
        // A file with two hard links stands beside the plain track, so the stored figures are
        // compared with the node's for both.
        linked.hardlinks = 2;
        addCopy(*store_.context, group, 2, std::make_shared<QNFileNode>(nodeParts(linked)));
        ASSERT_TRUE(store_.context->save().ok());
    }
    struct Reading {
        const char* name;
        std::vector<ScanLocationPtr> locations;
        // When absent, the reader keeps the libraries found in the store, and only the scan
        // locations vary.
        std::optional<std::vector<QNDirectoryNodePtr>> libraries;  // none: as stored
        bool decodesWhileCounting;
    };
    // Last: a reading that writes another library list into the store.
    const std::vector<Reading> readings = {
        {"the same scan locations", {location("/Volumes/A"), location("/Volumes/B")}, std::nullopt, false},
        {"the scan locations reordered", {location("/Volumes/B"), location("/Volumes/A")}, std::nullopt, true},
        {"one scan location more", {location("/Volumes/A"), location("/Volumes/B"), location("/Volumes/C")}, std::nullopt, true},
        {"another library", {location("/Volumes/A"), location("/Volumes/B")},
         std::vector<QNDirectoryNodePtr>{musicLibrary(location("/Volumes/C"))}, true},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.name);
        // The file is opened anew for each reading, so no node decoded in an earlier round can
        // hide a decode in this one.
        auto reopened = file_.open();
        ResultsStoreContext reader(*reopened.context);
        reader.setScanLocations(reading.locations);
        if (reading.libraries) reader.rawDataStorage()->setMediaLibraryNodes(*reading.libraries);
        const auto copies = copiesIn(*reopened.context);
        ASSERT_EQ(copies.size(), 2u);
        *decodes = 0;
        std::vector<std::int64_t> counted;
        // Sizes and type are asked for before any call to node(), since that call decodes by
        // itself and would spoil the count. Each copy adds two figures, four in all.
        for (const auto& copy : copies) counted.insert(counted.end(), {sizeOf(*copy), exactSizeOf(*copy)});
        const auto type = typeOf(*copies[0]->equivalence());
        EXPECT_EQ(*decodes > 0, reading.decodesWhileCounting);

        // The same four figures are taken from the decoded nodes, with 0 for a node that does not
        // resolve. Both ways must agree in each reading, so skipping the decode changes the cost
        // but not the result.
        std::vector<std::int64_t> ofNodes;
        for (const auto& copy : copies) {
            const auto node = copy->node();
            ofNodes.insert(ofNodes.end(), {node ? node->diskSize() : 0, node ? node->exactSize() : 0});
        }
        EXPECT_EQ(counted, ofNodes);
        // No initial original was set for this group, so its type is expected to be that of its
        // first duplicate, or none if that one has no node.
        const auto typeMember = copies[0]->equivalence()->duplicates().front()->node();
        EXPECT_EQ(type, typeMember ? std::optional<NodeType>(typeMember->type()) : std::nullopt);
    }
}

// A walk takes one check for all its copies; a copy must never be answered under a stamp other
// than its own context's as it stands when the check is taken.
TEST_F(ResultsStoreNodeTests, StoredFactsAnswerOnlyUnderTheStampOfTheCopysContextWhenChecked) {
    const auto decodes = countDecodes();
    {
        ResultsStoreContext(*store_.context).setScanLocations({a_, b_});
        auto group = store_.context->insertNewObject<QNEquivalence>();
        addCopy(*store_.context, group, 1, std::make_shared<QNFileNode>(partsIn(b_, {"x.mp3"})));
        ASSERT_TRUE(store_.context->save().ok());
    }
    using CheckOf = std::function<std::optional<NodeFactsCheck>(ManagedObjectContext& reader)>;
    // Leads to the call of sizeOf without a check, further down.
    const CheckOf noCheck = [](ManagedObjectContext&) { return std::nullopt; };
    const CheckOf checkTakenNow = [](ManagedObjectContext& reader) { return nodeFactsCheck(&reader); };
    struct Reading {
        const char* name;
        bool reordered;  // the reader's scan locations: reordered, so that no stand-in resolves
        CheckOf check;
        bool decodes;
    };
    const std::vector<Reading> readings = {
        {"a check of the context as stored", false, checkTakenNow, false},
        {"no check, the locations reordered", true, noCheck, true},
        {"a check taken after the locations were reordered", true, checkTakenNow, true},
        {"the check of another context whose locations are as stored", true,
         [this](ManagedObjectContext&) {
             auto other = StoreFile::newContext(store_.coordinator);
             ResultsStoreContext(*other).setScanLocations({location("/Volumes/A"), location("/Volumes/B")});
             // This check was taken where the stored facts do hold. Used for the reordered reader
             // it would give the file's size although the reader has no node, so it has to be
             // disregarded and the copy decoded.
             return std::optional(nodeFactsCheck(other.get()));
         },
         true},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.name);
        auto reopened = file_.open();
        ResultsStoreContext reader(*reopened.context);
        reader.setScanLocations({location("/Volumes/A"), location("/Volumes/B")});
        // The first list matches the stored one and is replaced at once, so the context's stamp
        // has to follow the change and not stay as first set.
        if (reading.reordered) reader.setScanLocations({location("/Volumes/B"), location("/Volumes/A")});
        const auto copies = copiesIn(*reopened.context);
        ASSERT_EQ(copies.size(), 1u);
        // Taken after the lists are final and before the counter is reset, so only the size
        // request below is counted.
        const auto check = reading.check(*reopened.context);
        *decodes = 0;
        const auto size = check ? sizeOf(*copies[0], *check) : sizeOf(*copies[0]);
        EXPECT_EQ(*decodes > 0, reading.decodes);
        const auto node = copies[0]->node();
        EXPECT_EQ(size, node ? node->diskSize() : 0);
        EXPECT_EQ(size, reading.reordered ? 0 : NodeFixture().diskSize);
    }
}

TEST_F(ResultsStoreNodeTests, ADetachedEncoderGivesOnAnyThreadWhatTheCoderStoresOrDeclinesTheNode) {
    ResultsStoreContext writer(*store_.context);
    writer.setScanLocations({a_, b_});
    const auto listedLibrary = musicLibrary(b_);
    writer.rawDataStorage()->setMediaLibraryNodes({listedLibrary});
    // "declined" tells whether the detached results encoder must give nothing for the node. The
    // coder itself encodes every case, declined or not.
    struct Case {
        const char* name;
        std::shared_ptr<QNBaseNode> node;
        bool declined;
    };
    // What has to do with a library is declined, including the track of an unlisted one. A file
    // under an unlisted location is not, and must yield the same bytes as the coder.
    const std::vector<Case> cases = {
        {"file under the first location", std::make_shared<QNFileNode>(partsIn(a_, {"x.mp3"})), false},
        {"file under an equal second location", std::make_shared<QNFileNode>(partsIn(location("/Volumes/B"), {"y.mp3"})), false},
        {"file under an unlisted location", std::make_shared<QNFileNode>(partsIn(location("/Volumes/C"), {"z.mp3"})), false},
        {"folder", std::make_shared<QNDirectoryNode>(partsIn(a_, {"Folder"}, NodeType::other), nullptr), false},
        {"track of the listed library", track(listedLibrary, b_, "one.mp3"), true},
        {"track of an unlisted library", track(musicLibrary(a_), a_, "two.mp3"), true},
        {"the listed library itself", std::const_pointer_cast<QNDirectoryNode>(listedLibrary), true},
    };
    const auto resultsCoder = resultsStoreNodeCoder();
    const auto plainCoder = storedNodeCoder();
    // Made here on the context's thread while the list is still A, B; afterwards the encoder is
    // called with nothing but a node.
    const auto detached = resultsCoder.detachedEncoder(*store_.context);
    const auto plainDetached = plainCoder.detachedEncoder(*store_.context);
    ASSERT_TRUE(detached && plainDetached);
    // One copy serves all cases: it gives encode its context, and the bytes are returned instead
    // of being set on it.
    auto copy = store_.context->insertNewObject<QNDuplicate>();
    std::vector<Result<objectstore::Bytes>> stored, plainStored;
    for (const auto& c : cases) {
        // These reference bytes must be taken before the list is reordered below, since the coder
        // reads the context's current list.
        stored.push_back(resultsCoder.encode(*copy, *c.node));
        plainStored.push_back(plainCoder.encode(*copy, *c.node));
    }
    // A later change of the context's list is not seen: the encoder copied the list it was made from.
    writer.setScanLocations({b_, a_});
    // Sized in advance, so the thread only assigns to existing elements and the vectors do not
    // grow while it runs.
    std::vector<std::optional<objectstore::Bytes>> made(cases.size()), plainMade(cases.size());
    // Joined at once, so the results are complete before they are read. The thread touches the
    // encoders, the nodes and the two result vectors, but not the context.
    std::thread([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            made[i] = detached(*cases[i].node);
            plainMade[i] = plainDetached(*cases[i].node);
        }
    }).join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Fatal, because the stored results are dereferenced below and a failed one has no bytes.
        ASSERT_TRUE(stored[i].ok() && plainStored[i].ok());
        if (cases[i].declined) {
            EXPECT_EQ(made[i], std::nullopt);
        } else {
            EXPECT_EQ(made[i], std::optional(*stored[i]));
        }
        // The plain detached encoder declines none of the cases, libraries included, and matches
        // its own coder throughout.
        EXPECT_EQ(plainMade[i], std::optional(*plainStored[i]));
    }
    EXPECT_NE(*stored[0], *plainStored[0]) << "the scan location is stood in for";
}
