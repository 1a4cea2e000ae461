// Which copies a clean and a put back pick up, and which kept copy a removed one may be linked to.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CleaningService/tests/CleaningTestSupport.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/fs/MountTable.h"

using namespace cleaningtest;

namespace {

// Runs the item fetches straight against the store, without a clean touching any file. A test
// builds a group of copies, fetches the items and compares them by the copies' small identifiers
// instead of their store object IDs. Volume, device and inode are set separately, so a test can
// make them disagree.
class CleaningItemsFetchTests : public CleaningStore {
protected:
    // The link target of each item, by the item's identifier.
    std::map<std::int64_t, std::optional<std::int64_t>> targets(const VolumeLookup& volumes) {
        // The tests here use 42 as the clean ID under which the copies built with `true` are
        // found.
        auto items = fetchCleaningItems(42, *store.context, volumes);
        EXPECT_TRUE(items.ok());
        std::map<std::int64_t, std::optional<std::int64_t>> found;
        // After a failed fetch the items can't be read, so the check above records the failure and
        // the caller gets an empty map.
        if (!items.ok()) return found;
        for (const auto& item : *items) {
            auto duplicate = std::dynamic_pointer_cast<QNDuplicate>(*store.context->existingObject(item->duplicateID()));
            // An entry without a value means the copy was picked up but has no link target; a
            // missing entry means it was not picked up. The two must stay apart, because the
            // expected maps rely on both.
            found[duplicate->identifier()] = item->original() ? std::optional(item->original()->identifier) : std::nullopt;
        }
        return found;
    }
    // Splits `name` at its first slash, so "v1/a" becomes the components "v1" and "a". The name
    // needs a slash: without one, `npos + 1` wraps to 0 and both components become the whole name.
    // `spec` is a copy, so a shared one such as `twoLinks` can be passed again unchanged.
    QNBaseNodePtr at(const std::string& name, std::uint64_t device, std::uint64_t inode, FileSpec spec = {}) {
        spec.relative = {name.substr(0, name.find('/')), name.substr(name.find('/') + 1)};
        spec.device = device;
        spec.inode = inode;
        return fileNode(scanLocation, spec);
    }
    const VolumeLookup volumes = volumesAt({"/data/v1", "/data/v2"});
};

}  // namespace

