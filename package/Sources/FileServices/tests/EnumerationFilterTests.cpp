#include <gtest/gtest.h>

#include <limits>

#include "FileServices/Sources/Enumeration/EnumerationFilter.h"

using namespace quorin;

namespace {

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
        std::optional<fs::EntryStat> stat;
        bool accepted;
    };
    const auto folder = statOf(fs::EntryKind::directory, 4096);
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
        const EnumeratedItem item{path, cases[i].stat ? &*cases[i].stat : nullptr, std::nullopt};
        EXPECT_EQ(filter(item), cases[i].accepted);
    }
}
