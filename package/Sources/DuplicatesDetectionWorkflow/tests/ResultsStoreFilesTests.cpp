#include <gtest/gtest.h>

#include <fstream>

#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"

using namespace detectiontest;

namespace {

bool sideFileExists(const std::filesystem::path& url, const char* suffix) {
    auto side = url;
    side += suffix;
    return std::filesystem::exists(side);
}

// The page size written in a database file's header (two bytes at offset 16, 1 meaning 65536).
int pageSizeInHeader(const std::filesystem::path& url) {
    std::ifstream file(url, std::ios::binary);
    unsigned char header[18] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const int size = header[16] << 8 | header[17];
    return size == 1 ? 65536 : size;
}

}  // namespace

// The new file a scan is written into keeps no log beside it while its rows go in (they go
// straight into the file, written once), and once it is opened in place as the store it is a store
// like any other again: its rows read back and its changes go through a write-ahead log. It is laid
// out in the larger pages of a fresh store.
TEST(ResultsStoreFilesTests, TheNewFileIsWrittenWithoutALogAndOpensInPlaceWithOne) {
    SpecFolder folder;
    const auto request = requestWith(folder.locator->extendedPreferences());
    const auto url = folder.folder.path() / "written-once.db";
    {
        auto fresh = openFreshResultsStore(url);
        ASSERT_TRUE(fresh.ok()) << fresh.error().description();
        auto writer = objectstore::ManagedObjectContext::create(*fresh, std::make_shared<objectstore::ManualContextQueue>(false));
        ResultsStoreContext(*writer).setScanLocations({testScanLocation()});
        const auto result = scanResultOf({{"a.mp3", "a copy.mp3"}, {"b.mp3", "b copy.mp3"}}, request);
        for (const auto& detected : result.detectionResults) ASSERT_TRUE(detected.buildModelOfDetectionResult(*writer).ok());
        ASSERT_TRUE(writer->save().ok());
        for (const char* suffix : {"-wal", "-journal"}) EXPECT_FALSE(sideFileExists(url, suffix)) << suffix;
        (*fresh)->removePersistentStore();
    }
    EXPECT_EQ(pageSizeInHeader(url), kFreshResultsStorePageSize);
    auto store = openResultsStore(url);
    ASSERT_TRUE(store.ok()) << store.error().description();
    EXPECT_TRUE(sideFileExists(url, "-wal"));
    EXPECT_EQ(storedGroupNames(url), (std::multiset<std::string>{"a.mp3", "b.mp3"}));
}
