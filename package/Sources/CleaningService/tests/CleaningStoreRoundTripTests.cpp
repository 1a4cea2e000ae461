// Notes and sessions written to a results store on disk, the store closed and opened again by a new
// coordinator, as the next launch does.

#include <gtest/gtest.h>

#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"

using namespace cleaningtest;

namespace {

// Builds a two-level error: a read-only file system error that carries its path under
// kFilePathKey, wrapped as the underlying error of a cleaning error. Each call makes a fresh,
// equal value, so the test can store one and later compare what it reads back with another.
Error nestedFailure() {
    Error inner = posixError(EROFS, "/data/a/copy1.jpg");
    inner.setInfo(Error::kFilePathKey, std::filesystem::path("/data/a/copy1.jpg"));
    Error outer = CleaningError(CleaningError::destinationURLIsUnaccessible).toError();
    outer.setUnderlying(inner);
    return outer;
}

// The search covers the whole store and not one group, so it relies on identifiers being unique
// across groups, as 1 to 4 are here. Unless exactly one copy matches, the result is null and the
// test is marked as failed.
std::shared_ptr<QNDuplicate> copyWithIdentifier(objectstore::ManagedObjectContext& context, std::int64_t identifier) {
    objectstore::FetchRequest request;
    request.predicate = objectstore::Predicate::compare(QNDuplicate::kIdentifierKey, objectstore::ComparisonOperator::equal,
                                                        objectstore::Value(identifier));
    auto found = context.fetch<QNDuplicate>(request);
    // EXPECT and not ASSERT, since a fatal assertion returns void and cannot stand in a function
    // that returns a value.
    EXPECT_TRUE(found.ok() && found->size() == 1);
    return found.ok() && found->size() == 1 ? found->front() : nullptr;
}

}  // namespace