TEST_F(CleaningItemsFetchTests, LinkTargets) {
    const auto musicLibrary = libraryNode(scanLocation, "Music.library", std::make_shared<const ITunesLibraryInfo>(true, std::nullopt, true));
    FileSpec twoLinks;
    twoLinks.hardlinks = 2;
    FileSpec symlink;
    symlink.vnodeType = VNodeType::symbolicLink;
    FileSpec inLibrary;
    inLibrary.relative = {"v1", "song.mp3"};
    inLibrary.type = NodeType::audio;

    // `original` is the identifier of the group's original, which may itself be selected for
    // removal. `expected` lists the selected copies alone, so a kept copy turning up as an item
    // also fails the comparison.
    struct Case {
        const char* name;
        std::vector<Copy> copies;
        std::int64_t original;
        EquivalenceKind kind;
        std::map<std::int64_t, std::optional<std::int64_t>> expected;
        // Runs after the group is built and before the fetch, for cases that need a note from an
        // earlier clean. Left empty, it tests false and is skipped.
        std::function<void(QNEquivalence&)> before = {};
    };
    // In the third case copies 1 and 2 are on device 1, and 3 and 4 on device 2. The original, 1,
    // is being removed, so 1 gets 2 and 4 gets 3. The fourth case keeps both copies under v1 but
    // gives them devices 1 and 7, and no target is expected: sharing a mount is not enough.
    const std::vector<Case> cases = {
        {"the original is preferred",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}, {3, at("v1/c", 1, 3)}}, 3, EquivalenceKind::exactHash, {{1, 3}}},
        {"else the first kept copy",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}, {3, at("v1/c", 1, 3)}}, 1, EquivalenceKind::exactHash, {{1, 2}}},
        {"each volume its own target",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}, {3, at("v2/c", 2, 3)}, {4, at("v2/d", 2, 4), true}},
         1, EquivalenceKind::exactHash, {{1, 2}, {4, 3}}},
        {"another device on the same mount",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 7, 2)}}, 2, EquivalenceKind::exactHash, {{1, std::nullopt}}},
        {"a hard-linked copy", {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2, twoLinks)}}, 2, EquivalenceKind::exactHash,
         {{1, std::nullopt}}},
        {"not a regular file", {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2, symlink)}}, 2, EquivalenceKind::exactHash,
         {{1, std::nullopt}}},
        {"a library copy", {{1, at("v1/a", 1, 1), true}, {2, trackNode(scanLocation, musicLibrary, inLibrary)}}, 2,
         EquivalenceKind::exactHash, {{1, std::nullopt}}},
        {"a similar group", {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}}, 2, EquivalenceKind::similarImage,
         {{1, std::nullopt}}},
        {"a copy removed by an earlier clean",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}}, 2, EquivalenceKind::exactHash, {{1, std::nullopt}},
         [](QNEquivalence& group) { EXPECT_TRUE(setCleaningNote(*group.duplicateWithIdentifier(2), succeeded({})).ok()); }},
        {"the copy an earlier clean linked a removed one to",
         {{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2)}, {3, at("v1/c", 1, 3)}}, 2, EquivalenceKind::exactHash, {{1, std::nullopt}},
         [](QNEquivalence& group) {
             // The note on copy 3 says it was replaced with a link to copy 2. Copy 2's node is
             // built just as in the cases that accept it, so its scanned facts don't rule it out;
             // the note on 3 has to. Copy 3 is no target either, having been removed, which leaves
             // copy 1 with none.
             CleaningActions linked = {std::make_shared<CleaningReplacedWithHardlinkAction>(2, std::nullopt, std::nullopt)};
             EXPECT_TRUE(setCleaningNote(*group.duplicateWithIdentifier(3), succeeded(linked)).ok());
         }},
    };
    for (const auto& c : cases) {
        auto equivalence = group(c.copies, c.original, c.kind);
        if (c.before) c.before(*equivalence);
        // A mismatch lets the remaining cases run, and the case name tells which one failed.
        EXPECT_EQ(targets(volumes), c.expected) << c.name;
        // The cases share one store, clean ID and set of identifiers. A group left behind would
        // add its selected copies to the next case's map, so a failed delete or save ends the
        // test.
        ASSERT_TRUE(store.context->deleteObject(equivalence).ok());
        ASSERT_TRUE(store.context->save().ok());
    }
}

TEST_F(CleaningItemsFetchTests, ItemsCarryTheScannedIdentityAndTheKeptCopies) {
    // Copies 1 and 4 are removed, 2 and 3 kept, and 2 is the original.
    group({{1, at("v1/a", 1, 11), true}, {2, at("v1/b", 1, 12)}, {3, at("v2/c", 2, 13)}, {4, at("v1/d", 1, 14), true}}, 2);
    auto items = fetchCleaningItems(42, *store.context, volumes);
    ASSERT_TRUE(items.ok());
    // Stops here on a wrong count, since an empty list would pass the loop below without checking
    // anything.
    ASSERT_EQ(items->size(), 2u);
    for (const auto& item : *items) {
        ASSERT_TRUE(item->identity());
        EXPECT_EQ(item->identity()->fileID.device, 1u);
        EXPECT_EQ(item->identity()->size, 4000);
        EXPECT_TRUE(item->identity()->modificationTime);
        std::vector<std::int64_t> kept;
        for (const auto& copy : item->keptCopies()) kept.push_back(copy.identifier);
        // Copy 3 is on the other volume and can't be the link target, yet it still counts as a
        // kept copy.
        EXPECT_EQ(kept, (std::vector<std::int64_t>{2, 3}));
        ASSERT_TRUE(item->original());
        EXPECT_EQ(item->original()->identity->fileID, (FileID{1, 12}));
        EXPECT_EQ(item->equivalenceKind(), EquivalenceKind::exactHash);
        EXPECT_FALSE(item->hasFailed());
        EXPECT_TRUE(item->actions().empty());
    }
}

