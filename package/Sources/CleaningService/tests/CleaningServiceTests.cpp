// Cleans and put backs through the cleaning service over a results store that the scanning
// service filled from real files.

#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kCleanID = 7;

std::string content(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 31) % 97);
    return text;
}

fs::FileIdentity identityOf(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return {facts.st_dev, facts.st_ino};
}

class CleaningServiceTest : public ScannedStoreTest {
public:
    // Three groups: three, two and two copies; the scan keeps one of each.
    void writeGroups() {
        write("a.jpg", content(5000, 'a'));
        write("one/a.jpg", content(5000, 'a'));
        write("two/a copy.jpg", content(5000, 'a'));
        write("b.bin", content(9000, 'b'));
        write("one/b.bin", content(9000, 'b'));
        write("c.txt", content(300, 'c'));
        write("two/c.txt", content(300, 'c'));
        scanIntoStore();
    }

    // The copy's file is in the trash with an info file naming its path, and nothing is left there.
    void expectTrashed(const std::filesystem::path& path, const fs::FileIdentity& identity) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
        const auto entries = trashEntries(path);
        ASSERT_EQ(entries.size(), 1u) << path;
        EXPECT_EQ(entries[0].identity, identity) << path;
    }

    static std::optional<std::int64_t> failureCodeOf(QNDuplicate& duplicate) {
        const auto error = cleaningError(duplicate);
        return error ? std::optional<std::int64_t>(error->code()) : std::nullopt;
    }
};

TEST_F(CleaningServiceTest, ACleanTrashesTheSelectedCopiesWithOneSaveEachAndCountsWhatItSaved) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    ASSERT_EQ(marked.size(), 4u);
    std::map<objectstore::ObjectID, fs::FileIdentity> identities;
    for (const auto& [id, path] : marked) identities[id] = identityOf(path);

    CleaningReports reports;
    auto result = clean(cleanRequest(kCleanID, trashRules()), &reports);
    ASSERT_TRUE(result.ok()) << describe(result.error());

    EXPECT_EQ(saves.load(), 4);
    ASSERT_EQ(reports.progress.size(), 4u);
    EXPECT_EQ(reports.progress.back().numberOfSuccededItems, 4);
    EXPECT_EQ(reports.notes.size(), 4u);
    auto context = reader();
    std::int64_t storedSize = 0;
    for (const auto& [id, path] : marked) {
        expectTrashed(path, identities[id]);
        auto duplicate = storedDuplicate(*context, id);
        ASSERT_TRUE(duplicate);
        ASSERT_TRUE(isCleaned(*duplicate)) << path;
        storedSize += duplicate->node()->diskSize();
        // The note sent is the note stored.
        const auto sent = std::find_if(reports.notes.begin(), reports.notes.end(), [&](const auto& note) { return note.first == id; });
        ASSERT_NE(sent, reports.notes.end());
        const auto* sentNote = dynamic_cast<const CleaningSucceededNote*>(sent->second.get());
        const auto storedNote = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        ASSERT_TRUE(sentNote && storedNote);
        ASSERT_EQ(sentNote->actions().size(), 1u);
        ASSERT_EQ(storedNote->actions().size(), 1u);
        EXPECT_EQ(dynamic_cast<const CleaningMovedToTrashAction&>(*storedNote->actions()[0]).destinationFileID(),
                  dynamic_cast<const CleaningMovedToTrashAction&>(*sentNote->actions()[0]).destinationFileID());
    }
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, 4);
    EXPECT_EQ(result->statistics.sizeOfSucceededDuplicates, storedSize);
    EXPECT_EQ(result->progress.sizeOfSuccededItems, storedSize);
    EXPECT_EQ(result->cleanedURLs.size(), 4u);
    EXPECT_FALSE(result->volumeURLToChangeCleaningOption);
    EXPECT_GT(result->statistics.cleanDuration, 0);
    EXPECT_EQ(cleaningSessions(*context).size(), 1u);
    // The kept copies stay.
    EXPECT_EQ(std::filesystem::exists(root() / "a.jpg") + std::filesystem::exists(root() / "one/a.jpg") +
                  std::filesystem::exists(root() / "two/a copy.jpg"),
              1);
}

}  // namespace
}  // namespace cleaningtest
