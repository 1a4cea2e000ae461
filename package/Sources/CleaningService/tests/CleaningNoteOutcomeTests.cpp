// The outcome of a copy's note as the result counts read it: from the facts stored with the note
// when they match its bytes, else from the decoded note, and the same either way.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningTestSupport.h"

using namespace cleaningtest;

namespace {

class CleaningNoteOutcomeTests : public CleaningStore {
protected:
    std::shared_ptr<QNDuplicate> copy(std::int64_t identifier) {
        auto equivalence = group({{identifier, fileNode(scanLocation, {{"a.jpg"}, 1, static_cast<std::uint64_t>(identifier)}), true}},
                                 identifier);
        return equivalence->duplicates().front();
    }
    // The copy read again from the store, nothing of its note in memory.
    void readAgain(const std::shared_ptr<QNDuplicate>& duplicate) {
        ASSERT_TRUE(store.context->save().ok());
        store.context->refresh(duplicate, false);
        ASSERT_TRUE(duplicate->privateCleaningNote().shouldFetch());
    }
};

// What the result counts make of a decoded note.
std::optional<CleaningNoteOutcome> outcomeOfDecoded(const CleaningNotePtr& note) {
    if (!note) return std::nullopt;
    if (!note->isSuccessful()) return CleaningNoteOutcome::failedToClean;
    if (std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(note)) return CleaningNoteOutcome::failedToRevert;
    return CleaningNoteOutcome::cleaned;
}

// A note the reader refuses at its root: its class is on no allow-list of notes.
class UnlistedNote final : public CleaningNote {
public:
    UnlistedNote() : CleaningNote(cleaningtest::session()) {}
    bool isSuccessful() const override { return true; }
    std::string archiveClassName() const override { return "CleaningNoteOutcomeTests.UnlistedNote"; }
};

// A note archived under the success note's name without the actions its decode requires.
class SuccessWithoutActionsNote final : public CleaningNote {
public:
    SuccessWithoutActionsNote() : CleaningNote(cleaningtest::session()) {}
    bool isSuccessful() const override { return true; }
    std::string archiveClassName() const override { return CleaningSucceededNote::kArchiveClassName; }
};

}  // namespace

TEST_F(CleaningNoteOutcomeTests, StoredFactsAnswerAsTheDecodedNoteWithoutDecodingIt) {
    struct Note {
        const char* name;
        CleaningNotePtr note;
        std::optional<CleaningNoteOutcome> expected;
    };
    const std::vector<Note> notes = {
        {"a success", succeeded({}), CleaningNoteOutcome::cleaned},
        {"a success with actions", succeeded({std::make_shared<CleaningRemovedAction>()}), CleaningNoteOutcome::cleaned},
        {"a failure", failed(), CleaningNoteOutcome::failedToClean},
        {"a failure whose actions still stand",
         std::make_shared<CleaningFailedNote>(CleaningError(CleaningError::undefined).toError(), session(),
                                              CleaningActions{std::make_shared<CleaningRemovedAction>()}),
         CleaningNoteOutcome::failedToClean},
        {"a failed put back", std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session(), CleaningError::undefined),
         CleaningNoteOutcome::failedToRevert},
        {"no note", nullptr, std::nullopt},
    };
    struct Facts {
        const char* name;
        std::function<void(QNDuplicate&)> apply;
        bool answeredWithoutDecoding;
    };
    const std::vector<Facts> factStates = {
        {"as written", [](QNDuplicate&) {}, true},
        {"none, as in a store written before them",
         [](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, objectstore::Value()); }, false},
        {"damaged",
         [](QNDuplicate& copy) {
             if (const auto* facts = std::get_if<objectstore::Bytes>(&copy.valueReference(kCleaningNoteFactsKey))) {
                 auto damaged = *facts;
                 damaged.pop_back();
                 copy.setValue(kCleaningNoteFactsKey, damaged);
             }
         },
         false},
        {"of other bytes, claiming another outcome",
         [](QNDuplicate& copy) {
             copy.setValue(kCleaningNoteFactsKey, storedCleaningNoteFacts(CleaningNoteOutcome::failedToRevert, objectstore::Bytes{1, 2, 3}));
         },
         false},
    };
    std::int64_t identifier = 0;
    for (const auto& n : notes) {
        for (const auto& f : factStates) {
            const std::string name = std::string(n.name) + ", facts " + f.name;
            auto duplicate = copy(++identifier);
            ASSERT_TRUE(setCleaningNote(*duplicate, n.note).ok()) << name;
            EXPECT_EQ(cleaningNoteOutcome(*duplicate), n.expected) << name << ", the note in memory";
            f.apply(*duplicate);
            readAgain(duplicate);
            EXPECT_EQ(cleaningNoteOutcome(*duplicate), n.expected) << name;
            // Only a note with facts of its own bytes is left for a reader of the note to decode.
            EXPECT_EQ(duplicate->privateCleaningNote().shouldFetch(), n.note && f.answeredWithoutDecoding) << name;
            EXPECT_EQ(outcomeOfDecoded(cleaningNote(*duplicate)), n.expected) << name << ", the note decoded";
            EXPECT_EQ(cleaningNoteOutcome(*duplicate), n.expected) << name << ", after the decode";
        }
    }
}

// Bytes that do not decode count as no note, as the decoded note does: a writer stores no facts
// for them, and facts of a note whose bytes were then replaced by such bytes are not answered.
TEST_F(CleaningNoteOutcomeTests, NoteBytesThatDoNotDecodeCountAsNoNote) {
    struct Case {
        const char* name;
        std::function<void(QNDuplicate&)> write;
    };
    const std::vector<Case> cases = {
        {"a note of a class the reader refuses",
         [](QNDuplicate& copy) { ASSERT_TRUE(setCleaningNote(copy, std::make_shared<UnlistedNote>()).ok()); }},
        {"a success note without its actions",
         [](QNDuplicate& copy) { ASSERT_TRUE(setCleaningNote(copy, std::make_shared<SuccessWithoutActionsNote>()).ok()); }},
        {"bytes that are no archive, set as they are",
         [](QNDuplicate& copy) { copy.setCleaningNoteData(objectstore::Bytes{0xa1, 0x00, 0xff, 0x13}); }},
        {"a sound note's facts, its bytes then replaced past the setter",
         [](QNDuplicate& copy) {
             ASSERT_TRUE(setCleaningNote(copy, succeeded({})).ok());
             ASSERT_FALSE(objectstore::isNull(copy.valueReference(kCleaningNoteFactsKey)));
             copy.setValue(QNDuplicate::kCleaningNoteDataKey, objectstore::Bytes{0xa1, 0x00, 0xff, 0x13});
         }},
    };
    std::int64_t identifier = 0;
    for (const auto& c : cases) {
        auto duplicate = copy(++identifier);
        c.write(*duplicate);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(duplicate->storedCleaningNoteOutcome(), std::nullopt) << c.name;
        readAgain(duplicate);
        EXPECT_EQ(cleaningNoteOutcome(*duplicate), std::nullopt) << c.name;
        EXPECT_TRUE(hasUndecodableCleaningNote(*duplicate)) << c.name;
        EXPECT_FALSE(cleaningNote(*duplicate)) << c.name;
    }
}
