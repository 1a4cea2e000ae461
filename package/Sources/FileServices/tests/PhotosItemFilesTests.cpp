// Item files of both library layouts and their join with the items' facts.

#include "FileServices/Sources/PhotosLibrary/PhotosItemFiles.h"

#include <gtest/gtest.h>

#include <set>

#include "FileServices/tests/PhotosLibraryTestSupport.h"

using namespace quorin;
using namespace photostest;

namespace {

// Fills in just the identifier and the file name, the two facts the joins below can match on. The
// date, sizes and the remaining fields stay blank, so a test that depends on one of them needs its
// own info object.
PhotosItemInfoPtr photosInfo(const std::string& identifier, const std::string& filename) {
    return std::make_shared<PhotosItemInfo>(identifier, std::nullopt, QDateTime(), false, 0, 0, filename, nullptr);
}

// Holds one library on disk and a separate cache folder. Tests write files or database rows
// through the fixture first, then ask for a library node of a chosen version, and compare the
// outcome as short text lines.
class PhotosItemFilesTests : public ::testing::Test {
protected:
    // Builds a fresh reader per call, so state kept inside one reader cannot carry over to the
    // next. Database copies go below the cache folder, and the logger is the walk fixture's, which
    // is why tests can read messages back through fixture.walk.log. By default the walk is never
    // cancelled.
    PhotosItemFiles files(const MatchingDirectoryNodePtr& library, std::function<bool()> canContinue = [] { return true; }) {
        PhotosItemFilesOptions options;
        options.database.copiesRoot = cache.path() / "copies";
        options.logger = &fixture.walk.log.logger();
        return PhotosItemFiles(library, std::move(canContinue), options);
    }
    std::string relative(const MatchingNodePtr& node) const {
        return node ? std::filesystem::relative(node->url()->path(), fixture.library).string() : "<none>";
    }
    // "kind relative-path unique/group" per file, in listing order.
    std::vector<std::string> describeItems(const PhotosItemFiles::Items& items) const {
        std::vector<std::string> lines;
        for (const auto& item : items) {
            // An item without a unique identifier prints "-" in its place: a master in group G1
            // ends in "-/G1", while a preview of U1 in that group ends in "U1/G1".
            lines.push_back(std::string(rawValue(item.directory)) + " " + relative(item.node) + " " +
                            item.identifier->uniqueIdentifier().value_or("-") + "/" + item.identifier->groupIdentifier());
        }
        return lines;
    }

    PhotosLibraryFixture fixture;
    xdg::TemporaryFolder cache{"photos-cache"};
};

}  // namespace

TEST(PhotosItemFilesBasics, KindsAndLayoutsFollowTheirNamesAndVersions) {
    // Round trip: the raw name of a kind must parse back to the same kind. The two checks after it
    // show that the match is case-sensitive and that an empty name is no kind.
    for (const auto directory : kValidDirectories) EXPECT_EQ(validDirectory(rawValue(directory)), directory);
    EXPECT_EQ(validDirectory("masters"), std::nullopt);
    EXPECT_EQ(validDirectory(""), std::nullopt);

    PhotosLibraryFixture fixture;
    // The layout switches between 2058 and 2059. A node without media-library info has no version
    // at all and counts as the older folder layout.
    const std::pair<std::optional<std::int64_t>, PhotosLibraryLayout> cases[] = {
        {std::nullopt, PhotosLibraryLayout::folders},
        {2058, PhotosLibraryLayout::folders},
        {2059, PhotosLibraryLayout::database},
        {6000, PhotosLibraryLayout::database},
    };
    for (const auto& [version, layout] : cases) {
        EXPECT_EQ(photosLibraryLayout(*fixture.libraryNode(version)), layout) << version.value_or(-1);
    }
}

