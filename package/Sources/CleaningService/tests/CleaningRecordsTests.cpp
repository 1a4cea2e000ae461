// A stored copy's note and the stored sessions of a results store.

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "FileServices/Sources/ResultsStore/NodeSubstitutionIdentifierOwner.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "platform/archive/WireFormat.h"

using namespace cleaningtest;

namespace {

// Several tests write a note, drop the one held in memory with privateCleaningNote().reset(), and
// read it again, so that what they check was decoded from the stored bytes. Others set raw bytes
// past setCleaningNote to reach states that call refuses to write over.
class CleaningRecordsTests : public CleaningStore {
protected:
    // The group has a single member, so front() is the copy asked for. A test that calls this more
    // than once needs a new identifier for each call, as it also goes to the group.
    std::shared_ptr<QNDuplicate> copy(std::int64_t identifier = 1) {
        auto equivalence = group({{identifier, fileNode(scanLocation), true}}, identifier);
        return equivalence->duplicates().front();
    }
};

}  // namespace

TEST_F(CleaningRecordsTests, TheCopysConveniencesFollowItsNote) {
    auto duplicate = copy();
    EXPECT_FALSE(cleaningNote(*duplicate));
    EXPECT_FALSE(didTryToClean(*duplicate));
    EXPECT_TRUE(shouldExist(*duplicate));

    // One note with the answers expected of it. `cleaned` is checked twice, as isCleaned and
    // inverted as shouldExist. An empty `failure` or `reversion` means that kind of error must be
    // absent, not that it goes unchecked.
    struct Case {
        const char* name;
        CleaningNotePtr note;
        bool cleaned, tried, putBack;
        std::optional<std::int64_t> failure, reversion;
    };
    // Used only after the table: the 9 given here is what substitutionIdentifierOf must return at
    // the end.
    const CleaningActions revertible = {std::make_shared<CleaningReplacedWithHardlinkAction>(9, std::nullopt, std::nullopt)};
    // Moved to a place that is gone when the note is read again: a put back stopped after moving
    // the copy back, before saving, leaves that.
    quorin::testing::TempDir folder;
    // The file stands while the table's actions are built around its URL, and is removed just
    // before the loop, so the cases are set and read with the place already gone.
    const auto gone = folder.path() / "gone.jpg";
    std::ofstream(gone) << "x";
    // The identity is the only thing that varies: with FileID{1, 2} recorded a missing file still
    // leaves the copy open to a put back, without one it does not.
    const auto movedToGonePlace = [&](std::optional<FileID> id) {
        return succeeded({std::make_shared<CleaningMovedToTrashAction>(FileUrl(gone), id)});
    };
    // The move to the Trash has its identity in both uses, so the outcome turns on the link's
    // place alone: one action that cannot be undone is enough to make canPutBack false for the
    // whole note.
    const auto linkedAtPlace = [&](std::optional<FileUrl> place) {
        return succeeded({std::make_shared<CleaningMovedToTrashAction>(FileUrl(gone), FileID{1, 2}),
                          std::make_shared<CleaningReplacedWithHardlinkAction>(9, place, FileID{1, 3})});
    };
    const Case cases[] = {
        {"moved to a place now gone, its entry's identity recorded", movedToGonePlace(FileID{1, 2}), true, true, true, std::nullopt,
         std::nullopt},
        {"moved to a place now gone, no identity recorded", movedToGonePlace(std::nullopt), true, true, false, std::nullopt,
         std::nullopt},
        {"replaced by a link now gone, its place recorded", linkedAtPlace(FileUrl(gone)), true, true, true, std::nullopt,
         std::nullopt},
        {"replaced by a link whose place was never recorded", linkedAtPlace(std::nullopt), true, true, false, std::nullopt,
         std::nullopt},
        {"success without actions", succeeded({}), true, true, true, std::nullopt, std::nullopt},
        {"success that cannot be undone", succeeded({std::make_shared<CleaningRemovedAction>()}), true, true, false,
         std::nullopt, std::nullopt},
        {"failure", failed(), false, true, false, CleaningError::sourceURLIsMissing, std::nullopt},
        {"failed put back", std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session(), CleaningError::undefined),
         true, true, true, std::nullopt, CleaningError::undefined},
        {"no note", nullptr, false, false, false, std::nullopt, std::nullopt},
    };
    // Must come after the table is built and before the first canPutBack, whose answer for the
    // moved and linked cases depends on the file being absent.
    std::filesystem::remove(gone);
    for (const auto& c : cases) {
        // The same copy takes the notes in turn, each replacing the one before. The null note
        // comes last, so it must erase the bytes of the failed put back: cleaningNoteData() then
        // has no value.
        ASSERT_TRUE(setCleaningNote(*duplicate, c.note).ok()) << c.name;
        EXPECT_EQ(duplicate->cleaningNoteData().has_value(), c.note != nullptr) << c.name;
        // Read afresh from the stored bytes, not from the cache.
        duplicate->privateCleaningNote().reset();
        // A failed put back counts as cleaned and not as a cleaning failure: the copy is still
        // away, so shouldExist stays false and the error shows only through revertingError.
        EXPECT_EQ(isCleaned(*duplicate), c.cleaned) << c.name;
        EXPECT_EQ(shouldExist(*duplicate), !c.cleaned) << c.name;
        EXPECT_EQ(didTryToClean(*duplicate), c.tried) << c.name;
        EXPECT_EQ(canPutBack(*duplicate), c.putBack) << c.name;
        const auto error = cleaningError(*duplicate);
        // Comparing optionals catches a missing error, an unexpected one and a wrong code in one
        // check.
        EXPECT_EQ(error ? std::optional(error->code()) : std::nullopt, c.failure) << c.name;
        const auto reversion = revertingError(*duplicate);
        EXPECT_EQ(reversion ? std::optional(reversion->code()) : std::nullopt, c.reversion) << c.name;
    }

    // The differences of the group see a copy replaced by a hard link through its note.
    ASSERT_TRUE(setCleaningNote(*duplicate, succeeded(revertible)).ok());
    // Without this the identifier could come from the note object just set instead of its stored
    // actions.
    duplicate->privateCleaningNote().reset();
    EXPECT_EQ(substitutionIdentifierOf(*duplicate), 9);
}

