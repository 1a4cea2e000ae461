/*
 * Runs a real scan over a temporary folder holding three equal files and exports the group it
 * finds. One helper writes a file with a fixed modification time; the other blocks until the scan
 * completes and hands back its result. The test reads the automatic selection from that result,
 * then checks that the export shows the same choice for each path. Which copy is picked is not
 * fixed here, only that both agree and that at least one copy stays unselected.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "ScanningService/Sources/Export/DetectionResultExport.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

namespace fs = std::filesystem;

void writeModifiedAt(const fs::path& path, const std::string& content, long modificationTime) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is on the file
    // before utimes sets its time; a later write would change the time again.
    std::ofstream(path, std::ios::binary) << content;
    const timeval times[2] = {{modificationTime, 0}, {modificationTime, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

ScanningServiceResult scan(const fs::path& root) {
    auto rules = ExtendedScanRules::buildStorageOfDefaultValues();
    // With a threshold of 0 the 4096-byte copies are not filtered out for being small.
    rules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
    // Each copy lies in a folder of its own: those folders would match as duplicate folders.
    rules->setDirectoriesMatchEnabled(false);
    const FileUrl url(root, true);
    url.setSecureAccessURL(url);
    auto location = std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root.native());
    ScanningServiceRequest request{{LocationSpecification{location, nullptr}}, rules,
                                   ExtendedAutoselectionRules::buildStorageOfDefaultValues(),
                                   std::make_shared<const TZURLResolver>(FileUrl(root, true), FileUrl("/", true))};
    ScanningService service(nullptr);
    auto result = service.perform(request)->resultContainer().completion().wait();
    EXPECT_TRUE(result.ok()) << describe(result.error());
    // A failed scan gives an empty result, so the caller's check for one group stops the test
    // there.
    return result.ok() ? std::move(*result) : ScanningServiceResult{};
}

}  // namespace

// The copies of a scanned group come out sorted by location, under their scan location, each
// flagged with whether the scan's automatic selection picked it.
TEST(DetectionResultExport, CopiesCarryTheScansAutomaticSelection) {
    quorin::testing::TempDir root;
    const std::string content(4096, 'q');
    writeModifiedAt(root.path() / "zeta" / "copy", content, 1'600'000'000);
    writeModifiedAt(root.path() / "alpha" / "copy", content, 1'500'000'000);
    // The byte FF never occurs in valid UTF-8, so this name must pass through scan and export as
    // raw bytes.
    writeModifiedAt(root.path() / "mid" / "\xFF-copy", content, 1'700'000'000);

    const auto result = scan(root.path());
    ASSERT_EQ(result.detectionResults.size(), 1u);
    const auto& detected = result.detectionResults.front();
    ASSERT_TRUE(detected.selectionConfigurations.currentSelectionConfiguration());
    const auto& selected = detected.selectionConfigurations.currentSelectionConfiguration()->selectedIDs();
    // Keyed by path, because the export sorts the copies and positions in the two lists need not
    // match.
    std::map<std::string, bool> selectedByPath;
    for (const auto& duplicate : detected.equivalence.duplicates) {
        selectedByPath[duplicate.node->url()->path().native()] = selected.count(duplicate.identifier) > 0;
    }

    const auto exported = exportedEquivalence(detected);
    EXPECT_EQ(exported.equivalenceKind, EquivalenceKind::exactHash);
    ASSERT_EQ(exported.duplicates.size(), 3u);
    // Neither the order of writing (zeta, alpha, mid) nor that of the modification times (alpha,
    // zeta, mid) would give this order.
    const std::vector<std::string> names = {"alpha/copy", "mid/\xFF-copy", "zeta/copy"};
    std::size_t selectedCount = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& copy = exported.duplicates[i];
        EXPECT_EQ(copy.location.path(), root.path() / names[i]);
        EXPECT_EQ(copy.scanLocation.path(), root.path());
        ASSERT_TRUE(copy.autoselect.has_value());
        EXPECT_EQ(*copy.autoselect, selectedByPath.at(copy.location.path().native())) << names[i];
        selectedCount += *copy.autoselect ? 1 : 0;
    }
    EXPECT_LT(selectedCount, names.size());  // the original is never selected
    EXPECT_EQ(exported.differences, detected.equivalenceDifferences.differences());
}
