// Sessions, notes and actions through their archives.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "CleaningService/Sources/Model/ArchivedError.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace cleaningtest;

namespace {

// Archives an object and reads it back as T, letting the decoder accept only the class names in
// allowed. A failure on either side comes back as the Result's error, so the calling test can
// assert on it and print it.
template <typename T>
Result<std::shared_ptr<const T>> throughArchive(const archive::CodablePtr& object, const archive::AllowedClasses& allowed) {
    registerCleaningServiceArchiveClasses();
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    options.allowedClasses = allowed;
    return archive::unarchiveAs<T>(*bytes, options);
}

// Reads back through decodeCleaningNote instead of the generic unarchiver, so the tests also cover
// that function's own choice of note class and its checks.
Result<CleaningNotePtr> noteThroughArchive(const CleaningNotePtr& note) {
    auto bytes = archive::archive(note);
    if (!bytes.ok()) return bytes.error();
    return decodeCleaningNote(*bytes);
}

// Builds a chain in which the code of a level is the number of levels from there to the innermost.
// nestedError(3) has codes 3, 2 and 1 from the outside in, so a test can tell from a code which
// level it is looking at.
Error nestedError(int depth) {
    Error error("Test.Level", depth, "level " + std::to_string(depth));
    // The byte 0xff cannot occur in valid UTF-8, so this value survives only if paths are archived
    // as raw bytes and not as text.
    error.setInfo("path", std::filesystem::path(std::string("/tmp/na\xffme")));
    error.setInfo("count", std::int64_t{depth});
    error.setInfo("names", std::vector<std::string>{"a", "b"});
    if (depth > 1) error.setUnderlying(nestedError(depth - 1));
    return error;
}

// Counts the error itself as the first level, so an error with nothing underlying has depth 1.
int depthOf(const Error& error) {
    int depth = 1;
    for (const Error* level = error.underlying(); level; level = level->underlying()) ++depth;
    return depth;
}

// A session as it archived while its rules were archived from the live rules object each time.
class LiveRulesSession final : public archive::Codable {
public:
    LiveRulesSession(std::shared_ptr<const CleaningRules> rules, CleaningPolicyPtr policy, bool fake)
        : rules_(std::move(rules)), policy_(std::move(policy)), fake_(fake) {}
    // Borrows the class name and keys of CleaningSession so that the two archives can be compared
    // byte for byte. A key added to that class's encoding has to be added to this one too, or the
    // comparison fails.
    std::string archiveClassName() const override { return CleaningSession::kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeObject(CleaningSession::kRulesKey, rules_);
        encoder.encodeObject(CleaningSession::kPolicyKey, policy_);
        encoder.encodeBool(CleaningSession::kIsFakeRemoveKey, fake_);
        return {};
    }

private:
    std::shared_ptr<const CleaningRules> rules_;
    CleaningPolicyPtr policy_;
    bool fake_;
};

}  // namespace

