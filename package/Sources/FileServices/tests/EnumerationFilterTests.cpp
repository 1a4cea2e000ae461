/*
 * Runs the minimum-size and image filters over hand-built items, each made of a path, an optional
 * stat and an optional type identifier. An item that could not be stated carries a null stat
 * pointer, and both filters reject it. Folders pass both filters, whatever their size or name.
 */
#include <gtest/gtest.h>

#include <limits>

#include "FileServices/Sources/Enumeration/EnumerationFilter.h"

using namespace quorin;

namespace {

// Sets only the kind and the size; the other fields keep their defaults.
fs::EntryStat statOf(fs::EntryKind kind, std::uint64_t size) {
    fs::EntryStat stat;
    stat.kind = kind;
    stat.size = size;
    return stat;
}

}  // namespace

TEST(EnumerationFilterTests, MinimumSizeLetsFoldersAndStrictlyLargerFilesThrough) {
    struct Case {
        std::int64_t minimum;
        // Empty stands for an entry that could not be stated; the loop turns it into a null
        // pointer.
        std::optional<fs::EntryStat> stat;
        bool accepted;
    };
    // At 4096 bytes this folder is below the 50000 minimum and still accepted, which shows that
    // the limit is not applied to folders.
    const auto folder = statOf(fs::EntryKind::directory, 4096);
    // The comparison is strict, so a minimum of 0 rejects empty files and -1 lets them through.
    // The last two rows guard the step from signed to unsigned: a size of the largest uint64 must
    // count as larger than the largest int64, whereas a plain cast to signed would make it -1 and
    // reject it.
    const Case cases[] = {
        {50000, statOf(fs::EntryKind::regular, 50000), false},  // exactly the minimum
        {50000, statOf(fs::EntryKind::regular, 50001), true},
        {50000, statOf(fs::EntryKind::regular, 0), false},
        {50000, statOf(fs::EntryKind::directory, 0), true},
        {50000, folder, true},
        {std::numeric_limits<std::int64_t>::max(), folder, true},
        {50000, statOf(fs::EntryKind::symbolicLink, 60000), true},  // the link's own size counts
        {50000, std::nullopt, false},                                // could not be stated
        {0, statOf(fs::EntryKind::regular, 0), false},
        {0, statOf(fs::EntryKind::regular, 1), true},
        {-1, statOf(fs::EntryKind::regular, 0), true},
        {std::numeric_limits<std::int64_t>::min(), statOf(fs::EntryKind::regular, 0), true},
        {std::numeric_limits<std::int64_t>::max(), statOf(fs::EntryKind::regular, std::numeric_limits<std::uint64_t>::max()), true},
        {std::numeric_limits<std::int64_t>::max(), statOf(fs::EntryKind::regular, std::numeric_limits<std::int64_t>::max()), false},
    };
    const std::filesystem::path path = "/photos/a.jpg";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto filter = EnumerationFilter::minimumSize(cases[i].minimum);
        // The item points into the table instead of copying the stat, so the table has to outlive
        // the filter call.
        const EnumeratedItem item{path, cases[i].stat ? &*cases[i].stat : nullptr, std::nullopt};
        EXPECT_EQ(filter(item), cases[i].accepted);
    }
}

TEST(EnumerationFilterTests, ImageLetsFoldersImagesAndPhotoLibrariesThrough) {
    struct Case {
        const char* name;
        std::optional<fs::EntryKind> kind;  // none: could not be stated
        // When set, it decides instead of the name: "no-extension" passes as public.jpeg, while
        // "picture.jpg" is refused as public.mpeg-4.
        std::optional<std::string_view> typeIdentifier;
        bool accepted;
    };
    const Case cases[] = {
        {"Trips", fs::EntryKind::directory, std::nullopt, true},
        {"Trip.mp4", fs::EntryKind::directory, std::nullopt, true},  // a folder whatever its name
        {"IMG_0001.heic", fs::EntryKind::regular, std::nullopt, true},
        {"IMG_0002.JPG", fs::EntryKind::regular, std::nullopt, true},  // capitals go through the type identifier
        {"scan.png", fs::EntryKind::regular, std::nullopt, true},
        {"old.pcx", fs::EntryKind::regular, std::nullopt, true},
        {"clip.mp4", fs::EntryKind::regular, std::nullopt, false},
        {"photos.zip", fs::EntryKind::regular, std::nullopt, false},
        {"song.mp3", fs::EntryKind::regular, std::nullopt, false},
        {"notes.txt", fs::EntryKind::regular, std::nullopt, false},
        {"README", fs::EntryKind::regular, std::nullopt, false},
        {"link.jpg", fs::EntryKind::symbolicLink, std::nullopt, false},  // the link is no image
        {"pipe.jpg", fs::EntryKind::fifo, std::nullopt, false},
        {"socket.jpg", fs::EntryKind::socket, std::nullopt, false},
        {"gone.jpg", std::nullopt, std::nullopt, false},
        // What the walk already knows is taken as it stands.
        {"no-extension", fs::EntryKind::regular, "public.jpeg", true},
        {"picture.jpg", fs::EntryKind::regular, "public.mpeg-4", false},
    };
    const auto filter = EnumerationFilter::image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = std::filesystem::path("/home/someone/Pictures") / c.name;
        // A named local, because the item below takes its address and a temporary would be gone
        // before the filter reads it.
        const auto stat = c.kind ? std::optional(statOf(*c.kind, 1000)) : std::nullopt;
        EXPECT_EQ(filter({path, stat ? &*stat : nullptr, c.typeIdentifier}), c.accepted);
    }
}

TEST(EnumerationFilterTests, ImageKeepsNamesThatAreNotUTF8) {
    // The bytes FF and FE never occur in valid UTF-8, so a filter that needed the whole name to
    // decode would lose this image. The extension itself is plain ASCII and still has to be
    // recognised.
    const std::filesystem::path path = std::string("/pictures/\xFF\xFE photo.jpeg");
    const auto stat = statOf(fs::EntryKind::regular, 10);
    EXPECT_TRUE(EnumerationFilter::image()({path, &stat, std::nullopt}));
}