TEST_F(PhotosItemFilesTests, TheFolderLayoutIsWalkedAndJoinedByNameThenGroup) {
    // In this layout the identifiers come from the path. A master lies at date/group/file, while
    // previews and thumbnails have one more folder, date/group/unique/file. A master therefore
    // yields a group but no unique identifier.
    fixture.writeLibraryFile("Masters/2019/01/02/G1/IMG_1.jpg");
    fixture.writeLibraryFile("Previews/2019/01/02/G1/U1/IMG_1.jpg");
    fixture.writeLibraryFile("Thumbnails/2019/01/02/G1/U1/IMG_1_thumb.jpg");
    fixture.writeLibraryFile("Thumbnails/2019/01/02/G1/U1/IMG_1_mini.jpg");
    // The same name in a second group with partner files: a second node for the same item.
    fixture.writeLibraryFile("Masters/2019/01/03/G2/IMG_1.jpg");
    fixture.writeLibraryFile("Previews/2019/01/03/G2/U1/IMG_1.jpg");
    // Two masters in one group: no single master, the preview stands for the item.
    fixture.writeLibraryFile("Masters/2019/02/01/G3/IMG_3.jpg");
    fixture.writeLibraryFile("Masters/2019/02/02/G3/IMG_3.jpg");
    fixture.writeLibraryFile("Previews/2019/02/01/G3/U3/IMG_3.jpg");
    // Paths that form no identifier, and a master without partner files.
    fixture.writeLibraryFile("Masters/stray.jpg");
    fixture.writeLibraryFile("Masters/2019/03/01/G4/IMG_4.jpg");
    // Version 2058 is the highest that still selects the folder layout, so the fetch below walks
    // the folders. No database is written in this test.
    const auto library = fixture.libraryNode(2058);

    const auto found = files(library).fetchPhotosLibraryItemNodesBaseOnFileSystem();
    ASSERT_TRUE(found.ok()) << describe(found.error());
    const auto lines = describeItems(*found);
    // A multiset ignores the order of files within a kind but still counts repeats, so a file
    // listed twice would fail the comparison.
    const std::multiset<std::string> listed(lines.begin(), lines.end());
    EXPECT_EQ(listed, (std::multiset<std::string>{
                          "Masters Masters/2019/01/02/G1/IMG_1.jpg -/G1",
                          "Masters Masters/2019/01/03/G2/IMG_1.jpg -/G2",
                          "Masters Masters/2019/02/01/G3/IMG_3.jpg -/G3",
                          "Masters Masters/2019/02/02/G3/IMG_3.jpg -/G3",
                          "Masters Masters/2019/03/01/G4/IMG_4.jpg -/G4",
                          "Previews Previews/2019/01/02/G1/U1/IMG_1.jpg U1/G1",
                          "Previews Previews/2019/01/03/G2/U1/IMG_1.jpg U1/G2",
                          "Previews Previews/2019/02/01/G3/U3/IMG_3.jpg U3/G3",
                          "Thumbnails Thumbnails/2019/01/02/G1/U1/IMG_1_thumb.jpg U1/G1",
                          "Thumbnails Thumbnails/2019/01/02/G1/U1/IMG_1_mini.jpg U1/G1",
                      }));
    ASSERT_FALSE(lines.empty());
    // The multiset above has lost the order, so the ends of the original list are checked here:
    // masters come before previews, and thumbnails close the list.
    EXPECT_EQ(lines.front().rfind("Masters ", 0), 0u) << "masters first";
    EXPECT_EQ(lines.back().rfind("Thumbnails ", 0), 0u) << "thumbnails last";

    // U1 matches IMG_1.jpg in groups G1 and G2 and gets a node for each. U4 has a master in G4 but
    // no preview or thumbnail carrying its identifier, and U9 matches no file, so neither gets a
    // node.
    const auto nodes = files(library).buildItemNodes({photosInfo("U1", "IMG_1.jpg"), photosInfo("U3", "IMG_3.jpg"), photosInfo("U4", "IMG_4.jpg"),
                                                      photosInfo("U9", "missing.jpg")},
                                                     *found);
    // The key joins the identifier with the master path, because U1 alone would not tell its two
    // nodes apart.
    std::map<std::string, std::string> byMaster;
    for (const auto& node : nodes) {
        std::string members = relative(node->previewNode()) + " thumbnails:" + std::to_string(node->thumbnailNodes().size());
        byMaster[node->photosIdentifier() + " " + relative(node->masterNode())] = members;
    }
    EXPECT_EQ(byMaster, (std::map<std::string, std::string>{
                            {"U1 Masters/2019/01/02/G1/IMG_1.jpg", "Previews/2019/01/02/G1/U1/IMG_1.jpg thumbnails:2"},
                            {"U1 Masters/2019/01/03/G2/IMG_1.jpg", "Previews/2019/01/03/G2/U1/IMG_1.jpg thumbnails:0"},
                            {"U3 <none>", "Previews/2019/02/01/G3/U3/IMG_3.jpg thumbnails:0"},
                        }));
}