TEST(CleaningSessionTests, ASessionAndItsNotesArchiveTheBytesTheirLiveRulesGive) {
    registerCleaningServiceArchiveClasses();
    quorin::testing::TempDir folder;
    struct Case {
        const char* name;
        std::function<void(CleaningRules&)> change;
        bool fake;
    };
    const std::vector<Case> cases{
        {"defaults", [](CleaningRules&) {}, false},
        {"to a folder, with an exception per volume and hard links",
         [&folder](CleaningRules& rules) {
             // The folder is given as a bookmarked URL, which can be made because the temporary
             // folder exists for the whole test.
             rules.setCleaningOption(FileCleaningOptionBox::moveToFolderBox(
                 *TZBookmarkedURLTransformer::bookmarkedURLForURL(FileUrl(folder.path(), true))));
             rules.setOverridenCleaningOptionByVolumePath({{"/", FileCleaningOptionBox::moveToTrashBox()},
                                                           {"/media/disk", FileCleaningOptionBox::removePermanentlyBox()}});
             rules.setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(true);
             rules.setRemoveEmptyDirectories(false);
         },
         false},
        {"pretending", [](CleaningRules& rules) { rules.setIsFakeRemove(true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes are made to a copy, so the shared default rules stay as they are for the next
        // case and for other tests.
        auto changed = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        c.change(*changed);
        const std::shared_ptr<const CleaningRules> rules = changed;
        const auto policy = std::make_shared<DefaultCleaningPolicy>();
        const auto made = std::make_shared<CleaningSession>(rules, policy, c.fake);
        // Both sessions are given the same rules and policy objects, so any difference in the
        // bytes comes from how the session is encoded and not from its contents.
        const auto expected = archive::archive(std::make_shared<LiveRulesSession>(rules, policy, c.fake));
        ASSERT_TRUE(expected.ok()) << describe(expected.error());
        const auto archived = archive::archive(made);
        ASSERT_TRUE(archived.ok()) << describe(archived.error());
        EXPECT_EQ(*archived, *expected);

        // Every note of the session holds it in full: the same bytes each time.
        const auto note = std::make_shared<CleaningSucceededNote>(CleaningActions{}, made);
        const auto first = archive::archive(note);
        ASSERT_TRUE(first.ok());
        const auto second = archive::archive(note);
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(*first, *second);
        auto decoded = noteThroughArchive(note);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        // isEqual would not be enough here: it looks at the policy alone, so a session that had
        // lost its rules or its fake flag would still pass.
        EXPECT_TRUE((*decoded)->session()->isSameInFull(*made));
    }
}

TEST(CleaningSessionTests, SessionsCompareByPolicyAloneAndDescribeRulesAndPolicy) {
    const auto real = session(std::make_shared<DefaultCleaningPolicy>(), false, true);
    const auto fake = session(std::make_shared<DefaultCleaningPolicy>(), true, false);
    const auto kit = session(std::make_shared<PhotosKitCleaningPolicy>());
    // The two sessions differ in their fake flag and in the rule about empty folders, yet they are
    // equal and hash alike because their policies match. Only isSameInFull tells them apart, while
    // a different policy alone is enough to make isEqual false.
    EXPECT_TRUE(real->isEqual(*fake));
    EXPECT_EQ(real->hash(), fake->hash());
    EXPECT_FALSE(real->isSameInFull(*fake));
    EXPECT_TRUE(real->isSameInFull(*session()));
    EXPECT_FALSE(real->isEqual(*kit));
    EXPECT_EQ(real->description(), "Cleaning Session " + real->rules()->description() + " default");
    EXPECT_DOUBLE_EQ(fake->fakeRemoveTimeout(), 0.3);
    EXPECT_EQ(real->logAuthor(), "CleaningSession");

    // Only the session's own class name is passed as allowed. The checks below show that the rules
    // inside it come back all the same, without being listed by the caller.
    auto decoded = throughArchive<CleaningSession>(fake, {CleaningSession::kArchiveClassName});
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_TRUE((*decoded)->isSameInFull(*fake));
    EXPECT_TRUE((*decoded)->isFakeRemove());
    EXPECT_FALSE((*decoded)->rules()->removeEmptyDirectories());
}

TEST(CleaningNoteTests, EveryNoteKindSurvivesItsArchive) {
    // The session is a fake one because real is the default; a flag lost on the way would go
    // unnoticed with a default session.
    const auto kept = session(std::make_shared<DefaultCleaningPolicy>(), true);
    const CleaningActions actions = {
        std::make_shared<CleaningRemovedAction>(),
        std::make_shared<CleaningReplacedWithHardlinkAction>(5, std::nullopt, FileID{3, 9}),
    };

    auto success = noteThroughArchive(std::make_shared<CleaningSucceededNote>(actions, kept));
    ASSERT_TRUE(success.ok()) << describe(success.error());
    // The cast checks the class that the decoder chose from the archive, which the declared return
    // type does not show.
    auto successNote = std::dynamic_pointer_cast<const CleaningSucceededNote>(*success);
    ASSERT_TRUE(successNote);
    EXPECT_TRUE(successNote->isSuccessful());
    ASSERT_EQ(successNote->actions().size(), 2u);
    EXPECT_EQ(successNote->actions()[0]->archiveClassName(), "CleaningRemovedAction");
    // The number comes from the second action, the hard link to duplicate 5. The plain removal
    // before it has no such identifier, so the note has to look past the first action.
    EXPECT_EQ(successNote->substitutionIdentifier(), 5);
    // The session is archived in full: its fake flag and rules come back with it.
    EXPECT_TRUE(successNote->session()->isSameInFull(*kept));

    auto reverting = noteThroughArchive(
        std::make_shared<RevertingFailedCleaningNote>(actions, kept, CleaningError::destinationURLIsUnaccessible));
    ASSERT_TRUE(reverting.ok()) << describe(reverting.error());
    auto revertingNote = std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(*reverting);
    ASSERT_TRUE(revertingNote);
    // A note about a failed put back still counts as successful, in contrast to
    // CleaningFailedNote. It keeps the actions of the clean next to the error of the reversion.
    EXPECT_TRUE(revertingNote->isSuccessful());
    EXPECT_EQ(revertingNote->reversionError(), CleaningError::destinationURLIsUnaccessible);
    EXPECT_EQ(revertingNote->actions().size(), 2u);
}

TEST(CleaningNoteTests, AFailureNoteKeepsItsErrorWithUserInfoAndNestedErrors) {
    // Exactly the greatest depth a note may hold, so the whole chain has to come back uncut. The
    // next test goes beyond this limit.
    const Error error = nestedError(static_cast<int>(ArchivedError::kMaxDepth));
    auto decoded = noteThroughArchive(std::make_shared<CleaningFailedNote>(error, session()));
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    auto note = std::dynamic_pointer_cast<const CleaningFailedNote>(*decoded);
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isSuccessful());
    const Error& back = note->error();
    EXPECT_EQ(back, error);
    // Description and user info are compared on their own as well, so the test does not depend on
    // how much the equality of errors covers.
    EXPECT_EQ(back.description(), error.description());
    EXPECT_EQ(back.userInfo(), error.userInfo());
    EXPECT_EQ(depthOf(back), static_cast<int>(ArchivedError::kMaxDepth));
    // Two levels in, the code has to be two lower, because nestedError lowers it by one per level.
    // This shows that the levels kept their order.
    EXPECT_EQ(back.underlying()->underlying()->code(), error.code() - 2);
    EXPECT_EQ(std::get<std::filesystem::path>(*back.info("path")).native(), std::string("/tmp/na\xffme"));

}

// A hand-written chain of errors `depth` deep, as a writer without a bound would store it.
std::shared_ptr<const archive::Codable> handWrittenError(int depth) {
    // The next level is built when this one is encoded, so the chain unfolds while the archive is
    // written. The keys are spelled out to fix the stored form, and no depth limit applies here.
    return std::make_shared<filemodeltest::HandWritten>(ArchivedError::kArchiveClassName, [depth](archive::Encoder& encoder) {
        encoder.encodeString("domain", "Test.Level");
        encoder.encodeInt64("code", depth);
        if (depth > 1) encoder.encodeObject("underlying", handWrittenError(depth - 1));
    });
}

// An error nested deeper than a note may hold is written with its outermost levels, so the note
// reads back; a stored error deeper than that still fails its note's decode.
TEST(CleaningNoteTests, AnErrorNestedTooDeepIsWrittenCutAndAStoredOneIsRefused) {
    const int maxDepth = static_cast<int>(ArchivedError::kMaxDepth);
    // One level too many tests the edge of the limit; five too many shows that the cut depends on
    // the limit and not on the excess.
    for (const int depth : {maxDepth + 1, maxDepth + 5}) {
        SCOPED_TRACE(depth);
        const Error tooDeep = nestedError(depth);
        auto decoded = noteThroughArchive(std::make_shared<CleaningFailedNote>(tooDeep, session()));
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        auto note = std::dynamic_pointer_cast<const CleaningFailedNote>(*decoded);
        ASSERT_TRUE(note);
        const Error& back = note->error();
        EXPECT_EQ(depthOf(back), maxDepth);
        // The outermost error keeps its code and user info, so the levels that were dropped are
        // the inner ones.
        EXPECT_EQ(back.code(), depth);
        EXPECT_EQ(back.userInfo(), tooDeep.userInfo());
        const Error* innermost = &back;
        while (innermost->underlying()) innermost = innermost->underlying();
        // With maxDepth levels kept, the codes run from depth down to depth - maxDepth + 1. A
        // chain five too deep therefore ends at code 6, and one that is a single level too deep
        // ends at code 2.
        EXPECT_EQ(innermost->code(), depth - maxDepth + 1);
    }

    registerCleaningServiceArchiveClasses();
    const auto kept = session();
    // The two depths on either side of the limit: a stored chain of maxDepth levels still decodes,
    // and one level more makes the whole note fail.
    for (const int depth : {maxDepth, maxDepth + 1}) {
        SCOPED_TRACE(depth);
        const auto written = std::make_shared<filemodeltest::HandWritten>(CleaningFailedNote::kArchiveClassName, [&](archive::Encoder& encoder) {
            encoder.encodeObject(CleaningNote::kSessionKey, kept);
            encoder.encodeObject(CleaningFailedNote::kErrorKey, handWrittenError(depth));
        });
        auto bytes = archive::archive(written);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(decodeCleaningNote(*bytes).ok(), depth == maxDepth);
    }
}

TEST(CleaningNoteTests, AnUnknownReversionCodeReadsAsUndefined) {
    registerCleaningServiceArchiveClasses();
    const auto kept = session();
    // Covers both a stored code that has no matching CleaningError and a key that is absent.
    // Neither makes the decode fail, unlike the required keys in the next test.
    for (std::optional<std::int64_t> stored : {std::optional<std::int64_t>(-18005), std::optional<std::int64_t>()}) {
        const auto written = std::make_shared<filemodeltest::HandWritten>(
            RevertingFailedCleaningNote::kArchiveClassName, [&](archive::Encoder& encoder) {
                encoder.encodeObject("session", kept);
                // The list is empty but has to be written: the actions are required, and leaving
                // them out would fail the decode before the reversion code mattered.
                encoder.encodeItem("actions", archive::Item(archive::ItemArray{}));
                if (stored) encoder.encodeInt64("reversionError", *stored);
            });
        auto bytes = archive::archive(written);
        ASSERT_TRUE(bytes.ok());
        auto decoded = decodeCleaningNote(*bytes);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        auto note = std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(*decoded);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->reversionError(), CleaningError::undefined);
    }
}

// Each case has a single fault and is otherwise well formed, so a refusal can be put down to that
// fault.
TEST(CleaningNoteTests, NotesWithAMissingOrWrongRequiredKeyDoNotDecode) {
    registerCleaningServiceArchiveClasses();
    const auto kept = session();
    struct Case {
        const char* name;
        const char* className;
        filemodeltest::HandWritten::Writer write;
    };
    const Case cases[] = {
        {"no session", CleaningSucceededNote::kArchiveClassName,
         [](archive::Encoder& e) { e.encodeItem("actions", archive::Item(archive::ItemArray{})); }},
        {"no actions", CleaningSucceededNote::kArchiveClassName, [&](archive::Encoder& e) { e.encodeObject("session", kept); }},
        {"no error", CleaningFailedNote::kArchiveClassName, [&](archive::Encoder& e) { e.encodeObject("session", kept); }},
        {"a session in place of an action", CleaningSucceededNote::kArchiveClassName,
         [&](archive::Encoder& e) {
             e.encodeObject("session", kept);
             // The session is a valid archived object of a known class, so the decoder has to
             // check that an element really is an action and not merely that it decodes.
             e.encodeItem("actions", archive::Item(archive::ItemArray{archive::Item(archive::CodablePtr(kept))}));
         }},
        {"a music action without its track info", CleaningSucceededNote::kArchiveClassName,
         [&](archive::Encoder& e) {
             e.encodeObject("session", kept);
             // Has the class name of a real action but an empty body. The fault lies one level
             // down and still has to fail the note, not just drop the action from the list.
             auto action = std::make_shared<filemodeltest::HandWritten>(CleaningDeletedITunesItemAction::kArchiveClassName,
                                                                        [](archive::Encoder&) {});
             e.encodeItem("actions", archive::Item(archive::ItemArray{archive::Item(archive::CodablePtr(action))}));
         }},
    };
    for (const auto& c : cases) {
        auto bytes = archive::archive(std::make_shared<filemodeltest::HandWritten>(c.className, c.write));
        // Writing has to succeed for all the cases, so that the refusal below comes from decoding
        // and not from a broken archive.
        ASSERT_TRUE(bytes.ok()) << c.name;
        EXPECT_FALSE(decodeCleaningNote(*bytes).ok()) << c.name;
    }
}

TEST(CleaningActionTests, ActionsKeepTheirPlacesFileIDsAndRevertability) {
    quorin::testing::TempDir folder;
    const auto trashed = folder.path() / "trashed.jpg";
    const auto linked = folder.path() / "linked.jpg";
    // The files have to exist when the actions are built, because a bookmark can only be made for
    // something that is there.
    std::ofstream(trashed) << "x";
    std::ofstream(linked) << "y";

    // The checks below pick the decoded actions by index, so the order here matters and a new
    // entry belongs at the end. Actions with and without a destination are mixed to cover both.
    const CleaningActions actions = {
        std::make_shared<CleaningMovedToTrashAction>(FileUrl(trashed), FileID{1, 2}),
        std::make_shared<CleaningMovedAction>(std::nullopt, std::nullopt),
        std::make_shared<CleaningReplacedWithHardlinkAction>(12, FileUrl(linked), FileID{1, 3}),
        std::make_shared<CleaningReplacedAction>(13, std::nullopt, std::nullopt),
        std::make_shared<CleaningRemovedAction>(),
        std::make_shared<CleaningAddedToTrashPhotosAction>(),
    };
    auto decoded = noteThroughArchive(std::make_shared<CleaningSucceededNote>(actions, session()));
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    // The cast pointer is a temporary; decoded is what keeps the note and its actions alive for
    // the rest of the test.
    const auto& back = std::static_pointer_cast<const CleaningSucceededNote>(*decoded)->actions();
    ASSERT_EQ(back.size(), actions.size());

    // Casting to a reference throws when the class is wrong, so a mistaken type ends the test here
    // instead of giving false readings.
    const auto& toTrash = dynamic_cast<const CleaningMovedToTrashAction&>(*back[0]);
    ASSERT_TRUE(toTrash.destination());
    EXPECT_EQ(toTrash.destination()->path(), trashed);
    EXPECT_EQ(toTrash.destinationFileID(), (FileID{1, 2}));
    // Reverting depends on a destination that resolves, which is the case here because the file is
    // still in its place.
    EXPECT_TRUE(toTrash.canRevert());
    EXPECT_EQ(toTrash.currentDuplicateURL()->path(), trashed);

    const auto& nowhere = dynamic_cast<const CleaningMovedAction&>(*back[1]);
    // Without a destination there is nothing to move back. The missing URL and file ID have to
    // come back as missing, not as empty values.
    EXPECT_FALSE(nowhere.canRevert());
    EXPECT_FALSE(nowhere.currentDuplicateURL());
    EXPECT_FALSE(nowhere.destinationFileID());

    const auto& link = dynamic_cast<const CleaningReplacedWithHardlinkAction&>(*back[2]);
    EXPECT_EQ(link.originalID(), 12);
    EXPECT_EQ(link.destinationURL()->path(), linked);
    EXPECT_EQ(link.destinationFileID(), (FileID{1, 3}));
    EXPECT_TRUE(link.canRevert());

    const auto& replaced = dynamic_cast<const CleaningReplacedAction&>(*back[3]);
    // The identifier of the replacing duplicate is kept even though no destination was recorded,
    // but it does not make the action revertible.
    EXPECT_EQ(replaced.identifierOfDuplicateReplacedWith(), 13);
    EXPECT_FALSE(replaced.canRevert());

    EXPECT_FALSE(back[4]->canRevert());
    EXPECT_FALSE(back[5]->canRevert());
    EXPECT_FALSE(back[5]->currentDuplicateURL());
}

TEST(CleaningActionTests, ABookmarkThatNoLongerResolvesIsKeptAndWrittenBackUnchanged) {
    quorin::testing::TempDir folder;
    const auto trashed = folder.path() / "gone.jpg";
    std::ofstream(trashed) << "x";
    // The action is built while the file exists, so it starts out with a working bookmark.
    const auto original = std::make_shared<CleaningMovedToTrashAction>(FileUrl(trashed), std::nullopt);
    ASSERT_TRUE(original->destination());
    auto firstBytes = archive::archive(std::make_shared<CleaningSucceededNote>(CleaningActions{original}, session()));
    ASSERT_TRUE(firstBytes.ok());

    // Removed after encoding and before decoding, so the bookmark in the archive is intact but has
    // nothing to point to.
    std::filesystem::remove(trashed);
    auto decoded = decodeCleaningNote(*firstBytes);
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    const auto& action = dynamic_cast<const CleaningMovedToTrashAction&>(
        *std::static_pointer_cast<const CleaningSucceededNote>(*decoded)->actions().front());
    // Failing to resolve leaves the note readable: the action only loses its destination, and with
    // it the ability to revert, while the stored bytes stay as they were.
    EXPECT_FALSE(action.destination());
    EXPECT_FALSE(action.canRevert());
    ASSERT_TRUE(original->destinationData());
    EXPECT_EQ(action.destinationData(), original->destinationData());

    // Saved again (the note rewritten), the bookmark is still there and resolves once the file is back.
    auto secondBytes = archive::archive(*decoded);
    ASSERT_TRUE(secondBytes.ok());
    // A new file at the old path is enough for the bookmark to resolve again.
    std::ofstream(trashed) << "x";
    auto again = decodeCleaningNote(*secondBytes);
    ASSERT_TRUE(again.ok());
    const auto& restored = dynamic_cast<const CleaningMovedToTrashAction&>(
        *std::static_pointer_cast<const CleaningSucceededNote>(*again)->actions().front());
    ASSERT_TRUE(restored.destination());
    EXPECT_EQ(restored.destination()->path(), trashed);
}

TEST(CleaningActionTests, ARecordedPlaceHoldsTheBookmarkOfItsOwnPlaceOrThePlaceAloneWhenNoneCanBeMade) {
    quorin::testing::TempDir folder;
    const auto present = folder.path() / "trashed 2.jpg";
    std::ofstream(present) << "x";
    struct Case {
        const char* name;
        std::filesystem::path place;
        bool bookmarked;
    };
    const Case cases[] = {
        {"a file that is there", present, true},
        {"nothing at the place", folder.path() / "never.jpg", false},
    };
    for (const auto& c : cases) {
        const FileUrl place(c.place, false);
        // Records a place whether or not something is there. With a file present it carries a
        // bookmark; without one it still keeps the URL, which the checks below confirm for both
        // cases.
        const auto recorded = BookmarkedLocation::recordedPlace(place);
        // The same record the place's own bookmark holds: what a put back resolves.
        const auto madeAlone = BookmarkedLocation::ofURL(place);
        ASSERT_TRUE(recorded.url()) << c.name;
        EXPECT_EQ(recorded.url()->path(), c.place) << c.name;
        EXPECT_EQ(recorded.url()->isBookmarked(), c.bookmarked) << c.name;
        // Holds for the missing file too, where neither record has any data.
        EXPECT_EQ(recorded.data(), madeAlone.data()) << c.name;
        EXPECT_EQ(recorded.data().has_value(), c.bookmarked) << c.name;
        // Without a bookmark there is no data to resolve, so the rest of the checks apply only to
        // the file that exists.
        if (!c.bookmarked) continue;
        const auto resolved = TZBookmarkedURLTransformer::URLFromData(*recorded.data());
        ASSERT_TRUE(resolved) << c.name;
        EXPECT_EQ(resolved->path(), c.place) << c.name;
    }
}