TEST_F(CleaningRecordsTests, TheCurrentPlaceIsTheFirstPlaceAnActionNames) {
    auto duplicate = copy();
    EXPECT_FALSE(CleaningSession::currentURL(*duplicate));
    quorin::testing::TempDir folder;
    const auto moved = folder.path() / "moved.jpg";
    std::ofstream(moved) << "x";
    // The removal comes first and names no place, so the search has to go on to the second action
    // to find moved.jpg.
    ASSERT_TRUE(setCleaningNote(*duplicate, succeeded({std::make_shared<CleaningRemovedAction>(),
                                                       std::make_shared<CleaningMovedAction>(FileUrl(moved), std::nullopt)}))
                    .ok());
    ASSERT_TRUE(CleaningSession::currentURL(*duplicate));
    EXPECT_EQ(CleaningSession::currentURL(*duplicate)->path(), moved);
    // A failure without actions replaces the success, and the place must go with it rather than
    // linger from the earlier note.
    ASSERT_TRUE(setCleaningNote(*duplicate, failed()).ok());
    EXPECT_FALSE(CleaningSession::currentURL(*duplicate));
}

// Notes read back from the store share the session they archived alike, and only that one: a
// session equal by policy alone brings its own rules and fake flag back.
TEST_F(CleaningRecordsTests, NotesReadBackShareASessionOnlyWhereItsArchiveIsTheSameInFull) {
    // All three sessions use one policy object, so they differ only in the flags: the second
    // argument is the fake flag, the third whether the rules remove empty directories.
    const auto policy = std::make_shared<DefaultCleaningPolicy>();
    const auto shared = session(policy, false, true);
    const auto otherRules = session(policy, false, false);
    const auto fake = session(policy, true, true);
    auto equivalence = group({{1, fileNode(scanLocation, {{"a.jpg"}, 1, 1})},
                              {2, fileNode(scanLocation, {{"b.jpg"}, 1, 2}), true},
                              {3, fileNode(scanLocation, {{"c.jpg"}, 1, 3}), true},
                              {4, fileNode(scanLocation, {{"d.jpg"}, 1, 4}), true},
                              {5, fileNode(scanLocation, {{"e.jpg"}, 1, 5}), true}},
                             1);
    const auto copy = [&](std::int64_t identifier) { return equivalence->duplicateWithIdentifier(identifier); };
    // Gives copy 3 a note whose bytes differ from copy 2's outside the session, so sharing has to
    // be found from the session's part and not from equal notes.
    const CleaningActions linked = {std::make_shared<CleaningReplacedWithHardlinkAction>(1, std::nullopt, std::nullopt)};
    ASSERT_TRUE(setCleaningNote(*copy(2), succeeded({}, shared)).ok());
    ASSERT_TRUE(setCleaningNote(*copy(3), succeeded(linked, shared)).ok());
    ASSERT_TRUE(setCleaningNote(*copy(4), succeeded({}, otherRules)).ok());
    ASSERT_TRUE(setCleaningNote(*copy(5), std::make_shared<CleaningFailedNote>(CleaningError(CleaningError::sourceURLIsMissing).toError(), fake))
                    .ok());
    ASSERT_TRUE(store.context->save().ok());
    // All four are dropped before the first read; a note left in memory would still hold the
    // session object it was made with.
    for (std::int64_t identifier = 2; identifier <= 5; ++identifier) copy(identifier)->privateCleaningNote().reset();

    // Gives null when there is no note. The ASSERT_TRUE checks below matter for that reason: two
    // unreadable notes would otherwise compare equal as two null sessions.
    const auto sessionOf = [&](std::int64_t identifier) {
        const auto note = cleaningNote(*copy(identifier));
        return note ? note->session() : nullptr;
    };
    ASSERT_TRUE(sessionOf(2));
    EXPECT_EQ(sessionOf(2), sessionOf(3)) << "notes of one session, different actions";
    EXPECT_EQ(substitutionIdentifierOf(*copy(3)), 1) << "the actions are still each note's own";
    ASSERT_TRUE(sessionOf(4));
    EXPECT_NE(sessionOf(4), sessionOf(2));
    EXPECT_FALSE(sessionOf(4)->rules()->removeEmptyDirectories());
    EXPECT_TRUE(sessionOf(2)->rules()->removeEmptyDirectories());
    ASSERT_TRUE(sessionOf(5));
    EXPECT_TRUE(sessionOf(5)->isFakeRemove());
    EXPECT_FALSE(sessionOf(2)->isFakeRemove());
    EXPECT_TRUE(cleaningError(*copy(5)));
}