// Puts one selected copy per case into a single group, so one fetch has to tell them apart by note
// and clean ID.
TEST_F(CleaningItemsFetchTests, ACleanPicksUpItsCopiesWithoutNoteOrWithAFailureNote) {
    struct Case {
        const char* name;
        CleaningNotePtr note;
        std::int64_t cleanID;
        bool picked;
    };
    const Case cases[] = {
        {"no note", nullptr, 42, true},
        {"a failure note is tried again", failed(), 42, true},
        {"a success note is not", succeeded({}), 42, false},
        {"a failed put back is still removed",
         std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session(), CleaningError::undefined), 42, false},
        {"another clean ID", nullptr, 7, false},
    };
    std::vector<Copy> copies;
    std::int64_t identifier = 1;
    // Braced initializers are evaluated left to right, so the increment happens before the name
    // and inode are read: copy 1 is "v1/x2" with inode 2. The offset does no harm, as names and
    // inodes still differ from copy to copy.
    for ([[maybe_unused]] const auto& c : cases) copies.push_back({identifier++, at("v1/x" + std::to_string(identifier), 1, identifier), true});
    // No copy has identifier 99 and none is kept, so the items have no link target. The check
    // below therefore looks at whether an entry exists, not at its value.
    auto equivalence = group(copies, 99);
    std::map<std::int64_t, const Case*> byIdentifier;
    identifier = 1;
    for (const auto& c : cases) {
        auto duplicate = equivalence->duplicateWithIdentifier(identifier);
        // Advances the identifier after the lookup above has used it, keeping cases and copies in
        // step. The stored pointer refers into `cases`, which must outlive the map.
        byIdentifier[identifier++] = &c;
        duplicate->setCleanID(c.cleanID);
        ASSERT_TRUE(setCleaningNote(*duplicate, c.note).ok());
    }
    ASSERT_TRUE(store.context->save().ok());

    const auto found = targets(volumes);
    for (const auto& [id, c] : byIdentifier) EXPECT_EQ(found.count(id) == 1, c->picked) << c->name;
    // A clean ID that no copy carries gives an empty list, not an error.
    EXPECT_TRUE(fetchCleaningItems(1234, *store.context, volumes)->empty());
}

TEST_F(CleaningItemsFetchTests, APutBackPicksUpTheRequestedCopiesWithASuccessNote) {
    // Copies 1 and 4 get success notes, 2 a failure note, and 3 the note of a put back that
    // failed.
    auto equivalence = group({{1, at("v1/a", 1, 1), true}, {2, at("v1/b", 1, 2), true}, {3, at("v1/c", 1, 3), true},
                              {4, at("v1/d", 1, 4), true}},
                             9);
    ASSERT_TRUE(setCleaningNote(*equivalence->duplicateWithIdentifier(1), succeeded({})).ok());
    ASSERT_TRUE(setCleaningNote(*equivalence->duplicateWithIdentifier(2), failed()).ok());
    ASSERT_TRUE(setCleaningNote(*equivalence->duplicateWithIdentifier(3),
                                std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session(), CleaningError::undefined))
                    .ok());
    ASSERT_TRUE(setCleaningNote(*equivalence->duplicateWithIdentifier(4), succeeded({})).ok());
    ASSERT_TRUE(store.context->save().ok());

    std::vector<objectstore::ObjectID> requested;
    // Copy 4 is left out on purpose: it has a success note, so it would show up below if the fetch
    // ignored the request.
    for (std::int64_t id : {1, 2, 3}) requested.push_back(equivalence->duplicateWithIdentifier(id)->objectID());
    auto items = fetchRevertingItems(requested, *store.context);
    ASSERT_TRUE(items.ok());
    std::set<std::int64_t> found;
    for (const auto& item : *items) {
        found.insert(std::dynamic_pointer_cast<QNDuplicate>(*store.context->existingObject(item->duplicateID()))->identifier());
        EXPECT_TRUE(item->cleaningNote());
        EXPECT_FALSE(item->state());
    }
    // Copy 3 is expected because a failed put back leaves the copy removed, so it can be tried
    // again. Copy 2 was never removed and has nothing to put back.
    EXPECT_EQ(found, (std::set<std::int64_t>{1, 3}));
}