TEST_F(PhotosItemFilesTests, TheDatabaseLayoutListsMastersJoinedToTheirFirstVersion) {
    PhotosDatabaseRows rows;
    rows.item("V1", "2019/a.jpg");
    rows.item("V2", "2019/b.jpg");
    // V1-edit points at the same master as V1 but comes later in the table. The master must be
    // listed once, under V1.
    rows.versions.push_back({"V1-edit", "M-V1", "second version of the first master"});
    rows.masters.push_back({"M-orphan", "2019/orphan.jpg", "orphan.jpg"});  // no version
    rows.item("V-gone", "2019/gone.jpg");
    rows.item("V-trashed", "2019/trashed.jpg");
    // item() appends its master last, so back() is the master of V-trashed. Its version row stays
    // untrashed, which leaves the master's flag as the reason for dropping it.
    rows.masters.back().trashed = true;
    fixture.writeLibrary(rows);
    // writeLibrary creates a file for every master row, so this one has to be removed afterwards.
    // The orphan and trashed masters keep their files and must be left out because of their rows.
    std::filesystem::remove(fixture.library / "Masters/2019/gone.jpg");
    const auto library = fixture.libraryNode(2059);

    const auto found = files(library).fetchPhotosLibraryItemNodesBaseOnFileSystem();
    ASSERT_TRUE(found.ok()) << describe(found.error());
    // In the database layout the version's uuid serves as both unique and group identifier, hence
    // "V1/V1". The vector comparison also fixes the order, which follows the master rows.
    EXPECT_EQ(describeItems(*found), (std::vector<std::string>{"Masters Masters/2019/a.jpg V1/V1", "Masters Masters/2019/b.jpg V2/V2"}));

    // The file names given here match nothing on disk, so the join can succeed only through the
    // identifier. V-none has no listed file and yields no node.
    const auto nodes = files(library).buildItemNodes({photosInfo("V2", "ignored"), photosInfo("V1", "ignored"), photosInfo("V-none", "x")}, *found);
    std::set<std::string> joined;
    for (const auto& node : nodes) joined.insert(node->photosIdentifier() + " " + relative(node->masterNode()));
    EXPECT_EQ(joined, (std::set<std::string>{"V1 Masters/2019/a.jpg", "V2 Masters/2019/b.jpg"}));
}

TEST_F(PhotosItemFilesTests, MasterPathsThatLeaveTheLibraryAreSkipped) {
    const auto outside = fixture.tree.file("outside.jpg", "not the library's");
    fixture.masterFile("inside/kept.jpg");
    std::filesystem::create_directories(fixture.library / "Masters/links");
    // The link leads to the folder that holds outside.jpg, so "links/out/outside.jpg" contains no
    // ".." and opens a real file, yet it ends up outside the library.
    std::filesystem::create_symlink(outside.parent_path(), fixture.library / "Masters/links/out");
    PhotosDatabaseRows rows;
    rows.item("kept", "inside/kept.jpg");
    // Not every path here leads outside: "./inside/kept.jpg" names the same existing file as the
    // kept item and is still skipped. The empty path names no file below Masters.
    for (const auto& [uuid, path] : std::vector<std::pair<std::string, std::string>>{
             {"parent", "../../outside.jpg"},
             {"dotdot-inside", "inside/../../../outside.jpg"},
             {"absolute", outside.string()},
             {"dot", "./inside/kept.jpg"},
             {"through-link", "links/out/outside.jpg"},
             {"empty", ""},
         }) {
        // Each bad path gets an untrashed master and a matching version, so a missing version or a
        // trash flag cannot be what removes it.
        rows.masters.push_back({"M-" + uuid, path, "outside.jpg"});
        rows.versions.push_back({uuid, "M-" + uuid, uuid});
    }
    // Writes the database alone. writeLibrary would also create a file at every master path,
    // including those that point out of the library.
    writeDatabase(fixture.database(), rows);

    const auto found = files(fixture.libraryNode(2059)).fetchPhotosLibraryItemNodesBaseOnDatabase();
    ASSERT_TRUE(found.ok()) << describe(found.error());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(describeItems(**found), std::vector<std::string>{"Masters Masters/inside/kept.jpg kept/kept"});
}