TEST(CleaningStoreRoundTripTests, NotesAndSessionsComeBackWholeAfterTheStoreIsReopened) {
    registerCleaningServiceArchiveClasses();
    quorin::testing::TempDir scanned;
    const FileUrl locationURL(scanned.path(), true);
    const auto bookmark = TZBookmarkedURLTransformer::dataFromURL(locationURL);
    ASSERT_TRUE(bookmark);
    const auto location = std::make_shared<const ScanLocation>(locationURL, *bookmark, scanned.path().string());

    resultsstoretest::StoreFile file;
    // Stands for a note that cannot be decoded. It is kept in a variable so that the stored bytes
    // can be compared with it after a refused write.
    const archive::Bytes damaged = {0x9f, 0x01, 0x02};
    // The two sessions differ both in the fake flag and in the empty directories rule, so a mix-up
    // or a lost field shows up in the checks after the reopening.
    const auto realSession = session(std::make_shared<DefaultCleaningPolicy>(), false, true);
    const auto fakeSession = session(std::make_shared<DefaultCleaningPolicy>(), true, false);
    {
        // The inner scope destroys this store and its objects before the file is opened again, so
        // the later checks read from disk and not from live objects.
        auto store = file.open();
        ResultsStoreContext(*store.context).setScanLocations({location});
        auto equivalence = store.context->insertNewObject<QNEquivalence>();
        for (std::int64_t identifier = 1; identifier <= 4; ++identifier) {
            auto duplicate = store.context->insertNewObject<QNDuplicate>();
            duplicate->setIdentifier(identifier);
            duplicate->setEquivalence(equivalence);
            // Copies 1 to 3 are marked for clean 42. Copy 4 stays unmarked because it is the
            // original in the selection set below.
            if (identifier != 4) duplicate->setCleanID(42);
            FileSpec spec;
            spec.relative = {"a", "copy" + std::to_string(identifier) + ".jpg"};
            // The device stays at its default of 1, so the inode is what gives each copy a file ID
            // of its own.
            spec.inode = static_cast<std::uint64_t>(identifier);
            ASSERT_TRUE(duplicate->setNode(std::const_pointer_cast<QNBaseNode>(fileNode(location, spec))).ok());
        }
        equivalence->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 4, std::set<std::int64_t>{1, 2, 3}));

        ASSERT_TRUE(setCleaningNote(*equivalence->duplicateWithIdentifier(1),
                                    std::make_shared<CleaningFailedNote>(nestedFailure(), fakeSession))
                        .ok());
        // A failed put back whose code this program does not know.
        const auto unknownCode = std::make_shared<filemodeltest::HandWritten>(
            RevertingFailedCleaningNote::kArchiveClassName, [&](archive::Encoder& encoder) {
                // The archive is written by hand under the real note's class name, which allows an
                // error code that is not a known one.
                encoder.encodeObject("session", realSession);
                archive::ItemArray actions{archive::Item(archive::CodablePtr(std::make_shared<CleaningRemovedAction>()))};
                encoder.encodeItem("actions", archive::Item(std::move(actions)));
                encoder.encodeInt64("reversionError", -18099);
            });
        auto unknownBytes = archive::archive(unknownCode);
        ASSERT_TRUE(unknownBytes.ok());
        // Copies 2 and 3 get raw bytes through setCleaningNoteData, since neither content can be
        // had from a note object passed to setCleaningNote.
        equivalence->duplicateWithIdentifier(2)->setCleaningNoteData(*unknownBytes);
        equivalence->duplicateWithIdentifier(3)->setCleaningNoteData(damaged);

        auto storage = ResultsStoreContext(*store.context).rawDataStorage();
        // The checks below take the sessions by index, so the real one has to be added first.
        ASSERT_TRUE(addCleaningSession(*storage, realSession).ok());
        ASSERT_TRUE(addCleaningSession(*storage, fakeSession).ok());
        ASSERT_TRUE(store.context->save().ok());
    }

    auto reopened = file.open();
    auto& context = *reopened.context;

    auto sessions = cleaningSessions(context);
    ASSERT_EQ(sessions.size(), 2u);
    // isEqual holds although the sessions differ in flag and rules. Only isSameInFull tells them
    // apart, so both comparisons are made.
    EXPECT_TRUE(sessions[0]->isEqual(*sessions[1]));
    EXPECT_TRUE(sessions[0]->isSameInFull(*realSession));
    EXPECT_TRUE(sessions[1]->isSameInFull(*fakeSession));
    EXPECT_FALSE(sessions[0]->isFakeRemove());
    EXPECT_TRUE(sessions[1]->isFakeRemove());
    EXPECT_FALSE(sessions[1]->rules()->removeEmptyDirectories());

    auto failedCopy = copyWithIdentifier(context, 1);
    auto failedNote = std::dynamic_pointer_cast<const CleaningFailedNote>(cleaningNote(*failedCopy));
    ASSERT_TRUE(failedNote);
    EXPECT_TRUE(failedNote->session()->isFakeRemove());
    const Error expected = nestedFailure();
    EXPECT_EQ(failedNote->error(), expected);
    // The nested error and its user info are compared on their own, so the test does not depend on
    // how deep the equality of Error goes.
    ASSERT_TRUE(failedNote->error().underlying());
    EXPECT_EQ(*failedNote->error().underlying(), *expected.underlying());
    EXPECT_EQ(failedNote->error().underlying()->userInfo(), expected.underlying()->userInfo());
    EXPECT_EQ(cleaningError(*failedCopy)->code(), CleaningError::destinationURLIsUnaccessible);

    auto unknownCopy = copyWithIdentifier(context, 2);
    // The code -18099 is read as undefined, and the copy still counts as cleaned because its put
    // back failed.
    EXPECT_TRUE(isCleaned(*unknownCopy));
    EXPECT_EQ(revertingError(*unknownCopy)->code(), CleaningError::undefined);

    auto damagedCopy = copyWithIdentifier(context, 3);
    EXPECT_TRUE(hasUndecodableCleaningNote(*damagedCopy));
    // Writing a note over one that cannot be decoded must fail and leave the old bytes as they
    // were.
    EXPECT_FALSE(setCleaningNote(*damagedCopy, failed()).ok());
    EXPECT_EQ(damagedCopy->cleaningNoteData(), damaged);

    // The clean picks up the failed copy again, never the one whose note it cannot read.
    auto items = fetchCleaningItems(42, context, volumesAt({scanned.path()}));
    ASSERT_TRUE(items.ok());
    // Three copies carry clean ID 42: copy 2 already counts as cleaned and copy 3 has the damaged
    // note, which leaves copy 1.
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front()->duplicateID(), failedCopy->objectID());
    ASSERT_TRUE(items->front()->original());
    EXPECT_EQ(items->front()->original()->identifier, 4);
    auto putBack = fetchRevertingItems({unknownCopy->objectID(), damagedCopy->objectID()}, context);
    ASSERT_TRUE(putBack.ok());
    // Two copies are asked for and one comes back: the damaged one is left out without failing the
    // whole fetch.
    ASSERT_EQ(putBack->size(), 1u);
    EXPECT_EQ(putBack->front()->duplicateID(), unknownCopy->objectID());
}