// Checks the lookup that remembers answers by folder against the plain one, on the mounts of the
// machine running the test.
TEST(CleaningVolumeLookupTests, TheLookupByFolderAgreesWithTheMountTable) {
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    ASSERT_TRUE(mounts.ok()) << describe(mounts.error());
    auto table = std::make_shared<const fs::MountTable>(std::move(*mounts));
    const auto byFolder = volumeLookupByFolder(table);
    const auto plain = CleaningRules::volumeLookup(table);
    quorin::testing::TempDir folder;
    std::vector<FileUrl> urls = {FileUrl("/"), FileUrl("/proc"), FileUrl("/proc/self/status"), FileUrl("/nowhere/at/all"),
                                 FileUrl(folder.path() / "a.jpg"), FileUrl(folder.path() / "b.jpg"), FileUrl("relative/x")};
    // A mount point lies on another mount than the folder holding it, so an answer remembered for
    // that folder would be wrong for the mount point itself.
    for (const auto& entry : table->entries()) urls.emplace_back(entry.mountPoint);
    // Asked twice: the second answer comes from the folder's cached one.
    for (int round = 0; round < 2; ++round) {
        for (const auto& url : urls) EXPECT_EQ(byFolder(url), plain(url)) << url.path();
    }
}

TEST(CleaningVolumeLookupTests, NestedMountsAgreeWithTheMountTableWhateverTheOrderAsked) {
    // The last entry mounts a single file: /a/b/x/file.jpg is on its own mount while its neighbour
    // /a/b/x/y.jpg belongs to /a/b. One answer for the whole folder /a/b/x can't serve both.
    auto parsed = fs::parseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /a/b rw - ext4 /dev/sda2 rw\n"
        "3 2 0:40 / /a/b/c rw - tmpfs tmpfs rw\n"
        "4 1 0:41 / /a/b/x/file.jpg rw - tmpfs tmpfs rw\n");
    ASSERT_TRUE(parsed.ok());
    auto table = std::make_shared<const fs::MountTable>(std::move(*parsed));
    const auto plain = CleaningRules::volumeLookup(table);
    // Deep folders first, so later ones are answered from parents met on the way up; then paths
    // not in normal form, which must not be answered from the cache under their raw bytes.
    const std::vector<std::string> paths = {
        "/a/b/c/d/e/f.jpg", "/a/b/c/d/g.jpg", "/a/b/c/h.jpg", "/a/b/x/y.jpg", "/a/b/x/file.jpg", "/a/b/c", "/a/bc/f.jpg",
        "/a/b.jpg",         "/z/y/x.jpg",     "/a/b/../c/f.jpg", "/a/b//c/f.jpg", "/a/./b/c/f.jpg", "/a/b/c/", "/a/b/c/..",
        "/",                "/a",             "/a/b/x/file.jpg/",
    };
    for (const auto& order : {paths, std::vector<std::string>(paths.rbegin(), paths.rend())}) {
        // A new lookup for each order starts with nothing remembered, so the reversed run really
        // meets the shallow paths first. The second round then asks again with the answers already
        // held.
        const auto byFolder = volumeLookupByFolder(table);
        for (int round = 0; round < 2; ++round) {
            for (const auto& path : order) EXPECT_EQ(byFolder(FileUrl(path)), plain(FileUrl(path))) << path;
        }
    }
}

// Uses real files in a temporary folder, because the fetch reads the system's own mounts here and
// the made-up /data volumes would not be among them.
TEST_F(CleaningItemsFetchTests, WithoutALookupTheRunningSystemsMountsAreRead) {
    quorin::testing::TempDir folder;
    const FileUrl root(folder.path(), true);
    const auto real = std::make_shared<const ScanLocation>(root, TZBookmarkedURLTransformer::dataFromURL(root), folder.path().string());
    ResultsStoreContext(*store.context).setScanLocations({scanLocation, real});
    std::vector<Copy> copies;
    for (std::int64_t identifier : {1, 2}) {
        const auto path = folder.path() / ("copy" + std::to_string(identifier) + ".jpg");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // `stat` reads it.
        std::ofstream(path) << "same";
        struct stat facts {};
        ASSERT_EQ(::stat(path.c_str(), &facts), 0);
        FileSpec spec;
        spec.relative = {path.filename().string()};
        // The real device and inode are recorded. Both files sit in one folder and so share a
        // device, which copy 2 needs to be a link target for copy 1.
        spec.device = facts.st_dev;
        spec.inode = facts.st_ino;
        copies.push_back({identifier, fileNode(real, spec), identifier == 1});
    }
    group(copies, 2);
    // Leaves out the lookup argument, which is the path under test.
    auto items = fetchCleaningItems(42, *store.context);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 1u);
    ASSERT_TRUE(items->front()->original());
    EXPECT_EQ(items->front()->original()->identifier, 2);
}
