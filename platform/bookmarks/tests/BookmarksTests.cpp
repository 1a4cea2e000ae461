/*
 * Tests the record encoding, the choice of volume, the making and resolving of bookmarks, and the
 * parsing of mountinfo text. Nothing is really mounted: files live in a temporary folder, and
 * FixedVolumeTable claims that a volume sits at one of its subfolders, using the files' real
 * device number. Moving a mount is played by renaming that subfolder and passing a second table.
 * Two tests also touch the running system's table, one by a default argument and one directly.
 */
#include "platform/bookmarks/Bookmarks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/defaults/tests/TemporaryFolder.h"

using namespace quorin::bookmarks;

namespace {

// The bytes ff and fe never occur in valid UTF-8, so a path that is converted as text on its way,
// instead of being kept as raw bytes, shows up as a mismatch.
const std::string kOddName = "name-\xff\xfe";

void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "x";
}

// Uses lstat() like the code under test, so both see the same device number. A failed call is
// reported but does not stop the test.
std::uint64_t deviceOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_dev;
}

// A file in a folder "mnt/sub" of a fresh temporary folder, where a volume is mounted in the tests'
// volume tables.
struct FileBelowMount {
    TemporaryFolder folder;
    // Members are initialised in the order they are declared: this needs the folder, and the file
    // below needs this. The constructor body then creates what the paths name, and reads the
    // device once the file exists.
    std::filesystem::path mount = folder.path() / "mnt";
    std::filesystem::path file = mount / "sub" / kOddName;
    std::uint64_t device = 0;

    FileBelowMount() {
        std::filesystem::create_directories(mount / "sub");
        touch(file);
        device = deviceOf(file);
    }
};

}  // namespace

TEST(BookmarkRecordTests, EncodingIsFrozen) {
    BookmarkRecord record{"/a/\xff", 0x0102, 0x0304, "U-1", "/x"};
    const std::vector<std::uint8_t> expected = {
        'Q', 'Z', 'B', 'M', 1, 0,                         // magic, version 1
        4, 0, 0, 0, '/', 'a', '/', 0xff,                  // path
        0x02, 0x01, 0, 0, 0, 0, 0, 0,                     // device
        0x04, 0x03, 0, 0, 0, 0, 0, 0,                     // inode
        3, 0, 0, 0, 'U', '-', '1',                        // volume UUID
        2, 0, 0, 0, '/', 'x',                             // path inside the volume
    };
    EXPECT_EQ(record.encode(), expected);
    // Decodes the literal bytes, not the output of encode(): a change made to both directions
    // alike would still round-trip, but fails here.
    auto decoded = BookmarkRecord::decode(expected);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, record);
}

TEST(BookmarkRecordTests, MalformedDataIsRejected) {
    const auto good = BookmarkRecord{"/p", 1, 2, "", "/p"}.encode();
    auto withVersion = good;
    // Offset 4, just after the magic, is the low byte of the version.
    withVersion[4] = 2;
    auto trailing = good;
    trailing.push_back(0);
    // encode() does not check paths, which lets these three records carry what only decode()
    // refuses.
    auto relative = BookmarkRecord{"p", 1, 2, "", "/p"}.encode();
    auto escaping = BookmarkRecord{"/p", 1, 2, "", "/../p"}.encode();
    // The explicit length of 4 keeps the NUL and the "q" after it; without it the string would end
    // at "/p" and be valid.
    auto nul = BookmarkRecord{std::string("/p\0q", 4), 1, 2, "", "/p"}.encode();
    auto hugeLength = good;
    // Offsets 6 to 9 hold the path's length, lowest byte first. Setting the first and last turns 2
    // into 0x7f0000ff, far above both the cap and the data that follows.
    hugeLength[6] = 0xff;
    hugeLength[9] = 0x7f;
    struct Case {
        std::vector<std::uint8_t> data;
        int code;
    };
    // The first two cases end before the magic and before the version. The one cut by a byte
    // leaves the last field announcing two bytes with one remaining.
    const std::vector<Case> cases = {
        {{}, BookmarkRecord::malformed},
        {{'Q', 'Z', 'B', 'M'}, BookmarkRecord::malformed},
        {withVersion, BookmarkRecord::unsupportedVersion},
        {trailing, BookmarkRecord::malformed},
        {std::vector<std::uint8_t>(good.begin(), good.end() - 1), BookmarkRecord::malformed},
        {relative, BookmarkRecord::malformed},
        {escaping, BookmarkRecord::malformed},
        {nul, BookmarkRecord::malformed},
        {hugeLength, BookmarkRecord::malformed},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto decoded = BookmarkRecord::decode(cases[i].data);
        // The index names the failing case, since the cases share one loop.
        ASSERT_FALSE(decoded.ok()) << i;
        EXPECT_TRUE(decoded.error().is(BookmarkRecord::kErrorDomain, cases[i].code)) << i;
    }
}

