/*
 * Checks single matching nodes against a fake factory: which of them may be modelled, enumerated
 * or matched, when their image, audio, bundle and media library facts are fetched, and how a
 * photos item answers for its member files. A test sets the fake's answers, builds nodes through
 * it, reads the nodes and then compares the fake's fetch counters, so that a count shows whether a
 * value was kept or asked for again. The factory lives in a shared pointer held by the test,
 * because a node does not keep it alive and finds no facts once it is gone.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using namespace matchingtest;

namespace {

using Claimers = MatchingNodeClaimers;

// The deleted-album flag is set while the object is still mutable, since PhotosItemInfoPtr points
// to a const item. The fixed identifier "ID-1" is what PhotosItemMembers reads back from the item.
PhotosItemInfoPtr photosInfo(bool inDeletedAlbum = false) {
    auto info = std::make_shared<PhotosItemInfo>("ID-1", std::nullopt, QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC), false,
                                                 640, 480, "IMG.JPG", nullptr);
    info->setIsInDeletedAlbum(inDeletedAlbum);
    return info;
}

// Reduces owning pointers to addresses, so that two lists compare by identity and by order. The
// result owns nothing: the nodes must be held elsewhere, as they are by the tests' local
// variables.
std::vector<MatchingNode*> raw(const std::vector<MatchingNodePtr>& nodes) {
    std::vector<MatchingNode*> result;
    for (const auto& node : nodes) result.push_back(node.get());
    return result;
}

// Records the nodes in the order in which the visitor hands them out, so that
// forEachExactMatchNode can be held against the list from exactMatchNodes: both must give the same
// nodes in the same order.
std::vector<MatchingNodePtr> visitedExactMatchNodes(const MatchingNodePtr& node) {
    std::vector<MatchingNodePtr> visited;
    forEachExactMatchNode(node, [&](const MatchingNodePtr& matchNode) { visited.push_back(matchNode); });
    return visited;
}

}  // namespace

TEST(MatchingNodeTests, ANodeWithoutAParentIsNoBundleChildAndMayBeModelled) {
    auto factory = std::make_shared<FakeFactory>();
    auto node = factory->node("a.txt", fileAttributes());
    EXPECT_FALSE(node->isChildOfBundle());
    EXPECT_FALSE(node->belongsToCloudService());
    EXPECT_TRUE(node->isModelingIntoDuplicateAllowed());
    EXPECT_TRUE(node->isProcessingAllowed());
    EXPECT_TRUE(node->isMatchingAllowed());
    // Matching and enumeration are separate permissions: this node is a file, so it may be matched
    // but there is nothing in it to enumerate.
    EXPECT_FALSE(node->isEnumerationAllowed());
    // A plain node stands for itself in the exact and the similar list alike. Only composite nodes
    // such as the photos item answer with other nodes.
    EXPECT_EQ(raw(exactMatchNodes(node)), std::vector<MatchingNode*>{node.get()});
    EXPECT_EQ(raw(similarMatchNodes(node)), std::vector<MatchingNode*>{node.get()});
    EXPECT_EQ(raw(visitedExactMatchNodes(node)), std::vector<MatchingNode*>{node.get()});
    EXPECT_EQ(node->previewURL(), node->url());
    ASSERT_TRUE(node->url());
    EXPECT_EQ(node->url()->path(), "/home/u/scan/a.txt");
}

// Each row differs from the plain file in one respect, so a wrong answer points at one rule. The
// last two columns before the expected answer describe the parent, the ones before them the node
// itself.
TEST(MatchingNodeTests, ModellingRules) {
    auto factory = std::make_shared<FakeFactory>();
    factory->rules().setNodeNameRegExpByMembershipMode({{"Transparent", {"^skip"}}});
    struct Case {
        const char* what;
        VNodeType vnodeType;
        std::string name;
        bool isHidden;
        Claimers::RawValue parentClaims;
        bool parentIsBundle;
        bool allowed;
    } cases[] = {
        {"plain file", VNodeType::regular, "f", false, 0, false, true},
        {"symbolic link", VNodeType::symbolicLink, "l", false, 0, false, false},
        {"hidden file", VNodeType::regular, ".h", true, 0, false, false},
        {"name-rule file", VNodeType::regular, "skipme", false, 0, false, false},
        {"parent with exact claim", VNodeType::regular, "f", false, Claimers::exactMatch | Claimers::similarMatch, false, true},
        {"parent matched as duplicate folder", VNodeType::regular, "f", false, Claimers::directoryMatch, false, false},
        {"inside a bundle", VNodeType::regular, "f", false, 0, true, false},
    };
    for (const auto& c : cases) {
        auto parent = factory->folder(std::string("p-") + c.what, nullptr, c.parentIsBundle);
        // The claims go on the parent and the node has none of its own. A parent claimed by
        // directoryMatch already stands for its content, so the child is refused, while exact and
        // similar claims on the parent leave the child free.
        parent->setClaimers(Claimers(c.parentClaims));
        // The case's name is part of the path, which keeps the nodes of different rows apart
        // although they share one factory.
        auto node = factory->node(std::string("p-") + c.what + "/" + c.name,
                                 attributesOf({c.vnodeType, "public.data", c.isHidden}), parent);
        EXPECT_EQ(node->isModelingIntoDuplicateAllowed(), c.allowed) << c.what;
    }
}

// The answer depends on the ancestors and not on the direct parent alone. "Contents" is not made
// as a bundle itself, yet the file in it counts as a bundle child because "App.app" above it is
// one.
TEST(MatchingNodeTests, ChildOfBundleReachesEveryDepthExceptInsideMediaLibraries) {
    auto factory = std::make_shared<FakeFactory>();
    auto app = factory->folder("App.app", nullptr, true);
    auto contents = factory->folder("App.app/Contents", app);
    auto deep = factory->node("App.app/Contents/x", fileAttributes(), contents);
    EXPECT_TRUE(contents->isChildOfBundle());
    EXPECT_TRUE(deep->isChildOfBundle());

    auto library = factory->folder("L.photoslibrary", nullptr, true);
    // The folder is flagged as a bundle just like "App.app" above. It is the library kind that
    // lifts the rule for its content, so the kind has to be set before the child is asked.
    library->setType(NodeType::photosLibrary);
    auto master = factory->node("L.photoslibrary/m.jpg", fileAttributes(), library);
    EXPECT_FALSE(master->isChildOfBundle());

    auto plain = factory->folder("plain");
    EXPECT_FALSE(factory->node("plain/x", fileAttributes(), plain)->isChildOfBundle());

    // An explicit value wins over the one worked out from the ancestors, even after the node has
    // already answered true.
    deep->setIsChildOfBundle(false);
    EXPECT_FALSE(deep->isChildOfBundle());
}

TEST(MatchingNodeTests, EnumerationPermission) {
    auto factory = std::make_shared<FakeFactory>();
    // The rule goes by the node's name, so the same name can be tried in two places: on its own
    // the folder is closed to enumeration, inside a bundle it is open.
    factory->rules().setNodeNameRegExpByMembershipMode({{"Regular", {"^ignored"}}});
    auto ignoredOutside = factory->folder("ignored");
    EXPECT_FALSE(ignoredOutside->isEnumerationAllowed());

    auto bundle = factory->folder("B.bundle", nullptr, true);
    auto ignoredInside = factory->folder("B.bundle/ignored", bundle);
    EXPECT_TRUE(ignoredInside->isEnumerationAllowed());

    auto application = factory->folder("Tool.app", nullptr, true);
    // The kind is set by hand, which spares the detection. An application is closed by default,
    // and the explicit permission below overrides that.
    application->setType(NodeType::macApplication);
    EXPECT_FALSE(application->isEnumerationAllowed());
    application->setIsEnumerationAllowed(true);
    EXPECT_TRUE(application->isEnumerationAllowed());

    EXPECT_TRUE(factory->folder("docs")->isEnumerationAllowed());
}

// A folder needs at least one child that counts, unless it is an application, which is allowed
// even with no children at all. Children that fall under the transparent rule do not count, so two
// of them are worth as much as none.
TEST(MatchingNodeTests, FolderModellingNeedsAMatchableChildOrAnApplication) {
    auto factory = std::make_shared<FakeFactory>();
    factory->rules().setNodeNameRegExpByMembershipMode({{"Transparent", {"^see-through"}}});
    struct Case {
        const char* what;
        int regularChildren;
        int transparentChildren;
        int emptyChildFolders;
        bool isApplication;
        bool allowed;
    } cases[] = {
        {"one regular child", 1, 0, 0, false, true},
        {"transparent children only", 0, 2, 0, false, false},
        {"transparent children, application", 0, 2, 0, true, true},
        {"no children, application", 0, 0, 0, true, true},
        {"only empty child folders", 2, 0, 2, false, false},
        {"one of two children an empty folder", 2, 0, 1, false, true},
        {"no children", 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        auto folder = factory->folder(c.what);
        if (c.isApplication) folder->setType(NodeType::macApplication);
        for (int i = 0; i < c.regularChildren; ++i) {
            // The child is added explicitly after it was built with the folder as its parent: with
            // this fake factory, naming a parent is not relied on to enter the child in the
            // folder's counts.
            folder->addChildNode(*factory->node(std::string(c.what) + "/r" + std::to_string(i), fileAttributes(), folder));
        }
        for (int i = 0; i < c.transparentChildren; ++i) {
            folder->addChildNode(*factory->node(std::string(c.what) + "/see-through" + std::to_string(i), fileAttributes(), folder));
        }
        // The number of empty child folders is given directly, while the children made above are
        // files. Two regular children with a count of 2 leave nothing to model and the folder is
        // refused. With a count of 1 one child remains and it is allowed.
        folder->setNumberOfEmptyChildDirectories(c.emptyChildFolders);
        EXPECT_EQ(folder->isModelingIntoDuplicateAllowed(), c.allowed) << c.what;
    }
}

// The counters run on through the whole test and are never set back, so each expected number
// includes the fetches of the nodes before it. The blocks therefore cannot be reordered without
// working the numbers out again.
TEST(MatchingNodeTests, ImageFactsAreFetchedOnceAndSettersStopTheirFetch) {
    auto factory = std::make_shared<FakeFactory>();
    factory->image = imageOfSize(10, 20);
    factory->imageHash = PerceptualImageHashes{1, 2, 3, 4};

    auto fetched = factory->node("a.jpg", fileAttributes("public.jpeg"));
    EXPECT_EQ(fetched->imageInfo(), factory->image);
    EXPECT_EQ(fetched->imageInfo(), factory->image);
    EXPECT_EQ(factory->imageFetches, 1);
    EXPECT_EQ(factory->hashFetches, 0);  // the hash was not asked for
    // The facts are known by now, but they were fetched without the hash, so the hash needs a
    // second image fetch. That brings imageFetches from 1 to 2 and hashFetches from 0 to 1, and
    // the repeated read adds nothing.
    EXPECT_EQ(fetched->imageHash(), factory->imageHash);
    EXPECT_EQ(fetched->imageHash(), factory->imageHash);
    EXPECT_EQ(factory->imageFetches, 2);
    EXPECT_EQ(factory->hashFetches, 1);

    // Setting the facts to none stops their fetch, not the hash's.
    auto cleared = factory->node("b.jpg", fileAttributes("public.jpeg"));
    cleared->setImageInfo(nullptr);
    EXPECT_EQ(cleared->imageInfo(), nullptr);
    EXPECT_EQ(factory->imageFetches, 2);
    // The hash still has to be fetched for this node, which takes imageFetches from 2 to 3. That
    // step is not checked here but is part of the 4 expected further down.
    EXPECT_EQ(cleared->imageHash(), factory->imageHash);
    EXPECT_EQ(factory->hashFetches, 2);

    // A failed fetch is remembered.
    factory->image = nullptr;
    auto failing = factory->node("c.jpg", fileAttributes("public.jpeg"));
    EXPECT_FALSE(failing->imageHash());
    EXPECT_FALSE(failing->imageInfo());
    EXPECT_FALSE(failing->imageHash());
    // The three reads of "c.jpg" cost a single fetch, from 3 to 4. The failed hash fetch settled
    // the image facts as well, so asking for those afterwards does not try again.
    EXPECT_EQ(factory->imageFetches, 4);

    auto ahead = factory->node("d.jpg", fileAttributes("public.jpeg"));
    // A hash set beforehand does not settle the image facts, so the first call below still
    // fetches. The fake's image is null at this point, hence this fetch finds nothing, and the
    // second call shows that even so it is not repeated.
    ahead->setImageHash(PerceptualImageHashes{9});
    ahead->fetchImageInfoIfNeeded(true);  // the facts are due, with the hash asked for
    EXPECT_EQ(factory->imageFetches, 5);
    ahead->fetchImageInfoIfNeeded(true);
    EXPECT_EQ(factory->imageFetches, 5);
}

TEST(MatchingNodeTests, DigestDataRecordsTheAudioPayloadSizeWhenKnown) {
    auto factory = std::make_shared<FakeFactory>();
    // The last of the five fields is the file size. With no audio facts for this node, the digest
    // records that whole size, 100.
    auto plain = factory->node("a.bin", attributesOf({VNodeType::regular, "public.data", false, false, 100}));
    plain->setExactFileHashData(archive::Bytes{1, 2});
    ASSERT_TRUE(plain->exactFileHash());
    EXPECT_EQ(plain->exactFileHash()->size, 100);
    EXPECT_EQ(plain->exactFileHashData(), (archive::Bytes{1, 2}));

    // The last argument is the size of the audio payload, 40. The song's file size is 100 as
    // before, so a digest size of 40 can only come from the audio facts.
    factory->audio = std::make_shared<const AudioInfo>(3.0, "A", "B", "C", 128000, 40);
    auto song = factory->node("s.mp3", attributesOf({VNodeType::regular, "public.mp3", false, false, 100}));
    song->setExactFileHashData(archive::Bytes{3});
    EXPECT_EQ(song->exactFileHash()->size, 40);
    // The content object must show the same digest and audio facts as the node it was taken from.
    EXPECT_EQ(song->content()->exactFileHashData(), (archive::Bytes{3}));
    EXPECT_EQ(song->content()->audioInfo(), factory->audio);

    // Setting no bytes removes the digest altogether instead of leaving one with a size and no
    // data.
    song->setExactFileHashData(std::nullopt);
    EXPECT_FALSE(song->exactFileHash());
    // The plain file is asked for audio facts as well, since only the answer tells whether there
    // is a payload size. That makes one fetch for "a.bin" and one for "s.mp3", and reading the
    // song's audio facts through its content adds no third.
    EXPECT_EQ(factory->audioFetches, 2);  // each node once
}

TEST(MatchingNodeTests, BundleFactsFollowTheLatestKind) {
    auto factory = std::make_shared<FakeFactory>();
    factory->bundle = BundleInfo::make({"com.example.app", "App", Version::parse("2.0"), "2.0", nullptr});

    // Before the kind was read, the factory's branch is taken and the kind is not detected.
    auto first = factory->folder("Lib.itlp", nullptr, true);
    EXPECT_EQ(first->bundleInfo(), factory->bundle);
    EXPECT_EQ(factory->bundleFetches, 1);

    // A change of kind alone does not drop bundle facts that were already fetched. Code that
    // changes the kind has to call resetBundleInfo before the facts follow it.
    first->setType(NodeType::iTunesLibrary);
    EXPECT_EQ(first->bundleInfo(), factory->bundle);  // kept until reset
    first->resetBundleInfo();
    const auto library = first->bundleInfo();
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->bundleIdentifier());
    EXPECT_FALSE(library->localizedName());
    EXPECT_EQ(library->arrangeVersion(), Version::parse("13"));
    EXPECT_EQ(library->displayVersion(), library->arrangeVersion()->description());
    // The facts of an iTunes library are put together without the factory: a fixed version, its
    // description as display version, and neither identifier nor name. So the count stays at the 1
    // from the first read.
    EXPECT_EQ(factory->bundleFetches, 1);

    // A failed bundle fetch is remembered too.
    factory->bundle = nullptr;
    auto none = factory->folder("plain", nullptr, false);
    EXPECT_FALSE(none->bundleInfo());
    EXPECT_FALSE(none->bundleInfo());
    // Two reads of a folder without bundle facts make one fetch, from 1 to 2. The folder is not
    // flagged as a bundle and the factory is asked all the same.
    EXPECT_EQ(factory->bundleFetches, 2);
}

TEST(MatchingNodeTests, KindIsDetectedOnceAndCanBeSet) {
    auto factory = std::make_shared<FakeFactory>();
    auto song = factory->node("s.mp3", fileAttributes("public.mp3"));
    EXPECT_EQ(song->type(), NodeType::audio);
    EXPECT_EQ(song->type(), NodeType::audio);
    // Two reads of the kind lead to one detection. Were the kind worked out on each read, a second
    // bundle fetch could show up here.
    EXPECT_EQ(factory->bundleFetches, 1);  // the detection asks for bundle facts once
    song->setType(NodeType::other);
    EXPECT_EQ(song->type(), NodeType::other);
}

TEST(MatchingNodeTests, MediaLibraryFactsAreFetchedOnceAndCanBeSet) {
    auto factory = std::make_shared<FakeFactory>();
    auto library = factory->folder("L.photoslibrary", nullptr, true);
    library->setType(NodeType::photosLibrary);
    ASSERT_TRUE(library->mediaLibraryInfo());
    EXPECT_EQ(library->mediaLibraryInfo()->libraryType(), NodeType::photosLibrary);
    EXPECT_EQ(factory->mediaLibraryFetches, 1);
    // Null is stored as a known answer and not as "not fetched yet", which is why the read below
    // returns none and leaves the fetch count at 1.
    library->setMediaLibraryInfo(nullptr);
    EXPECT_FALSE(library->mediaLibraryInfo());
    EXPECT_EQ(factory->mediaLibraryFetches, 1);

    auto plain = factory->folder("plain");
    EXPECT_FALSE(plain->mediaLibraryInfo());
    EXPECT_FALSE(plain->mediaLibraryInfo());
    // The factory's answer of none is kept like any other: two reads of the plain folder raise the
    // count from 1 to 2, not to 3.
    EXPECT_EQ(factory->mediaLibraryFetches, 2);
}

// Each insertion adds its bit to those already there. The similar and the exact bit together give
// the raw value 3, and the exact claim ranks on top although it was inserted last.
TEST(MatchingNodeTests, ClaimsOnlyGrow) {
    auto factory = std::make_shared<FakeFactory>();
    auto node = factory->node("a", fileAttributes());
    node->insertClaimer(Claimers(Claimers::similarMatch));
    node->insertClaimer(Claimers(Claimers::exactMatch));
    EXPECT_EQ(node->claimers().rawValue(), 3);
    EXPECT_TRUE(node->claimers().isTop(Claimers(Claimers::exactMatch)));
}

TEST(MatchingNodeTests, PhotosItemMembers) {
    auto factory = std::make_shared<FakeFactory>();
    auto library = factory->folder("L.photoslibrary");
    // The members are built without a parent. What ties them to the item is being passed to its
    // constructor.
    auto member = [&](const std::string& name, const std::string& uti = "public.jpeg") {
        return factory->node("L.photoslibrary/" + name, fileAttributes(uti));
    };
    const auto master = member("master.heic", "public.heic");
    const auto preview = member("preview.jpg");
    const auto t1 = member("t1.jpg");
    const auto t2 = member("t2.jpg");
    // The three lists follow different orders. Children go master, preview, thumbnails; similar
    // nodes put the preview before the master; exact nodes hold the master or nothing. The
    // "thumbnails only" row passes t2 before t1 to show that the given order is kept, and t2 then
    // becomes the representative.
    struct Case {
        const char* what;
        MatchingNodePtr master;
        MatchingNodePtr preview;
        std::vector<MatchingNodePtr> thumbnails;
        std::vector<MatchingNode*> children;
        std::vector<MatchingNode*> similar;
        std::vector<MatchingNode*> exact;
        MatchingNode* representative;  // gives kind and content
    } cases[] = {
        {"all", master, preview, {t1, t2}, {master.get(), preview.get(), t1.get(), t2.get()},
         {preview.get(), master.get(), t1.get(), t2.get()}, {master.get()}, master.get()},
        {"no master", nullptr, preview, {t1}, {preview.get(), t1.get()}, {preview.get(), t1.get()}, {}, preview.get()},
        {"thumbnails only", nullptr, nullptr, {t2, t1}, {t2.get(), t1.get()}, {t2.get(), t1.get()}, {}, t2.get()},
        {"master only", master, nullptr, {}, {master.get()}, {master.get()}, {master.get()}, master.get()},
    };
    for (const auto& c : cases) {
        MatchingPhotosItemNode item(*factory, locationOf("L.photoslibrary/item"), fileAttributes(), library, photosInfo(), c.master,
                                    c.preview, c.thumbnails);
        EXPECT_EQ(raw(item.childNodes()), c.children) << c.what;
        EXPECT_EQ(raw(item.similarMatchNodes()), c.similar) << c.what;
        EXPECT_EQ(raw(item.exactMatchNodes()), c.exact) << c.what;
        // Read as any node, the way the scan reads it, the item answers its members, never itself.
        const MatchingNodePtr asNode = std::make_shared<MatchingPhotosItemNode>(
            *factory, locationOf("L.photoslibrary/item"), fileAttributes(), library, photosInfo(), c.master, c.preview, c.thumbnails);
        EXPECT_EQ(raw(exactMatchNodes(asNode)), c.exact) << c.what;
        EXPECT_EQ(raw(similarMatchNodes(asNode)), c.similar) << c.what;
        EXPECT_EQ(raw(visitedExactMatchNodes(asNode)), c.exact) << c.what;
        EXPECT_EQ(item.type(), c.representative->type()) << c.what;
        EXPECT_EQ(item.previewURL(), c.representative->previewURL()) << c.what;
        EXPECT_EQ(item.libraryNode(), library);
        EXPECT_EQ(item.photosIdentifier(), "ID-1");
        // The library is reachable through libraryNode only. The item has no parent, although a
        // library was passed to it.
        EXPECT_FALSE(item.parentNode());
    }
    // The loop only shows that an item and its representative agree on a kind. This pins down that
    // the master's kind is really detected as an image.
    EXPECT_EQ(master->type(), NodeType::image);
}

TEST(MatchingNodeTests, PhotosItemHashesComeFromItsFirstSimilarMember) {
    auto factory = std::make_shared<FakeFactory>();
    factory->image = imageOfSize(10, 10);
    factory->imageHash = PerceptualImageHashes{7, 7, 7, 7};
    auto library = factory->folder("L.photoslibrary");
    auto preview = factory->node("L.photoslibrary/p.jpg", fileAttributes("public.jpeg"));
    MatchingPhotosItemNode item(*factory, locationOf("L.photoslibrary/item"), fileAttributes(), library, photosInfo(), nullptr, preview, {});
    item.setImageHash(PerceptualImageHashes{1});  // kept on the item, not read back
    // The read goes to the preview, the first node in the similar list, so the value {1} set on
    // the item does not show. The preview keeps the fetched hash, and reading it directly leaves
    // the hash count at 1.
    EXPECT_EQ(item.imageHash(), factory->imageHash);
    EXPECT_EQ(preview->imageHash(), factory->imageHash);
    EXPECT_EQ(factory->hashFetches, 1);

    MatchingPhotosItemNode empty(*factory, locationOf("L.photoslibrary/none"), fileAttributes(), library, photosInfo(), nullptr, nullptr,
                                 {});
    EXPECT_FALSE(empty.imageHash());
    empty.setType(NodeType::video);  // without members the item's own kind counts
    EXPECT_EQ(empty.type(), NodeType::video);
    EXPECT_EQ(empty.previewURL(), empty.url());
}

// The ignored thumbnail stands last among the members, behind a master and a thumbnail that are
// fine, so one bad member anywhere is enough. The item also takes over that member's untouchable
// mode.
TEST(MatchingNodeTests, PhotosItemIsIgnoredWithAnyIgnoredMemberAndNeverModelledFromTheDeletedAlbum) {
    auto factory = std::make_shared<FakeFactory>();
    factory->rules().setNodeNameRegExpByMembershipMode({{"Untouchable", {"^ignored"}}});
    auto library = factory->folder("L.photoslibrary");
    auto master = factory->node("L.photoslibrary/m.jpg", fileAttributes("public.jpeg"));
    auto ignoredThumbnail = factory->node("L.photoslibrary/ignored-t.jpg", fileAttributes("public.jpeg"));
    auto thumbnail = factory->node("L.photoslibrary/t.jpg", fileAttributes("public.jpeg"));

    MatchingPhotosItemNode withIgnored(*factory, locationOf("L.photoslibrary/a"), fileAttributes(), library, photosInfo(), master, nullptr,
                                       {thumbnail, ignoredThumbnail});
    EXPECT_TRUE(withIgnored.validationReport().isIgnored);
    EXPECT_EQ(withIgnored.validationReport().membershipMode, ContainerMembershipMode::untouchable);
    EXPECT_FALSE(withIgnored.isProcessingAllowed());
    EXPECT_FALSE(withIgnored.isModelingIntoDuplicateAllowed());

    MatchingPhotosItemNode clean(*factory, locationOf("L.photoslibrary/b"), fileAttributes(), library, photosInfo(), master, nullptr,
                                 {thumbnail});
    EXPECT_FALSE(clean.validationReport().isIgnored);
    EXPECT_TRUE(clean.isModelingIntoDuplicateAllowed());

    MatchingPhotosItemNode deleted(*factory, locationOf("L.photoslibrary/c"), fileAttributes(), library, photosInfo(true), master, nullptr,
                                   {thumbnail});
    // The report is clean for this item, so the refusal below comes from the deleted album alone
    // and not from the rules. The members are the same as in the allowed item above.
    EXPECT_FALSE(deleted.validationReport().isIgnored);
    EXPECT_FALSE(deleted.isModelingIntoDuplicateAllowed());
}

TEST(MatchingNodeTests, CompositeContentIsItsRepresentativesContent) {
    auto factory = std::make_shared<FakeFactory>();
    factory->audio = std::make_shared<const AudioInfo>(1.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto library = factory->folder("L.photoslibrary");
    auto master = factory->node("L.photoslibrary/m.mp3", fileAttributes("public.mp3"));
    // The digest is set on the master only. The item has none of its own, so finding these bytes
    // in its content shows that the content is the master's.
    master->setExactFileHashData(archive::Bytes{4, 2});
    MatchingPhotosItemNode item(*factory, locationOf("L.photoslibrary/a"), fileAttributes(), library, photosInfo(), master, nullptr, {});
    const auto content = item.content();
    EXPECT_EQ(content->exactFileHashData(), (archive::Bytes{4, 2}));
    EXPECT_EQ(content->audioInfo(), factory->audio);
}

// A node kept after its factory is released (as the monitor keeps nodes across passes) reads
// nothing from it: its facts are absent, and without the scan's rules it is left out and protected.
TEST(MatchingNodeTests, ANodeOutlivingItsFactoryFetchesNothing) {
    auto factory = std::make_shared<FakeFactory>();
    factory->audio = std::make_shared<const AudioInfo>(5.0, "a", "b", "c", std::nullopt, std::nullopt);
    factory->image = imageOfSize(10, 20);
    auto song = factory->node("s.mp3", fileAttributes("public.mp3"));
    auto picture = factory->node("p.jpg", fileAttributes("public.jpeg"));
    auto library = factory->folder("L.photoslibrary", nullptr, true);
    library->setType(NodeType::photosLibrary);
    // The weak pointer proves that the release really happened. If one of the three nodes owned
    // the factory, it would not expire and the reads below would still reach it.
    std::weak_ptr<FakeFactory> released = factory;
    factory.reset();
    ASSERT_TRUE(released.expired());

    EXPECT_EQ(song->audioInfo(), nullptr);
    EXPECT_EQ(picture->imageInfo(), nullptr);
    EXPECT_EQ(picture->imageHash(), std::nullopt);
    EXPECT_EQ(song->bundleInfo(), nullptr);
    EXPECT_EQ(library->mediaLibraryInfo(), nullptr);
    // The fallback report leans to caution: ignored and untouchable, with nothing in its last
    // field. That also forbids matching in the next check.
    EXPECT_EQ(song->validationReport(), (NodeValidationReport{true, ContainerMembershipMode::untouchable, {}}));
    EXPECT_FALSE(song->isMatchingAllowed());
    // A storable node can still be built, since the node carries its own location and attributes
    // and does without the factory's facts here.
    EXPECT_NE(song->buildStorableNode(), nullptr);
}
