/*
 * Checks how raw numbers map to warnings and to the selection permission each warning gives, and
 * which text describes a warning. The first two tests are plain lookups. The last one swaps the
 * shared FileServicesModule instance for one that reads a temporary folder, so it has to reset
 * that instance before it ends.
 */
#include "FileServices/Sources/Warnings/DuplicateWarning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileServices/Sources/FileServicesModule.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using W = DuplicateWarning;
using P = SelectionPermission;

TEST(DuplicateWarningTests, OnlyTheLastUnselectedCopyIsSelectableWithAWarning) {
    // The row index is the raw value, so the order of rows matters: raw 0 must decode to
    // isLastUnselectedDuplicateOfEquivalence and raw 5 to isNonWritable.
    const std::pair<W, P> table[] = {
        {W::isLastUnselectedDuplicateOfEquivalence, P::allowedWithWarning},
        {W::isMemberOfNonDefaultITunesLibrary, P::denied},
        {W::isMemberOfNonTestedITunesLibrary, P::denied},
        {W::isMemberOfNonTestedPhotosLibrary, P::denied},
        {W::isNonAccessible, P::denied},
        {W::isNonWritable, P::denied},
    };
    for (std::int64_t raw = 0; raw < 6; ++raw) {
        const auto warning = duplicateWarningFromRawValue(raw);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(warning) << raw;
        EXPECT_EQ(*warning, table[raw].first);
        EXPECT_EQ(rawValue(*warning), raw);
        EXPECT_EQ(selectionPermission(*warning), table[raw].second) << raw;
    }
}

TEST(DuplicateWarningTests, RawValuesOutsideTheTablesNameNothing) {
    EXPECT_FALSE(duplicateWarningFromRawValue(6));
    EXPECT_FALSE(duplicateWarningFromRawValue(-1));
    EXPECT_FALSE(selectionPermissionFromRawValue(3));
    EXPECT_FALSE(selectionPermissionFromRawValue(-1));
    for (std::int64_t raw = 0; raw < 3; ++raw) EXPECT_EQ(rawValue(*selectionPermissionFromRawValue(raw)), raw);
}

TEST(DuplicateWarningTests, DescriptionsAreTranslatedOrFallBackToTheirEnglishText) {
    xdg::TemporaryFolder root;
    const auto table = root.path() / "quorin-package_FileServices.bundle" / "en.lproj" / "Localizable.json";
    std::filesystem::create_directories(table.parent_path());
    // The unnamed stream is closed at the end of this statement, so the table is complete on disk
    // before the module is made from it.
    std::ofstream(table) << R"({"File is no longer accessible.": "Datei ist nicht mehr erreichbar."})";
    // Declared after root and so destroyed before it: the instance is reset while its folder still
    // exists.
    struct Restorer {
        ~Restorer() { FileServicesModule::setInstance(nullptr); }  // the next user makes the default module again
    } restorer;
    FileServicesModule::setInstance(FileServicesModule::make({QString::fromStdString(root.path().string())}));

    EXPECT_EQ(description(W::isNonAccessible), "Datei ist nicht mehr erreichbar.");
    // The table holds a single entry, so this text and the ones below are not found there and come
    // back in English.
    EXPECT_EQ(description(W::isLastUnselectedDuplicateOfEquivalence), "Last non-selected duplicate of equivalence");
    EXPECT_EQ(description(W::isMemberOfNonTestedPhotosLibrary),
              "We did not test this version of Photos library yet. Cleanup denied to prevent data loss");
    EXPECT_EQ(description(W::isNonWritable),
              "The privileges of this item do not allow modification or removal. Please change item permissions in Finder.");
}