TEST_F(PhotosItemFilesTests, AMissingDatabaseListsNothingWithALogLineAndADamagedOneFails) {
    // A master file is present but no database. The empty result below shows that the 2059 layout
    // does not fall back to walking the folders.
    fixture.masterFile("a.jpg");
    const auto library = fixture.libraryNode(2059);
    const auto missing = files(library).fetchPhotosLibraryItemNodesBaseOnFileSystem();
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());
    EXPECT_NE(fixture.walk.log.text().find("No Photos library database"), std::string::npos) << fixture.walk.log.text();

    std::filesystem::create_directories(fixture.database().parent_path());
    // A run of 4096 "x" characters lacks the SQLite file header, so the file exists but cannot be
    // read as a database.
    std::ofstream(fixture.database()) << std::string(4096, 'x');
    const auto damaged = files(library).fetchPhotosLibraryItemNodesBaseOnFileSystem();
    ASSERT_FALSE(damaged.ok());
    EXPECT_NE(fixture.walk.log.text().find("Reading the Photos library database"), std::string::npos) << fixture.walk.log.text();
}

TEST_F(PhotosItemFilesTests, CancellationKeepsWalkedFilesButDropsTheDatabaseListing) {
    fixture.writeLibraryFile("Masters/2019/01/02/G1/IMG_1.jpg");
    fixture.writeLibraryFile("Previews/2019/01/02/G1/U1/IMG_1.jpg");
    PhotosDatabaseRows rows;
    rows.item("V1", "2019/01/02/G1/IMG_1.jpg");
    // The same master file is now reachable through both layouts. The version passed to
    // libraryNode and the method called decide which one is used.
    writeDatabase(fixture.database(), rows);

    // Eight answers carry the walk through "Masters" (one for the kind, one per node of the
    // breadth-first walk and one that finds it over); the next stops it before "Previews".
    auto budget = std::make_shared<int>(8);
    // The counter is shared because std::function may copy the lambda, and copies must draw on one
    // budget. Starting from 8, the test "> 0" is true for the values 8 down to 1 and false at the
    // ninth call.
    const auto stopSoon = [budget] { return (*budget)-- > 0; };
    const auto walked = files(fixture.libraryNode(2058), stopSoon).fetchPhotosLibraryItemNodesBaseOnDirectory();
    EXPECT_EQ(describeItems(walked), std::vector<std::string>{"Masters Masters/2019/01/02/G1/IMG_1.jpg -/G1"});
    // Cancelled from the first question on. The result is a success holding no value, which
    // differs both from an error and from an empty listing.
    const auto listed = files(fixture.libraryNode(2059), [] { return false; }).fetchPhotosLibraryItemNodesBaseOnDatabase();
    ASSERT_TRUE(listed.ok());
    EXPECT_FALSE(listed->has_value());
}

TEST_F(PhotosItemFilesTests, AnItemNodeNeedsFilesAndTakesOnlyASingleMasterOrPreview) {
    const auto library = fixture.libraryNode(2059);
    auto itemFiles = files(library);
    // Writes a real file and wraps its node as a listed item. The identifier is the same for all
    // of them, and the kind is passed in by the caller, so the tests below vary just the number of
    // files per kind.
    const auto fileItem = [&](const std::string& relative, ValidDirectory directory) {
        auto node = itemFiles.fileNode(fixture.writeLibraryFile(relative));
        EXPECT_NE(node, nullptr) << relative;
        return ItemFromFileSystem{node, std::make_shared<const QNPhotosLibraryItemIdentifier>("U", "G"), directory};
    };
    EXPECT_EQ(itemFiles.buildItemNode({}, photosInfo("U", "a.jpg")), nullptr);

    const auto master = fileItem("Masters/a.jpg", ValidDirectory::masters);
    const auto preview = fileItem("Previews/a.jpg", ValidDirectory::previews);
    const auto secondPreview = fileItem("Previews/b.jpg", ValidDirectory::previews);
    const auto thumbnail = fileItem("Thumbnails/a.jpg", ValidDirectory::thumbnails);
    // One master and one thumbnail are taken as they are, while two previews leave the preview
    // empty rather than picking the first. The node is still built from the rest.
    const auto node = itemFiles.buildItemNode({master, preview, secondPreview, thumbnail}, photosInfo("U", "a.jpg"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->masterNode(), master.node);
    EXPECT_EQ(node->previewNode(), nullptr) << "two previews: none is the preview";
    EXPECT_EQ(node->thumbnailNodes(), std::vector<MatchingNodePtr>{thumbnail.node});
    EXPECT_EQ(itemFiles.fileNode(fixture.library / "Masters"), nullptr) << "a folder is no item file";
}
