// A clean never removes the last copy of a group, and when the user selected every copy it says so
// instead of blaming the copies' paths.

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"

namespace cleaningtest {
namespace {

// Runs a clean over two groups of equal files, scanned into a store, and reads the errors it saved
// with the copies. Copies join the clean by carrying its clean ID, and each group also stores a
// selection that names the same copies. One group has every copy selected, the other has lost its
// unselected copy from disk, so neither has a copy left to keep, but only the first may report
// that everything was selected.
constexpr std::int64_t kEveryCopyCleanID = 21;
constexpr const char* kEveryCopySelected = "Every copy of the group was selected for removal: none would be kept";

using GroupWithoutKeptCopyTest = ScannedStoreTest;

TEST_F(GroupWithoutKeptCopyTest, EveryCopySelectedFailsEachWithAnErrorThatSaysSoAndRemovesNothing) {
    write("a.bin", std::string(4000, 'a'));
    write("one/a.bin", std::string(4000, 'a'));
    write("b.bin", std::string(7000, 'b'));
    write("one/b.bin", std::string(7000, 'b'));
    scanIntoStore();
    // Group a: both copies selected. Group b: one selected, its kept copy deleted since the scan.
    const auto equivalences = store.context->fetch<QNEquivalence>({});
    ASSERT_TRUE(equivalences.ok());
    ASSERT_EQ(equivalences->size(), 2u);
    for (const auto& equivalence : *equivalences) {
        const auto members = equivalence->duplicates();
        ASSERT_EQ(members.size(), 2u);
        const bool everyCopy = members.front()->node()->url()->path().filename() == "a.bin";
        std::set<std::int64_t> selected;
        for (const auto& member : members) {
            // Compares the whole path, as "one/b.bin" has the same file name and must stay
            // selected.
            if (!everyCopy && member->node()->url()->path() == root() / "b.bin") continue;
            selected.insert(member->identifier());
            member->setCleanID(kEveryCopyCleanID);
        }
        equivalence->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, members.front()->identifier(), selected));
    }
    // Saved before "b.bin" is deleted, so the store still lists that copy as kept when the clean
    // starts.
    ASSERT_TRUE(store.context->save().ok());
    std::filesystem::remove(root() / "b.bin");

    auto result = clean(cleanRequest(kEveryCopyCleanID, trashRules()));
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, 0);
    // Both copies of a.bin and "one/b.bin" make 3.
    EXPECT_EQ(result->statistics.numberOfFailedDuplicates, 3);
    for (const char* name : {"a.bin", "one/a.bin", "one/b.bin"}) EXPECT_TRUE(std::filesystem::exists(root() / name)) << name;

    auto context = reader();
    const auto duplicates = context->fetch<QNDuplicate>({});
    ASSERT_TRUE(duplicates.ok());
    std::size_t failures = 0;
    for (const auto& duplicate : *duplicates) {
        if (duplicate->cleanID() != kEveryCopyCleanID) continue;
        const auto path = duplicate->node()->url()->path();
        SCOPED_TRACE(path);
        const auto error = cleaningError(*duplicate);
        ASSERT_TRUE(error);
        ++failures;
        EXPECT_TRUE(error->is(CleaningError::kDomain, CleaningError::sourceURLIsInvalid));
        const bool everyCopy = path.filename() == "a.bin";
        // Holds in both directions: the a.bin copies must carry this text, and "one/b.bin", with
        // the same code, must carry another.
        EXPECT_EQ(error->description() == kEveryCopySelected, everyCopy) << error->description();
    }
    // The loop skips copies without the clean ID, so this count shows that its checks ran for all
    // three.
    EXPECT_EQ(failures, 3u);
}

}  // namespace
}  // namespace cleaningtest