TEST(BookmarksTests, ResolutionTable) {
    const FileBelowMount below;
    // The names bind to the members by position, so reordering FileBelowMount would silently
    // change what they mean.
    const auto& [folder, mount, file, device] = below;
    // A filesystem with a UUID mounted at `mount`; the rest of the tree is on an unnamed one.
    const FixedVolumeTable volumes({Volume{"/", "/", device + 1, ""}, Volume{mount, "/", device, "UUID-1"}});

    // The added slash must vanish in normalisation, or the recorded path below would not equal the
    // file's.
    auto created = createBookmark(file.string() + "/", volumes);
    ASSERT_TRUE(created.ok());
    const auto record = *created;
    EXPECT_EQ(record.path, file);
    EXPECT_EQ(record.volumeUuid, "UUID-1");
    EXPECT_EQ(record.pathInVolume, std::filesystem::path("/sub") / kOddName);
    auto roundTrip = BookmarkRecord::decode(record.encode());
    ASSERT_TRUE(roundTrip.ok());
    EXPECT_EQ(*roundTrip, record);

    // Same path, same inode: resolves, not stale.
    auto same = resolveBookmark(record, volumes);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->path, file);
    EXPECT_FALSE(same->isStale);

    // Same path, another inode: resolves, stale.
    // Made while the old one exists, so its inode differs; then renamed over it.
    touch(mount / "sub" / "replacement");
    // A rename keeps the replacement's inode, so the path exists again at once but with a number
    // other than the recorded one.
    std::filesystem::rename(mount / "sub" / "replacement", file);
    auto replaced = resolveBookmark(record, volumes);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, file);
    EXPECT_TRUE(replaced->isStale);

    // Path missing: found again through the volume UUID, wherever it is mounted now.
    const auto remounted = folder.path() / "mnt2";
    // Plays a remount: the recorded path disappears, while the file keeps its inode. The result is
    // stale all the same, because it was reached through the volume and not at the recorded path.
    std::filesystem::rename(mount, remounted);
    const FixedVolumeTable moved({Volume{"/", "/", device + 1, ""}, Volume{remounted, "/", device, "UUID-1"}});
    auto found = resolveBookmark(record, moved);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, remounted / "sub" / kOddName);
    EXPECT_TRUE(found->isStale);

    // Neither the path nor the volume: none.
    const FixedVolumeTable gone({Volume{"/", "/", device + 1, ""}});
    EXPECT_FALSE(resolveBookmark(record, gone));
    // The volume is still listed under its UUID here, but the candidate path no longer exists, so
    // a matching volume alone is not enough.
    std::filesystem::remove(remounted / "sub" / kOddName);
    EXPECT_FALSE(resolveBookmark(record, moved));
}

TEST(BookmarksTests, BindMountRootsAndSiblingNames) {
    const std::vector<Volume> volumes = {
        Volume{"/", "/", 1, "ROOT"},
        Volume{"/media/data", "/exports", 2, "DATA"},
        Volume{"/media/dat", "/", 3, "OTHER"},
    };
    // Both "/" and "/media/data" contain this path; the second wins by its device, 2, and it is
    // also the longer. "/media/dat" is a prefix of the text only and drops out.
    auto volume = volumeContaining("/media/data/x", 2, volumes);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->uuid, "DATA");
    // "/media/dat" is no folder of "/media/data/x".
    EXPECT_EQ(volumeContaining("/media/datax/y", 9, volumes)->uuid, "ROOT");
    // A mount point counts as lying on its own volume, so "/media/dat" is chosen over "/".
    EXPECT_EQ(volumeContaining("/media/dat", 3, volumes)->uuid, "OTHER");
}

