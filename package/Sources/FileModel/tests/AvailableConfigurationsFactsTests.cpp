/*
 * Checks the facts, a compact copy of a group's available configurations stored beside the
 * archived list, which lets a group read the list without decoding it. Facts count only while they
 * match the stored archive's bytes; otherwise the group falls back to decoding. The fixture tests
 * save a group, read it through a second context and compare the result with the decoded list,
 * including after damage, undo and redo. The layout tests work on the bytes directly and expect
 * facts that are altered, cut or paired with another archive to be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FileModel/Sources/CoreData/AvailableConfigurationsFacts.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;

namespace {

using ConfigurationList = QNEquivalence::Configurations;
constexpr const char* kAvailableListKey = QNEquivalence::kAvailableSelectionConfigurationsKey;

// A configuration's whole value, so that lists compare by value and failures print.
std::string describedList(const ConfigurationList& configurations) {
    std::string text;
    // Elements are dereferenced without a null check, so lists passed in must have their empty
    // elements removed first.
    for (const auto& configuration : configurations) {
        text += configuration->strategyID() + " original " + std::to_string(configuration->originalID()) + " selects";
        for (auto identifier : configuration->selectedIDs()) text += " " + std::to_string(identifier);
        text += "; ";
    }
    return text;
}

// What decoding the stored archive gives, the way a group read it before the facts.
ConfigurationList decodedAvailableList(const QNEquivalence& group) {
    ConfigurationList configurations;
    const auto value = transformableValue(group, kAvailableListKey);
    // A list that cannot be decoded leaves the result empty, and objects that are not
    // configurations are skipped. This is the yardstick the tests compare against.
    if (const auto* objects = value.get<std::vector<archive::CodablePtr>>()) {
        for (const auto& object : *objects) {
            if (auto configuration = std::dynamic_pointer_cast<const SelectionConfiguration>(object)) configurations.push_back(configuration);
        }
    }
    return configurations;
}

objectstore::Bytes storedBytesOf(const QNEquivalence& group, const char* key) {
    // An attribute that holds no bytes gives an empty array. The result is a copy, so tests can
    // alter it and write it back without touching the stored value.
    const auto* bytes = std::get_if<objectstore::Bytes>(&group.valueReference(key));
    return bytes ? *bytes : objectstore::Bytes();
}

class AvailableConfigurationsFactsTests : public filemodeltest::EntityStore {
protected:
    struct Read {
        ConfigurationList configurations;
        std::vector<bool> wasAutoselected;
    };

    // The group as a context that never held it reads it: no decoded value is kept from the write.
    Read readElsewhere(std::int64_t uniqueIdentifier) {
        Read read;
        // A new context on the same coordinator sees what was saved, so callers must save first.
        // It has none of the values that the writing context may have cached.
        auto elsewhere = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
        elsewhere->performAndWait([&] {
            auto groups = elsewhere->fetch<QNEquivalence>(objectstore::FetchRequest{});
            // This ASSERT leaves the lambda, not the test. The read result then stays empty and
            // the caller's comparison reports the failure.
            ASSERT_TRUE(groups.ok());
            for (const auto& group : *groups) {
                // Tests may keep a second group in the store, so groups are told apart by
                // identifier.
                if (group->uniqueIdentifier() != uniqueIdentifier) continue;
                read.configurations = group->availableSelectionConfigurations();
                for (const auto& member : group->duplicates()) read.wasAutoselected.push_back(member->wasAutoselected());
            }
        });
        return read;
    }
};

}  // namespace

// Whatever the facts beside a list are (made with it, of other bytes, damaged, none), a group reads
// its list, and its copies whether the automatic selection chose them, as decoding the list gives.
TEST_F(AvailableConfigurationsFactsTests, AGroupReadsWhatDecodingItsListGives) {
    // The automatic configuration here keeps 1 and selects 2 and 3. In the manual list below it
    // keeps 2 and selects 1, so the expected flags differ between the two lists.
    const ConfigurationList autoselected = {configuration(SelectionStrategy::automatic, 1, {2, 3}),
                                         configuration(SelectionStrategy::none, 1, {}), configuration(SelectionStrategy::newer, 3, {1, 2})};
    const ConfigurationList manual = {configuration(SelectionStrategy::automatic, 2, {1}), configuration(SelectionStrategy::manual, 2, {1, 3})};
    struct Case {
        const char* name;
        ConfigurationList written;
        // Done to the saved group before it is read elsewhere.
        std::function<void(QNEquivalence& group, const QNEquivalence& other)> change;
        // Tells whether the facts should still match the stored list once the change has been
        // made.
        bool factsMatch;
    };
    const std::vector<Case> cases = {
        {"auto-selected", autoselected, {}, true},
        {"manual", manual, {}, true},
        {"empty list", {}, {}, true},
        // Stored without the empty element, which an archive cannot hold.
        {"an empty element", {nullptr, manual[1]}, {}, true},
        {"damaged list",
         autoselected,
         [](QNEquivalence& group, const QNEquivalence&) { group.setValue(kAvailableListKey, objectstore::Bytes{1, 2, 3}); },
         false},
        {"list written past the setter",
         autoselected,
         [&](QNEquivalence& group, const QNEquivalence&) {
             // Writes the archive directly, so the facts still describe the earlier list and must
             // no longer be accepted.
             ASSERT_TRUE(setTransformableValue(group, kAvailableListKey, std::vector<archive::CodablePtr>(manual.begin(), manual.end())).ok());
         },
         false},
        {"facts of another group's list",
         autoselected,
         [](QNEquivalence& group, const QNEquivalence& other) {
             // These facts are well formed but were made with another group's archive, so nothing
             // but the comparison with the bytes can expose them.
             group.setValue(kAvailableConfigurationsFactsKey, storedBytesOf(other, kAvailableConfigurationsFactsKey));
         },
         false},
        {"facts cut short",
         autoselected,
         [](QNEquivalence& group, const QNEquivalence&) {
             auto facts = storedBytesOf(group, kAvailableConfigurationsFactsKey);
             facts.pop_back();
             group.setValue(kAvailableConfigurationsFactsKey, facts);
         },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The other group always holds the manual list; its facts serve the case that swaps facts
        // between groups.
        auto other = group(1, {1, 2, 3}, manual[1], manual);
        auto g = group(2, {1, 2, 3}, configuration(SelectionStrategy::none, 1, {}), testCase.written);
        // Changes are made before the save, so the second context finds the damaged state in the
        // store.
        if (testCase.change) testCase.change(*g, *other);
        ASSERT_TRUE(context->save().ok());
        const auto facts = storedBytesOf(*g, kAvailableConfigurationsFactsKey);
        // Asks the facts reader directly. Without this, a case could pass by falling back to
        // decoding when its facts should have been used, or the other way round.
        EXPECT_EQ(readStoredConfigurationsFacts(facts, storedBytesOf(*g, kAvailableListKey)).has_value(), testCase.factsMatch);

        const auto expected = decodedAvailableList(*g);
        const auto read = readElsewhere(2);
        EXPECT_EQ(describedList(read.configurations), describedList(expected));
        // For untouched groups the result must also equal the list that was written. Comparing
        // with the decoded list alone would miss an error that both ways of reading share.
        if (!testCase.change) {
            auto kept = testCase.written;
            std::erase(kept, nullptr);
            EXPECT_EQ(describedList(read.configurations), describedList(kept));
        }
        // Only the automatic configuration marks copies as chosen. For the first list, which
        // selects 2 and 3, the flags for members 1, 2 and 3 are false, true, true. Without an
        // automatic configuration, as with an empty or damaged list, all are false.
        const auto automatic = std::find_if(expected.begin(), expected.end(),
                                            [](const auto& c) { return c->strategy() == SelectionStrategy::automatic; });
        std::vector<bool> chosen;
        for (std::int64_t identifier : {1, 2, 3}) chosen.push_back(automatic != expected.end() && (*automatic)->selectedIDs().contains(identifier));
        EXPECT_EQ(read.wasAutoselected, chosen);
        (void)context->deleteObject(g);
        (void)context->deleteObject(other);
        // Both groups are deleted and saved away, since the next case creates groups with the same
        // identifiers.
        ASSERT_TRUE(context->save().ok());
    }
}

// The facts are what a group reads while they were made with its stored bytes: the reader trusts
// them instead of decoding.
TEST_F(AvailableConfigurationsFactsTests, FactsMadeWithTheStoredListAreReadInsteadOfIt) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::none, 1, {}), {configuration(SelectionStrategy::automatic, 1, {2})});
    // This list deliberately differs from the one stored, so the result tells which of the two was
    // read.
    const ConfigurationList vouched = {configuration(SelectionStrategy::older, 2, {1})};
    // Making the facts with the bytes actually stored lets them pass the check although their
    // content disagrees with the archive. Code that writes facts must therefore build them from
    // the same list as the archive.
    g->setValue(kAvailableConfigurationsFactsKey, *storedConfigurationsFacts(vouched, storedBytesOf(*g, kAvailableListKey)));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(describedList(readElsewhere(1).configurations), describedList(vouched));
}

TEST_F(AvailableConfigurationsFactsTests, UndoAndRedoOfAListReadAsTheListTheyRestore) {
    const ConfigurationList first = {configuration(SelectionStrategy::automatic, 1, {2})};
    const ConfigurationList second = {configuration(SelectionStrategy::automatic, 2, {1}), configuration(SelectionStrategy::older, 1, {2})};
    auto g = group(1, {1, 2}, first[0], first);
    g->setAvailableSelectionConfigurations(second);
    endTurn();
    // Saves first because the second context reads from the store, then checks both the decoded
    // list and the group's own reading. Facts left over from the other list would show up in the
    // second comparison.
    const auto expectReadElsewhere = [&](const char* step, const ConfigurationList& expected) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(context->save().ok());
        EXPECT_EQ(describedList(decodedAvailableList(*g)), describedList(expected));
        EXPECT_EQ(describedList(readElsewhere(1).configurations), describedList(expected));
    };
    undo->undo();
    expectReadElsewhere("undone", first);
    undo->redo();
    expectReadElsewhere("redone", second);
}

TEST(AvailableConfigurationsFactsLayoutTests, FactsReadBackOnlyWithTheirOwnArchive) {
    constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
    constexpr auto kSmallest = std::numeric_limits<std::int64_t>::min();
    // Covers no configurations, an ordinary one, and the extremes: a negative original, an empty
    // selection and identifiers at both ends of the signed 64-bit range.
    const std::vector<ConfigurationList> lists = {
        {},
        {configuration(SelectionStrategy::automatic, 1, {2, 3})},
        {configuration(SelectionStrategy::manual, -5, {}), configuration(SelectionStrategy::random, kLargest, {kSmallest, -1, 0, kLargest})},
    };
    objectstore::Bytes archive(90);
    // Multiplying by 11 and keeping the low byte makes neighbouring bytes differ: index 23 gives
    // 253 and index 24 gives 264, stored as 8.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<std::uint8_t>(i * 11);
    for (const auto& list : lists) {
        SCOPED_TRACE(describedList(list));
        const auto stored = storedConfigurationsFacts(list, archive);
        ASSERT_TRUE(stored);
        const auto read = readStoredConfigurationsFacts(*stored, archive);
        ASSERT_TRUE(read);
        EXPECT_EQ(describedList(*read), describedList(list));
        // Every byte of the archive, and every length short of it, is part of the check.
        for (std::size_t i = 0; i < archive.size(); ++i) {
            auto changed = archive;
            // Flipping the lowest bit is the smallest change a byte can have, and it must be
            // noticed at every position.
            changed[i] ^= 0x01;
            EXPECT_FALSE(readStoredConfigurationsFacts(*stored, changed)) << i;
            EXPECT_FALSE(readStoredConfigurationsFacts(*stored, std::span(archive).first(i))) << i;
        }
        // Facts cut anywhere short, grown or of another layout are no facts.
        for (std::size_t length = 0; length < stored->size(); ++length) {
            EXPECT_FALSE(readStoredConfigurationsFacts(std::span(*stored).first(length), archive)) << length;
        }
        auto grown = *stored;
        // One spare zero byte is enough for refusal: the facts must end exactly where their last
        // configuration ends.
        grown.push_back(0);
        EXPECT_FALSE(readStoredConfigurationsFacts(grown, archive));
        auto otherLayout = *stored;
        // The first byte identifies the layout, and a number the reader does not know makes it
        // refuse facts that are otherwise intact.
        otherLayout[0] = 2;
        EXPECT_FALSE(readStoredConfigurationsFacts(otherLayout, archive));
    }
}

TEST(AvailableConfigurationsFactsLayoutTests, DamagedConfigurationsAreNoFacts) {
    const objectstore::Bytes archive{7, 7, 7};
    const ConfigurationList list = {configuration(SelectionStrategy::newer, 1, {4, 9})};
    // The damages below address bytes by fixed offsets, which hold for this one list. The sizes
    // add up as 17 + 4 + 1 + 6 + 8 + 4 + 8 + 8 = 56, and the assertion on the size stops the test
    // if the layout moves.
    const auto stored = *storedConfigurationsFacts(list, archive);
    // [17..21) configuration count, [21] id length, [22..28) "Newest", [28..36) original,
    // [36..40) identifier count, [40..48) 4, [48..56) 9.
    ASSERT_EQ(stored.size(), 56u);
    struct Damage {
        const char* name;
        std::function<void(objectstore::Bytes&)> apply;
    };
    // Numbers are stored lowest byte first, so byte 40 set to 10 turns the identifiers into 10, 9,
    // and 9 makes them 9, 9. Byte 39 is the top of the identifier count, which becomes 0xFF000002.
    // Zero in byte 17 leaves no configurations but 35 unread bytes. Strategy ids are
    // case-sensitive: "newest" is not "Newest".
    const std::vector<Damage> damages = {
        {"a strategy id of no strategy", [](objectstore::Bytes& facts) { facts[22] = 'n'; }},
        {"identifiers out of order", [](objectstore::Bytes& facts) { facts[40] = 10; }},
        {"an identifier twice", [](objectstore::Bytes& facts) { facts[40] = 9; }},
        {"more identifiers than bytes", [](objectstore::Bytes& facts) { facts[39] = 0xff; }},
        {"more configurations than bytes", [](objectstore::Bytes& facts) { facts[20] = 0xff; }},
        {"fewer configurations than bytes", [](objectstore::Bytes& facts) { facts[17] = 0; }},
    };
    // The untouched facts must read well first, so that each refusal below can be put down to its
    // damage.
    ASSERT_TRUE(readStoredConfigurationsFacts(stored, archive));
    for (const auto& damage : damages) {
        auto damaged = stored;
        damage.apply(damaged);
        // The archive is the right one in every case, so the refusal has to come from the content
        // of the facts themselves.
        EXPECT_FALSE(readStoredConfigurationsFacts(damaged, archive)) << damage.name;
    }
}
