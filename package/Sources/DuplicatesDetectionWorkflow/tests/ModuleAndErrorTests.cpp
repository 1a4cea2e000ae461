/*
 * Checks the module's bundle path and names, the error codes with their log texts, and how the
 * monitor marks cleaned items as accessible. For the monitor, each item supplies a scanned place
 * and a preview place, and the monitor writes its verdict back into the item. The fixture supplies
 * a real folder and a real file for these places. Access counts come from the default controller,
 * which outlives the monitors, so they are compared with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/QNCleanedDuplicatesMonitor.h"
#include "base/Sources/TZURLsAccessController.h"

namespace quorin {
namespace {

TEST(DuplicatesDetectionWorkflowModuleTests, BundleOpensCompiledInAndWindowIdentifierIsQualified) {
    auto& module = DuplicatesDetectionWorkflowModule::instance();
    // The leading ":/" is Qt's prefix for resources built into the binary, so no installed file is
    // needed to open the bundle.
    EXPECT_EQ(module.bundle().root().toStdString(), ":/quorin-package_DuplicatesDetectionWorkflow.bundle");
    EXPECT_EQ(DuplicatesDetectionWorkflowModule::identifierOfDuplicatesDetectionWorkflowWindow(),
              "duplicates-detection-workflow-module.window");
    EXPECT_EQ(DuplicatesDetectionWorkflowModule::localized("Stop Scan"), "Stop Scan");
}

TEST(DuplicatesDetectionWorkflowErrorTests, EveryCodeHasItsLogTextAndRoundTripsThroughItsRawValue) {
    // Collects the texts to prove them distinct: two codes sharing one text would leave the set
    // smaller than the expected 19.
    std::set<std::string> texts;
    for (auto code : DuplicatesDetectionWorkflowError::kAllCodes) {
        const auto text = DuplicatesDetectionWorkflowError::logDescription(code);
        EXPECT_FALSE(text.empty()) << code;
        texts.insert(text);
        EXPECT_EQ(DuplicatesDetectionWorkflowError::fromRawValue(code), code);
        const auto error = DuplicatesDetectionWorkflowError::make(code);
        EXPECT_EQ(error.domain(), "DuplicatesDetectionWorkflow.DuplicatesDetectionWorkflowError");
        EXPECT_EQ(error.code(), code);
    }
    EXPECT_EQ(texts.size(), 19u);
    // Log readers search for these exact texts, typos included.
    EXPECT_EQ(DuplicatesDetectionWorkflowError::logDescription(DuplicatesDetectionWorkflowError::sessionStorageMissing),
              "session storage mission");
    EXPECT_EQ(DuplicatesDetectionWorkflowError::logDescription(
                  DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore),
              "scannin session persistent store is invalid");
    // Raw values without a code, 0 and the positive 27001 among them, must give an empty result
    // instead of an unlisted code.
    for (std::int64_t raw : {-27000, -27008, -27050, -27055, -27085, -27094, -27100, -27102, 0, 27001}) {
        EXPECT_FALSE(DuplicatesDetectionWorkflowError::fromRawValue(raw)) << raw;
    }
}

// Stands in for a cleaned item: it returns the two places it was built with and keeps the verdict
// it is given.
class RecordedItem : public CleanedDuplicateItem {
public:
    RecordedItem(std::optional<FileUrl> scanned, std::optional<FileUrl> preview)
        : scanned_(std::move(scanned)), preview_(std::move(preview)) {}
    std::optional<FileUrl> scannedURL() const override { return scanned_; }
    std::optional<FileUrl> previewItemURL() const override { return preview_; }
    void setDuplicateUrlsAccessible(bool accessible) override { accessible_ = accessible; }
    // Empty until the monitor calls the setter. An empty optional does not equal false, so an item
    // the monitor skipped fails the comparison even where false is expected.
    std::optional<bool> accessible_;

private:
    std::optional<FileUrl> scanned_, preview_;
};

class CleanedDuplicatesMonitorTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and neighbouring tests out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("cleaned-monitor-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "scanned");
        // The temporary stream closes at the end of the statement, so the copy is on disk before
        // the test body starts.
        std::ofstream(root_ / "trashed-copy") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // A place whose access can begin (it was resolved from a bookmark).
    FileUrl accessibleFolder() const {
        FileUrl url(root_ / "scanned", true);
        // The URL serves as its own secure-access URL. Without this step access could not begin,
        // as the noAccess case below relies on.
        url.setSecureAccessURL(url);
        return url;
    }
    // An empty result means the controller has no count for the URL; callers read that as 0.
    static std::optional<std::int64_t> accessCount(const FileUrl& url) {
        return TZURLsAccessController::defaultURLsAccessController().proposesCount(url);
    }

    std::filesystem::path root_;
};

TEST_F(CleanedDuplicatesMonitorTests, EachMissingPieceOrUnreachableCopyMarksItemNotAccessible) {
    const auto folder = accessibleFolder();
    const FileUrl reachable(root_ / "trashed-copy");
    const FileUrl gone(root_ / "no-such-copy");
    const FileUrl noAccess(root_, true);  // never resolved from a bookmark: access cannot begin
    struct Case {
        const char* name;
        std::optional<FileUrl> scanned, preview;
        // True only when both places are given, the copy exists and access to the scanned place
        // can begin. Each later row breaks one of these conditions.
        bool accessible;
    } cases[] = {
        {"all there", folder, reachable, true},
        {"no scanned place", std::nullopt, reachable, false},
        {"no preview place", folder, std::nullopt, false},
        {"removed copy gone", folder, gone, false},
        {"access cannot begin though the copy is reachable", noAccess, reachable, false},
    };
    // One monitor serves all rows, so access already held for the folder must not make a later
    // item with a missing copy accessible.
    QNCleanedDuplicatesMonitor monitor;
    for (const auto& c : cases) {
        auto item = std::make_shared<RecordedItem>(c.scanned, c.preview);
        monitor.updateDuplicateUrlsAccessibility({item});
        EXPECT_EQ(item->accessible_, c.accessible) << c.name;
    }
}

TEST_F(CleanedDuplicatesMonitorTests, AccessIsHeldOncePerPlaceAndEndsWhenTheMonitorIsDestroyed) {
    const auto folder = accessibleFolder();
    const FileUrl copy(root_ / "trashed-copy");
    // Taken as a baseline because the controller is shared and may already hold a count.
    const auto before = accessCount(folder).value_or(0);
    {
        QNCleanedDuplicatesMonitor monitor;
        auto first = std::make_shared<RecordedItem>(folder, copy);
        auto second = std::make_shared<RecordedItem>(folder, copy);
        monitor.updateDuplicateUrlsAccessibility({first, second});
        // The folder has now been seen three times over two calls, yet the count rises by one:
        // from 0 it would go to 1, not 3.
        monitor.updateDuplicateUrlsAccessibility({first});
        EXPECT_EQ(accessCount(folder).value_or(0), before + 1);
    }
    // The monitor left scope with the block above, and its destruction alone brings the count back
    // to the baseline.
    EXPECT_EQ(accessCount(folder).value_or(0), before);
}

TEST(CleanedDuplicateScannedURLTests, NoDuplicateGivesNoPlace) {
    // A null duplicate is accepted input and yields an empty result.
    EXPECT_FALSE(scannedURLOfDuplicate(nullptr));
}

}  // namespace
}  // namespace quorin