TEST(BookmarksTests, UnreachablePathCannotBeBookmarked) {
    TemporaryFolder folder;
    // Uses the system's volume table by default, but lstat() fails before any volume is asked for.
    auto created = createBookmark(folder.path() / "missing");
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().code(), ENOENT);
}

TEST(VolumeTableTests, ParsesMountInfo) {
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:2 /exports /media/my\\040disk rw - ext4 /dev/sda2 rw\n"
        "bad line\n"
        "41 22 0:5 / /proc rw - proc proc rw";
    // The UUID is keyed by makedev(8, 2), the same number the parser builds from the "8:2" of the
    // second line.
    const auto volumes = VolumeTable::parseMountInfo(text, {{makedev(8, 2), "ABCD"}});
    // Four lines give three volumes: "bad line" has two fields where at least five are needed. The
    // last line counts although no newline ends it.
    ASSERT_EQ(volumes.size(), 3u);
    // The escape \040 is octal for 32, a space.
    EXPECT_EQ(volumes[1].mountPoint, "/media/my disk");
    EXPECT_EQ(volumes[1].root, "/exports");
    EXPECT_EQ(volumes[1].uuid, "ABCD");
    EXPECT_EQ(volumes[0].uuid, "");
    EXPECT_EQ(volumes[2].device, makedev(0, 5));
    // Reads the real mount table, so this needs a system with /proc mounted.
    EXPECT_FALSE(VolumeTable::system()->volumes()->empty());
}

// A location written plainly and written the long way round makes one record, whatever volume it
// lies on and however that volume's mount point and root are written.
TEST(BookmarksTests, ALocationMakesOneRecordHoweverItIsWritten) {
    const FileBelowMount below;
    const auto& [folder, mount, file, device] = below;
    // Its device differs from the file's on purpose, so it is chosen only when no other volume
    // contains the location.
    const Volume elsewhere{"/", "/", device + 1, "ROOT"};
    // The expected path is the location as seen from the filesystem's root. In the case of the
    // longer name, the volume at "mntx" has the matching device but does not contain the file, so
    // the root volume must win: containment comes before the device.
    const struct {
        const char* name;
        std::filesystem::path location;
        std::vector<Volume> volumes;
        std::filesystem::path pathInVolume;
        std::string uuid;
    } cases[] = {
        {"on the root volume", file, {Volume{"/", "/", device, "ROOT"}}, file, "ROOT"},
        {"on a mounted volume", file, {elsewhere, Volume{mount, "/", device, "M"}}, std::filesystem::path("/sub") / kOddName, "M"},
        {"on a bind mount", file, {elsewhere, Volume{mount, "/exports", device, "M"}}, std::filesystem::path("/exports/sub") / kOddName, "M"},
        {"under a mount point with a trailing slash", file, {elsewhere, Volume{mount.string() + "/", "/exports/", device, "M"}},
         std::filesystem::path("/exports/sub") / kOddName, "M"},
        {"beside a mount point of a longer name", file, {elsewhere, Volume{mount.string() + "x", "/", device, "M"}}, file, "ROOT"},
        {"the mount point itself", mount, {elsewhere, Volume{mount, "/exports", device, "M"}}, "/exports", "M"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const FixedVolumeTable volumes(each.volumes);
        const auto relative = each.location.lexically_relative(folder.path());
        // Five spellings of one location: plain, with a trailing slash, through ".", through
        // "mnt/..", and with a doubled slash. Each must come out as the first.
        const std::filesystem::path spellings[] = {
            each.location,
            each.location.string() + "/",
            folder.path() / "." / relative,
            folder.path() / "mnt" / ".." / relative,
            folder.path().string() + "//" + relative.string(),
        };
        for (const auto& spelling : spellings) {
            SCOPED_TRACE(spelling.string());
            auto created = createBookmark(spelling, volumes);
            ASSERT_TRUE(created.ok());
            // Compares the native strings because path equality goes by components and would
            // accept a doubled slash as equal.
            EXPECT_EQ(created->path.native(), each.location.native());
            EXPECT_EQ(created->pathInVolume.native(), each.pathInVolume.native());
            EXPECT_EQ(created->volumeUuid, each.uuid);
        }
    }
}
