/*
 * Checks how a list of scan locations is reduced to the folders that will be enumerated. Locations
 * without a URL, inside an ignored folder or inside another listed location are dropped, and the
 * rest keep their input order, their own URL and their own filter. The folders are really created
 * under a temporary root, since symbolic links have to be followed to tell whether two paths name
 * the same folder. Most tests go through acceptable(), which returns just the resulting paths for
 * comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileModel/tests/FileModelTestSupport.h"
#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"
#include "Tools/Sources/Coding.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

// Owns the temporary root that a test's locations lie in, so it is declared first in each test and
// outlives them. path() gives the expected text for the same relative name that location() was
// given.
class Folders {
public:
    // Makes the folders (relative to a private temporary root) and a scan location for each.
    ScanLocationPtr location(const std::string& relative) {
        const auto path = root_.path() / relative;
        std::filesystem::create_directories(path);
        // The abbreviated path is made up and does not match the temporary root; the tests compare
        // URL paths only.
        return ScanLocation::make(FileUrl(path, true), "~/" + relative + "/");
    }
    std::string path(const std::string& relative) const { return (root_.path() / relative).string(); }
    const std::filesystem::path& root() const { return root_.path(); }

private:
    xdg::TemporaryFolder root_{"enumeration-specification"};
};

// A location whose bookmark no longer resolves: it has no URL.
ScanLocationPtr unresolvedLocation() {
    // Decodes a hand-written archive, as a location with a working URL could not be made to lose
    // it here. Decoding must still succeed: the result is a location whose url() is empty, not an
    // error.
    auto decoded = filemodeltest::roundTrip<ScanLocation>(
        std::make_shared<filemodeltest::HandWritten>(ScanLocation::kArchiveClassName, [](archive::Encoder& encoder) {
            encoder.encodeString("abbreviatedPath", "~/Gone/");
            encoder.encodeData("urlData", {9, 9, 9});
        }));
    EXPECT_TRUE(decoded.ok());
    // The expectation above does not stop the test, so a failed decode gives null and the caller
    // has to check for it.
    return decoded.ok() ? *decoded : nullptr;
}

// Also checks that each specification carries the URL of its own location. It dereferences both
// the location and its URL, so it relies on specifications never being made for locations that
// lack either.
std::vector<std::string> pathsOf(const std::vector<EnumerationSpecification>& specifications) {
    std::vector<std::string> paths;
    for (const auto& specification : specifications) {
        EXPECT_EQ(specification.url.path().native(), specification.scanLocation->url()->path().native());
        paths.push_back(specification.url.path().native());
    }
    return paths;
}

// Gives all locations the same filter. The filter is never run here, so its minimum of 0 has no
// effect on the paths returned.
std::vector<std::string> acceptable(const std::vector<ScanLocationPtr>& locations, const IgnoredAndWhitelistedPaths& rules = {}) {
    return pathsOf(EnumerationSpecification::acceptableSpecifications(locations, EnumerationFilter::minimumSize(0), rules));
}

}  // namespace

TEST(EnumerationSpecificationTests, NestedLocationsGiveOneSpecificationForTheOuterFolder) {
    Folders folders;
    const auto pictures = folders.location("Pictures");
    const auto trips = folders.location("Pictures/Trips");
    const auto music = folders.location("Music");
    // The inner folder comes first and is still dropped, so the outcome cannot depend on having
    // seen the outer folder already.
    EXPECT_EQ(acceptable({trips, pictures}), (std::vector<std::string>{folders.path("Pictures")}));
    EXPECT_EQ(acceptable({pictures, music, trips}), (std::vector<std::string>{folders.path("Pictures"), folders.path("Music")}));
    EXPECT_EQ(acceptable({pictures, pictures}), (std::vector<std::string>{folders.path("Pictures")}));
    // Whole components, case-sensitively: neither of these lies inside "Pictures".
    const auto picturesOld = folders.location("Pictures Old");
    // Needs a case-sensitive file system; otherwise this would be the same folder as "Pictures".
    const auto upper = folders.location("PICTURES");
    EXPECT_EQ(acceptable({picturesOld, pictures, upper}),
              (std::vector<std::string>{folders.path("Pictures Old"), folders.path("Pictures"), folders.path("PICTURES")}));
}

TEST(EnumerationSpecificationTests, EachLocationKeepsItsFilterAndItsOwnURL) {
    Folders folders;
    const auto small = folders.location("Small");
    const auto large = folders.location("Large");
    // The file of 500 bytes made below tells the two filters apart: it is over 10 but not over
    // 1000.
    const std::vector<LocationSpecification> locations{{small, EnumerationFilter::minimumSize(10)},
                                                       {large, EnumerationFilter::minimumSize(1000)}};
    const auto specifications = EnumerationSpecification::acceptableSpecifications(locations, {});
    // Fatal, because the checks below index both elements.
    ASSERT_EQ(specifications.size(), 2u);
    fs::EntryStat file;
    file.kind = fs::EntryKind::regular;
    file.size = 500;
    const std::filesystem::path path = "/x";
    EXPECT_EQ(specifications[0].scanLocation, small);
    EXPECT_TRUE(specifications[0].filter({path, &file, std::nullopt}));
    EXPECT_EQ(specifications[1].scanLocation, large);
    EXPECT_FALSE(specifications[1].filter({path, &file, std::nullopt}));
}

TEST(EnumerationSpecificationTests, LocationsWithoutURLAreDroppedAndHideNothing) {
    Folders folders;
    const auto pictures = folders.location("Pictures");
    const auto gone = unresolvedLocation();
    ASSERT_TRUE(gone);
    // Confirms that the location exists but has no URL; without this the test could pass for the
    // wrong reason.
    ASSERT_FALSE(gone->url());
    EXPECT_EQ(acceptable({gone, pictures}), (std::vector<std::string>{folders.path("Pictures")}));
    EXPECT_EQ(acceptable({gone}), std::vector<std::string>{});
    // A null location pointer is dropped in the same way as a location without a URL.
    const std::vector<LocationSpecification> withNull{{nullptr, EnumerationFilter::minimumSize(0)},
                                                      {pictures, EnumerationFilter::minimumSize(0)}};
    EXPECT_EQ(pathsOf(EnumerationSpecification::acceptableSpecifications(withNull, {})),
              (std::vector<std::string>{folders.path("Pictures")}));
}

TEST(EnumerationSpecificationTests, IgnoredFoldersDropLocationsByWholeComponentsUnlessLetThrough) {
    Folders folders;
    const auto photo = folders.location("x/Photo");
    const auto photoInside = folders.location("x/Photo/a");
    const auto photosCopy = folders.location("x/Photos Library Copy");
    const auto kept = folders.location("x/Photo/kept/deeper");
    struct Case {
        const char* name;
        std::vector<ScanLocationPtr> locations;
        // The first list holds the ignored folders, the second the paths let through in spite of
        // them.
        IgnoredAndWhitelistedPaths rules;
        std::vector<std::string> expected;
    };
    // With x/Photo ignored, x/Photo/a is dropped, but x/Photo/kept/deeper stays because it lies
    // inside the let-through x/Photo/kept. Letting x/Photo/ab through does not save x/Photo/a, as
    // paths are matched by whole components and not by their leading characters.
    const Case cases[] = {
        {"a sibling whose name starts alike is kept",
         {photosCopy, photoInside},
         {{folders.path("x/Photo")}, {}},
         {folders.path("x/Photos Library Copy")}},
        {"a trailing separator changes nothing",
         {photoInside, photosCopy},
         {{folders.path("x/Photo") + "/"}, {}},
         {folders.path("x/Photos Library Copy")}},
        {"the ignored folder itself is dropped", {photo}, {{folders.path("x/Photo")}, {}}, {}},
        {"let-through paths keep what lies inside them",
         {photoInside, kept},
         {{folders.path("x/Photo")}, {folders.path("x/Photo/kept") + "/"}},
         {folders.path("x/Photo/kept/deeper")}},
        {"a let-through path that is only a name prefix keeps nothing",
         {photoInside},
         {{folders.path("x/Photo")}, {folders.path("x/Photo/a") + "b"}},
         {}},
        {"no rules keep everything", {photosCopy, photoInside}, {}, {folders.path("x/Photos Library Copy"), folders.path("x/Photo/a")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptable(c.locations, c.rules), c.expected);
    }
}

TEST(EnumerationSpecificationTests, OneSpecificationPerFolderWhateverPathNamesIt) {
    Folders folders;
    const auto real = folders.location("real");
    const auto inner = folders.location("real/inner");
    // From here on alias and real are one folder with two paths, and alias/inner is real/inner.
    std::filesystem::create_directory_symlink(folders.root() / "real", folders.root() / "alias");
    const auto alias = ScanLocation::make(FileUrl(folders.root() / "alias", true), "~/alias/");
    ASSERT_TRUE(alias);
    const auto throughAlias = ScanLocation::make(FileUrl(folders.root() / "alias" / "inner", true), "~/alias/inner/");
    ASSERT_TRUE(throughAlias);

    // The same folder twice: the first in input order is kept, with its own URL.
    EXPECT_EQ(acceptable({alias, real}), (std::vector<std::string>{folders.path("alias")}));
    // With the order swapped the other path wins, so neither the link nor its target is preferred
    // as such.
    EXPECT_EQ(acceptable({real, alias}), (std::vector<std::string>{folders.path("real")}));
    // A folder reached through another location's folder lies inside it.
    EXPECT_EQ(acceptable({throughAlias, real}), (std::vector<std::string>{folders.path("real")}));
    // As text, real/inner does not start with alias; it is found to lie inside only once the link
    // is resolved. The result still shows the alias path, not the resolved one.
    EXPECT_EQ(acceptable({inner, alias}), (std::vector<std::string>{folders.path("alias")}));
}