// A stored note whose session was read before is decoded with that session handed over; a note
// decoded after it with no session known reads the session its own bytes name, not the one handed
// to the decode before.
TEST_F(CleaningRecordsTests, ANoteDecodedOnItsOwnAfterAStoredNoteReadsItsOwnSession) {
    const auto policy = std::make_shared<DefaultCleaningPolicy>();
    auto equivalence = group({{1, fileNode(scanLocation, {{"a.jpg"}, 1, 1})},
                              {2, fileNode(scanLocation, {{"b.jpg"}, 1, 2}), true},
                              {3, fileNode(scanLocation, {{"c.jpg"}, 1, 3}), true}},
                             1);
    const auto copy = [&](std::int64_t identifier) { return equivalence->duplicateWithIdentifier(identifier); };
    // A new session object is made for each note, alike in content. If both notes come back with
    // one session, the decoding joined them, not the setup.
    for (const std::int64_t identifier : {2, 3}) ASSERT_TRUE(setCleaningNote(*copy(identifier), succeeded({}, session(policy, false, true))).ok());
    ASSERT_TRUE(store.context->save().ok());
    for (const std::int64_t identifier : {2, 3}) copy(identifier)->privateCleaningNote().reset();
    const auto first = cleaningNote(*copy(2));
    const auto second = cleaningNote(*copy(3));
    ASSERT_TRUE(first && second);
    // The rest of the test depends on this: it shows a known session was handed to the decode just
    // before the one under test.
    ASSERT_EQ(second->session(), first->session()) << "the second stored note is decoded with the session of the first";

    // Same policy, different rules, and never stored: taking over the earlier session would show
    // as removeEmptyDirectories() being true.
    const auto otherBytes = archive::archive(succeeded({}, session(policy, false, false)));
    ASSERT_TRUE(otherBytes.ok());
    const auto other = decodeCleaningNote(*otherBytes);
    ASSERT_TRUE(other.ok()) << other.error().description();
    ASSERT_TRUE(*other);
    EXPECT_NE((*other)->session(), first->session());
    EXPECT_FALSE((*other)->session()->rules()->removeEmptyDirectories());
    EXPECT_TRUE(first->session()->rules()->removeEmptyDirectories());
}

