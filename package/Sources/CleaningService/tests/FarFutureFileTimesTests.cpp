// Files dated where nanoseconds since the epoch no longer fit in 64 bits (after April 2262): the
// scan, the opened file, the clean's checks and the put back must count their times alike.

#include <fcntl.h>
#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kYear2300 = 10413792000;  // 2300-01-01T00:00:00Z

void dateInYear2300(const std::filesystem::path& path) {
    const struct timespec times[2] = {{kYear2300, 250}, {kYear2300, 250}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::optional<std::int64_t> storedModificationTime(QNDuplicate& duplicate) {
    const auto recorded = FileIdentity::ofNode(*duplicate.node());
    return recorded ? recorded->modificationTime : std::nullopt;
}

using FarFutureFileTimesTest = ScannedStoreTest;

TEST_F(FarFutureFileTimesTest, CopiesDatedInTheYear2300AreGroupedCleanedAndPutBack) {
    const std::string content(6000, 'q');
    for (const char* name : {"kept.bin", "copy/kept.bin"}) dateInYear2300(write(name, content));
    scanIntoStore();
    const auto equivalences = store.context->fetch<QNEquivalence>({});
    ASSERT_TRUE(equivalences.ok());
    ASSERT_EQ(equivalences->size(), 1u) << "the two copies make one group";
    ASSERT_EQ(equivalences->front()->duplicates().size(), 2u);

    constexpr std::int64_t kFirstClean = 11;
    const auto marked = markSelected(kFirstClean);
    ASSERT_EQ(marked.size(), 1u);
    const auto& [id, copy] = *marked.begin();
    ASSERT_EQ(copy, root() / "copy/kept.bin");
    auto cleaned = clean(cleanRequest(kFirstClean, trashRules()));
    ASSERT_TRUE(cleaned.ok()) << describe(cleaned.error());
    EXPECT_EQ(cleaned->statistics.numberOfSucceededDuplicates, 1);
    EXPECT_FALSE(std::filesystem::exists(copy));
    ASSERT_EQ(trashEntries(copy).size(), 1u);

    // Its name taken meanwhile, the copy comes back under another one, and its record follows it.
    write("copy/kept.bin", "a new file the user made meanwhile");
    auto returned = putBack({id});
    ASSERT_TRUE(returned.ok()) << describe(returned.error());
    ASSERT_EQ(returned->revertedDuplicateIDs.size(), 1u);
    const auto back = root() / "copy/kept 2.bin";
    ASSERT_TRUE(std::filesystem::exists(back));
    auto context = reader();
    auto duplicate = storedDuplicate(*context, id);
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->node()->url()->path(), back);
    EXPECT_EQ(storedModificationTime(*duplicate), std::numeric_limits<std::int64_t>::max());

    // The record of the copy put back is what the clean checks against: a second clean removes it.
    constexpr std::int64_t kSecondClean = 12;
    duplicate->setCleanID(kSecondClean);
    ASSERT_TRUE(context->save().ok());
    auto again = clean(cleanRequest(kSecondClean, trashRules()));
    ASSERT_TRUE(again.ok()) << describe(again.error());
    EXPECT_EQ(again->statistics.numberOfSucceededDuplicates, 1);
    EXPECT_FALSE(std::filesystem::exists(back));
    EXPECT_TRUE(std::filesystem::exists(root() / "kept.bin"));
}

}  // namespace
}  // namespace cleaningtest
