/*
 * Tests a short record that ties the outcome of a cleaning to the exact bytes of a note.
 * storedCleaningNoteFacts() packs the outcome with the length and hash of the archive, and
 * readStoredCleaningNoteFacts() gives it back only for that same archive. The first two tests work
 * on plain bytes. The others put note and facts on a stored copy, change one or both through the
 * setter, raw values, undo or SQL, and ask which outcome the copy still answers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "FileModel/Sources/CoreData/CleaningNoteFacts.h"
#include "FileModel/tests/EntityTestSupport.h"
#include "platform/objectstore/SqlConnection.h"

using namespace quorin;

namespace {

constexpr CleaningNoteOutcome kOutcomes[] = {CleaningNoteOutcome::cleaned, CleaningNoteOutcome::failedToClean,
                                             CleaningNoteOutcome::failedToRevert};

// The bytes differ from place to place: 5, 18, 31 and so on, wrapping at 256, so index 20 gives
// 265 - 256 = 9. As 13 is odd, the pattern repeats only after 256 bytes.
objectstore::Bytes someArchive(std::size_t size) {
    objectstore::Bytes archive(size);
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return archive;
}

}  // namespace

TEST(CleaningNoteFactsTests, FactsReadBackOnlyWithTheirOwnArchive) {
    // Archive sizes on either side of the hash's 32- and 8-byte steps.
    for (const std::size_t size : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 300u}) {
        const auto archive = someArchive(size);
        for (const auto outcome : kOutcomes) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " outcome " << static_cast<int>(outcome));
            const auto stored = storedCleaningNoteFacts(outcome, archive);
            // Size 0 is included: an empty archive has facts of its own that read back.
            EXPECT_EQ(readStoredCleaningNoteFacts(stored, archive), outcome);
            // Every byte of the archive, and every length short of it or past it, is part of the check.
            for (std::size_t i = 0; i < archive.size(); ++i) {
                auto changed = archive;
                // Flipping one bit always changes the byte and keeps the length, so only the hash
                // can notice. The prefix of i bytes next to it differs in length as well.
                changed[i] ^= 0x01;
                EXPECT_FALSE(readStoredCleaningNoteFacts(stored, changed)) << i;
                EXPECT_FALSE(readStoredCleaningNoteFacts(stored, std::span(archive).first(i))) << i;
            }
            auto longer = archive;
            // The added byte is zero because a hash that pads its last step with zeros could miss
            // it; the stored length tells the two apart.
            longer.push_back(0);
            EXPECT_FALSE(readStoredCleaningNoteFacts(stored, longer));
        }
    }
}

TEST(CleaningNoteFactsTests, DamagedFactsAreNoFacts) {
    const auto archive = someArchive(40);
    const auto stored = storedCleaningNoteFacts(CleaningNoteOutcome::failedToRevert, archive);
    // The undamaged record must read back first, or the refusals below would prove nothing.
    ASSERT_EQ(readStoredCleaningNoteFacts(stored, archive), CleaningNoteOutcome::failedToRevert);
    // Outcomes are stored as 1 to 3 here, so 0 and 4 lie just outside. The hash byte is XORed with
    // 0x80 so that it differs whatever the hash is. A fixed value could happen to equal the stored
    // one.
    struct Damage {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // [0] layout, [1] outcome, [2..10) archive length, [10..18) archive hash.
    const Damage damages[] = {
        {"another layout", 0, 2},
        {"no outcome", 1, 0},
        {"an outcome past the last", 1, 4},
        {"another length", 2, 41},
        {"another hash", 17, static_cast<std::uint8_t>(stored[17] ^ 0x80)},
    };
    for (const auto& damage : damages) {
        // A new copy for each row keeps the damage to a single byte, so a refusal can be put down
        // to the field named.
        auto damaged = stored;
        damaged[damage.at] = damage.value;
        EXPECT_FALSE(readStoredCleaningNoteFacts(damaged, archive)) << damage.name;
    }
    // Runs from an empty record to one byte short of the full one, so the reader must check the
    // length before it looks at any field.
    for (std::size_t length = 0; length < stored.size(); ++length) {
        EXPECT_FALSE(readStoredCleaningNoteFacts(std::span(stored).first(length), archive)) << "cut to " << length;
    }
    auto grown = stored;
    grown.push_back(0);
    EXPECT_FALSE(readStoredCleaningNoteFacts(grown, archive)) << "grown";
}

namespace {

// Adds nothing to the store fixture; it gives these tests a suite name of their own.
class CleaningNoteFactsOfACopyTests : public filemodeltest::EntityStore {};

}  // namespace

// The facts answer only for the note bytes they were written with, whichever path wrote the bytes.
TEST_F(CleaningNoteFactsOfACopyTests, ACopyAnswersTheOutcomeOnlyOfTheBytesItsFactsWereWrittenWith) {
    const objectstore::Bytes note = {1, 2, 3, 4, 5};
    const objectstore::Bytes other = {9, 8, 7};
    struct Case {
        const char* name;
        std::function<void(QNDuplicate&)> write;
        std::optional<CleaningNoteOutcome> expected;
        // Whether the raw facts value is still on the copy, which is a separate matter from
        // whether it answers: facts that no longer match their note may remain but give no
        // outcome.
        bool factsKept;
    };
    // The setter clears the facts whenever it gets no outcome or no note. The last two rows go
    // around it with setValue(), so the facts stay and the mismatch has to be caught on reading.
    const std::vector<Case> cases = {
        {"written with their note", [&](QNDuplicate& copy) { copy.setCleaningNoteData(note, CleaningNoteOutcome::failedToClean); },
         CleaningNoteOutcome::failedToClean, true},
        {"the note replaced without facts", [&](QNDuplicate& copy) { copy.setCleaningNoteData(other); }, std::nullopt, false},
        {"the note removed", [](QNDuplicate& copy) { copy.setCleaningNoteData(std::nullopt); }, std::nullopt, false},
        {"no note, an outcome given", [](QNDuplicate& copy) { copy.setCleaningNoteData(std::nullopt, CleaningNoteOutcome::cleaned); },
         std::nullopt, false},
        {"the note's bytes written past the setter",
         [&](QNDuplicate& copy) { copy.setValue(QNDuplicate::kCleaningNoteDataKey, other); }, std::nullopt, true},
        {"facts of other bytes",
         [&](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, storedCleaningNoteFacts(CleaningNoteOutcome::cleaned, other)); },
         std::nullopt, true},
    };
    // The this-> is needed: the new variable has the same name and would otherwise hide the
    // fixture's method inside its own initializer.
    auto group = this->group(1, {1}, filemodeltest::configuration(SelectionStrategy::manual, 1, {}));
    auto copy = group->duplicates().front();
    for (const auto& c : cases) {
        // The copy is shared by all rows, so it is brought back to a matching note and outcome
        // before each one.
        copy->setCleaningNoteData(note, CleaningNoteOutcome::failedToClean);
        ASSERT_EQ(copy->storedCleaningNoteOutcome(), CleaningNoteOutcome::failedToClean) << c.name;
        c.write(*copy);
        ASSERT_TRUE(context->save().ok()) << c.name;
        // The first pass asks the copy as it stands in memory, the second after a refresh. The
        // save above must come before that, so that the reread finds what the row wrote.
        for (bool fault : {false, true}) {
            if (fault) context->refresh(copy, false);
            EXPECT_EQ(copy->storedCleaningNoteOutcome(), c.expected) << c.name << (fault ? ", read again" : "");
            EXPECT_EQ(!objectstore::isNull(copy->valueReference(kCleaningNoteFactsKey)), c.factsKept) << c.name;
        }
    }
}

TEST_F(CleaningNoteFactsOfACopyTests, UndoAndRedoOfANoteCarryItsFacts) {
    const objectstore::Bytes first = {1, 1, 1};
    const objectstore::Bytes second = {2, 2};
    auto group = this->group(1, {1}, filemodeltest::configuration(SelectionStrategy::manual, 1, {}));
    auto copy = group->duplicates().front();
    // The first note is written with registration off, so the only step to undo is the second
    // write, and undo() leads back to the first note and not to no note.
    undo->disableUndoRegistration();
    copy->setCleaningNoteData(first, CleaningNoteOutcome::cleaned);
    undo->enableUndoRegistration();
    endTurn();
    copy->setCleaningNoteData(second, CleaningNoteOutcome::failedToRevert);
    endTurn();
    undo->undo();
    EXPECT_EQ(copy->cleaningNoteData(), first);
    // Note and facts have to return in the same step. With only the bytes restored, the facts of
    // the second note would not match them and no outcome would be answered.
    EXPECT_EQ(copy->storedCleaningNoteOutcome(), CleaningNoteOutcome::cleaned);
    undo->redo();
    EXPECT_EQ(copy->cleaningNoteData(), second);
    EXPECT_EQ(copy->storedCleaningNoteOutcome(), CleaningNoteOutcome::failedToRevert);
}

// The facts are checked against the fingerprint the store keeps beside the note: a note written
// behind the store's back, by SQL that does not write the fingerprint too, leaves none to trust.
TEST_F(CleaningNoteFactsOfACopyTests, ANoteWrittenBehindTheStoresBackAnswersNoOutcomeOfTheNoteBefore) {
    const objectstore::Bytes note = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        const char* assignment;
        std::optional<CleaningNoteOutcome> expected;
    };
    // The literal stands for the bytes 9, 8, 7. The second row names the fingerprint column but
    // assigns it its own value, which must not pass for a new fingerprint. The third writes back
    // the bytes already there, so the outcome holds.
    const Case cases[] = {
        {"other bytes", "\"cleaningNoteData\" = x'090807'", std::nullopt},
        {"other bytes, the fingerprint kept as it was",
         "\"cleaningNoteData\" = x'090807', \"_cleaningNoteData_fingerprint\" = \"_cleaningNoteData_fingerprint\"", std::nullopt},
        {"the same bytes again", "\"cleaningNoteData\" = \"cleaningNoteData\"", CleaningNoteOutcome::failedToClean},
    };
    auto group = this->group(1, {1}, filemodeltest::configuration(SelectionStrategy::manual, 1, {}));
    auto copy = group->duplicates().front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copy->setCleaningNoteData(note, CleaningNoteOutcome::failedToClean);
        // The UPDATE works on the stored row, so the note and its facts must have reached the
        // database first.
        ASSERT_TRUE(context->save().ok());
        auto written = coordinator->withConnection([&](objectstore::SqlConnection& connection) {
            return connection.execute(std::string("UPDATE \"Duplicate\" SET ") + c.assignment + " WHERE pk = " +
                                      std::to_string(copy->objectID().pk()));
        });
        ASSERT_TRUE(written.ok()) << describe(written.error());
        // The SQL ran without the copy taking part, so without a refresh it could still answer
        // from the values it held before.
        context->refresh(copy, false);
        EXPECT_EQ(copy->storedCleaningNoteOutcome(), c.expected);
    }
}