// Bytes that do not parse, and bytes that parse and name a session a note read before decoded, but
// that are not an archive the reader takes.
TEST_F(CleaningRecordsTests, UndecodableNoteDataIsKeptApartNeverOverwrittenAndNeverFetched) {
    const auto noteBytes = archive::archive(succeeded({}));
    ASSERT_TRUE(noteBytes.ok());
    archive::Bytes otherArchiver = *noteBytes;
    const std::string_view archiverName = archive::wire::kArchiverName;
    // Overwriting one letter of the archiver's name keeps the length, so the archive still parses
    // and its session is still readable. The check that the name was found must precede the write,
    // which would otherwise go past the end.
    const auto name = std::search(otherArchiver.begin(), otherArchiver.end(), archiverName.begin(), archiverName.end());
    ASSERT_NE(name, otherArchiver.end());
    *name = 'X';

    struct Case {
        const char* name;
        archive::Bytes data;
    };
    const Case cases[] = {
        {"bytes that are no archive", {0xa1, 0x00, 0xff, 0x13}},
        {"a note archive of another archiver, its session known", otherArchiver},
    };
    // Both cases share one store, so identifiers run on: the first case uses 1 and 2, the second 3
    // and 4.
    std::int64_t identifier = 0;
    for (const auto& c : cases) {
        const std::int64_t damagedID = ++identifier;
        const std::int64_t soundID = ++identifier;
        auto equivalence = group({{damagedID, fileNode(scanLocation, {{"a.jpg"}, 1, static_cast<std::uint64_t>(damagedID)}), true},
                                  {soundID, fileNode(scanLocation, {{"b.jpg"}, 1, static_cast<std::uint64_t>(soundID)})}},
                                 soundID);
        auto damaged = equivalence->duplicateWithIdentifier(damagedID);
        auto sound = equivalence->duplicateWithIdentifier(soundID);
        // The raw setter takes bytes without decoding them, which is how the damaged data gets in;
        // setCleaningNote is tried on it only later.
        damaged->setCleaningNoteData(c.data);
        sound->setCleaningNoteData(*noteBytes);
        ASSERT_TRUE(store.context->save().ok()) << c.name;
        // The sound note is read first so that its session is known by the time the damaged one is
        // decoded. In the second case a known session must not let the foreign archive through.
        ASSERT_TRUE(cleaningNote(*sound)) << c.name;

        EXPECT_FALSE(cleaningNote(*damaged)) << c.name;
        EXPECT_TRUE(hasUndecodableCleaningNote(*damaged)) << c.name;
        // Undecodable data counts as an attempt, though neither as cleaned nor as something to put
        // back.
        EXPECT_TRUE(didTryToClean(*damaged)) << c.name;
        EXPECT_FALSE(isCleaned(*damaged)) << c.name;
        EXPECT_FALSE(canPutBack(*damaged)) << c.name;

        // The null note is included because clearing would lose the kept bytes just as overwriting
        // would.
        for (const auto& note : {succeeded({}), failed(), CleaningNotePtr()}) {
            auto refused = setCleaningNote(*damaged, note);
            ASSERT_FALSE(refused.ok()) << c.name;
            EXPECT_TRUE(refused.error().is(kCleaningNoteErrorDomain, kUndecodableNoteKept)) << c.name;
            EXPECT_EQ(damaged->cleaningNoteData(), c.data) << c.name;
        }

        auto items = fetchCleaningItems(42, *store.context, volumesAt({"/data"}));
        ASSERT_TRUE(items.ok()) << c.name;
        EXPECT_TRUE(items->empty()) << c.name;
        // Even when the copy is asked for by its ID, it is left out of an otherwise successful
        // fetch rather than turned into an error.
        auto reverting = fetchRevertingItems({damaged->objectID()}, *store.context);
        ASSERT_TRUE(reverting.ok()) << c.name;
        EXPECT_TRUE(reverting->empty()) << c.name;
    }
}

TEST_F(CleaningRecordsTests, SessionsAreStoredInFullAndNumberedInOrder) {
    auto storage = ResultsStoreContext(*store.context).rawDataStorage();
    const auto real = session(std::make_shared<DefaultCleaningPolicy>(), false);
    const auto fake = session(std::make_shared<DefaultCleaningPolicy>(), true);
    ASSERT_TRUE(addCleaningSession(*storage, real).ok());
    ASSERT_TRUE(addCleaningSession(*storage, fake).ok());

    ASSERT_EQ(storage->rawCleaningSessions().size(), 2u);
    EXPECT_EQ(storage->rawCleaningSessions()[0]->index(), 0);
    EXPECT_EQ(storage->rawCleaningSessions()[1]->index(), 1);
    auto sessions = cleaningSessions(*store.context);
    ASSERT_EQ(sessions.size(), 2u);
    // Telling the two apart by the fake flag shows that they come back in the order added, 0 for
    // the real one and 1 for the fake.
    EXPECT_FALSE(sessions[0]->isFakeRemove());
    EXPECT_TRUE(sessions[1]->isFakeRemove());

    // An equal session is archived through the storage as a stand-in only for the same session.
    EXPECT_FALSE(fake->substitutionForEncoding(*storage) == nullptr);
    // Matches the stored fake session in its fake flag but not in its rules, so nothing in the
    // storage may stand in for it; a substitute would lose the differing rules.
    const auto differentRules = session(std::make_shared<DefaultCleaningPolicy>(), true, false);
    EXPECT_TRUE(differentRules->substitutionForEncoding(*storage) == nullptr);
}
