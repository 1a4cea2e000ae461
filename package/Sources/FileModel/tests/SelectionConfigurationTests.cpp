/*
 * Checks the selection strategies, the configuration that joins a strategy with an original and a
 * set of selected identifiers, and the boxes that carry a strategy as an object. Strategies are
 * stored as text identifiers, so exact lookup by identifier underlies both the boxes and the
 * decoding of configurations. The archive tests write a configuration and read it back, compare
 * its bytes with a hand-written archive, and feed the decoder damaged ones. The box tests separate
 * two kinds of sameness: being the same shared object, and holding the same strategy.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategyBox.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

using namespace quorin;

namespace {

using SelectedIDs = SelectionConfiguration::IdentifierSet;

// The selection is a set, so callers may list identifiers in any order and repeat them. An
// original of 0 is also what decoding gives when that key is absent.
std::shared_ptr<const SelectionConfiguration> make(SelectionStrategy strategy, std::int64_t original, SelectedIDs selected) {
    return std::make_shared<const SelectionConfiguration>(strategy, original, std::move(selected));
}

}  // namespace

TEST(SelectionStrategyTests, IdsAreExactAndEachStrategyHasItsTexts) {
    struct Case {
        std::string id;
        std::optional<SelectionStrategy> strategy;
    };
    // Identifiers do not always follow the enumerator names: newer is "Newest" and older is
    // "Oldest", so "Newer" finds nothing. Case counts as well. The NUL row passes its length of 5
    // explicitly, because a string built from the bare literal would stop at the NUL and become a
    // valid "None".
    const std::vector<Case> cases = {
        {"Automatic", SelectionStrategy::automatic}, {"Manual", SelectionStrategy::manual}, {"None", SelectionStrategy::none},
        {"Newest", SelectionStrategy::newer},        {"Oldest", SelectionStrategy::older}, {"Random", SelectionStrategy::random},
        {"newest", std::nullopt},                    {"Newer", std::nullopt},              {"", std::nullopt},
        // A prefix, a longer text and a text with a NUL past an id match no strategy.
        {"Automati", std::nullopt},                  {"Automatic ", std::nullopt},         {std::string("None\0", 5), std::nullopt},
        {"NoneNone", std::nullopt},
    };
    for (const auto& [id, strategy] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(selectionStrategyWithID(id), strategy);
        // Where the lookup succeeds, the way back has to give the same text, because archives
        // store that text.
        if (strategy) {
            EXPECT_EQ(selectionStrategyID(*strategy), id);
        }
    }
    EXPECT_EQ(allSelectionStrategies().size(), 6u);
    EXPECT_EQ(selectionStrategiesById().size(), 6u);
    // The analytics texts are a separate vocabulary and cannot be used in place of the
    // identifiers: Random is reported as "Select Any" and None as "Deselect All".
    EXPECT_EQ(selectionStrategyAnalyticsIdentifier(SelectionStrategy::random), "Select Any");
    EXPECT_EQ(selectionStrategyAnalyticsIdentifier(SelectionStrategy::none), "Deselect All");
    EXPECT_EQ(selectionStrategyTitle(SelectionStrategy::older), "Oldest");
    for (auto strategy : allSelectionStrategies()) {
        EXPECT_EQ(isAvailableForUserChoose(strategy), strategy != SelectionStrategy::manual);
    }
}

TEST(SelectionConfigurationTests, EqualityComparesEverythingAndHashOnlyTheStrategy) {
    const auto base = make(SelectionStrategy::older, 1, {2, 3});
    EXPECT_EQ(*base, *make(SelectionStrategy::older, 1, {3, 2}));
    EXPECT_EQ(base->hash(), make(SelectionStrategy::older, 1, {2, 3})->hash());

    const auto otherOriginal = make(SelectionStrategy::older, 2, {2, 3});
    EXPECT_FALSE(*base == *otherOriginal);
    // The objects differ only in their original, yet the hashes agree. That is permitted, since
    // equal objects must share a hash but unequal ones may share it too; it does mean that a hash
    // match proves nothing about the original or the selection.
    EXPECT_EQ(base->hash(), otherOriginal->hash());
    EXPECT_FALSE(*base == *make(SelectionStrategy::older, 1, {2}));
    EXPECT_FALSE(*base == *make(SelectionStrategy::newer, 1, {2, 3}));

    // The helper accepts null pointers: two nulls count as the same configuration, and a null
    // never matches a real one.
    EXPECT_TRUE(sameConfiguration(nullptr, nullptr));
    EXPECT_FALSE(sameConfiguration(base, nullptr));
    EXPECT_EQ(base->strategyID(), "Oldest");
    EXPECT_TRUE(base->isAvailableForUserChoose());
    EXPECT_FALSE(make(SelectionStrategy::manual, 0, {})->isAvailableForUserChoose());
}

TEST(SelectionConfigurationTests, ArchivesRoundTrip) {
    // The samples cover negative identifiers, an empty selection and both ends of the signed
    // 64-bit range, any of which a narrower or unsigned encoding would lose.
    for (const auto& configuration : {make(SelectionStrategy::automatic, 7, {1, 5, -3}), make(SelectionStrategy::none, 0, {}),
                                      make(SelectionStrategy::manual, INT64_MAX, {INT64_MIN, INT64_MAX})}) {
        auto decoded = filemodeltest::roundTrip<SelectionConfiguration>(configuration);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        ASSERT_TRUE(*decoded);
        EXPECT_EQ(**decoded, *configuration);
    }
}

TEST(SelectionConfigurationTests, ArchivesTheSelectionAsAnAscendingListOfDistinctIdentifiers) {
    filemodeltest::registerClasses();
    // The bytes stored results and session files hold: given in any order and with repeats, the
    // selection is written ascending, each identifier once.
    const auto configuration = make(SelectionStrategy::manual, 7, {9, -2, 5, 9, 5, 0});
    // The expected archive is spelled out key by key, so a change to a key name, a value type or
    // the order of the list shows up as different bytes. A round trip would miss such a change,
    // because the encoder and decoder could change together.
    const auto written = std::make_shared<filemodeltest::HandWritten>(SelectionConfiguration::kArchiveClassName, [](archive::Encoder& e) {
        e.encodeString("strategy", "Manual");
        e.encodeInt64("originalID", 7);
        e.encodeItem("selectedIDs",
                     archive::Item(archive::ItemArray{std::int64_t(-2), std::int64_t(0), std::int64_t(5), std::int64_t(9)}));
    });
    const auto archived = archive::archive(configuration);
    const auto expected = archive::archive(written);
    ASSERT_TRUE(archived.ok()) << describe(archived.error());
    ASSERT_TRUE(expected.ok()) << describe(expected.error());
    EXPECT_EQ(*archived, *expected);
}

TEST(SelectionConfigurationTests, ArchivesWithoutAKnownStrategyOrIntegerSelectionDoNotDecode) {
    using Writer = filemodeltest::HandWritten::Writer;
    // The writers below capture this helper by reference, so it has to outlive the table; both are
    // locals of the test.
    auto integers = [](archive::ItemArray ids) { return archive::Item(std::move(ids)); };
    struct Case {
        std::string name;
        Writer write;
        bool decodes;
    };
    // Apart from the first, each row breaks one thing. The first leaves out originalID and still
    // decodes, so that key is optional, unlike strategy and selectedIDs. "random" fails because
    // identifiers are matched by case, and the text "4" is not converted to a number.
    const std::vector<Case> cases = {
        {"well formed",
         [&](archive::Encoder& e) {
             e.encodeString("strategy", "Random");
             e.encodeItem("selectedIDs", integers({std::int64_t(4)}));
         },
         true},
        {"unknown strategy",
         [&](archive::Encoder& e) {
             e.encodeString("strategy", "random");
             e.encodeItem("selectedIDs", integers({}));
         },
         false},
        {"no strategy", [&](archive::Encoder& e) { e.encodeItem("selectedIDs", integers({})); }, false},
        {"strategy not a text",
         [&](archive::Encoder& e) {
             e.encodeInt64("strategy", 3);
             e.encodeItem("selectedIDs", integers({}));
         },
         false},
        {"no selection", [&](archive::Encoder& e) { e.encodeString("strategy", "None"); }, false},
        {"selection not a list",
         [&](archive::Encoder& e) {
             e.encodeString("strategy", "None");
             e.encodeInt64("selectedIDs", 4);
         },
         false},
        {"identifier not an integer",
         [&](archive::Encoder& e) {
             e.encodeString("strategy", "None");
             e.encodeItem("selectedIDs", integers({std::string("4")}));
         },
         false},
        {"identifier past the signed range",
         [&](archive::Encoder& e) {
             // The value is 9223372036854775808, one more than the largest signed 64-bit number.
             // It has to be refused, because storing it as signed would turn it into a negative
             // identifier.
             e.encodeString("strategy", "None");
             e.encodeItem("selectedIDs", integers({std::uint64_t(1) << 63}));
         },
         false},
    };
    for (const auto& [name, write, decodes] : cases) {
        SCOPED_TRACE(name);
        auto decoded = filemodeltest::roundTrip<SelectionConfiguration>(
            std::make_shared<filemodeltest::HandWritten>(SelectionConfiguration::kArchiveClassName, write));
        EXPECT_EQ(decoded.ok(), decodes);
        if (decoded.ok()) {
            // Only the well-formed row gets here. The expected original of 0 is the value used for
            // the key that row leaves out.
            EXPECT_EQ(**decoded, *make(SelectionStrategy::random, 0, {4}));
        }
    }
}

TEST(SelectionStrategyBoxTests, SharedBoxesAndUserChoices) {
    // Comparing the pointers shows that deselecting everything is the none box itself and not a
    // second box for the same strategy.
    EXPECT_EQ(SelectionStrategyBox::deselectAllStrategy(), SelectionStrategyBox::noneBox());
    EXPECT_EQ(SelectionStrategyBox::automaticBox(), SelectionStrategyBox::automaticBox());
    EXPECT_EQ(SelectionStrategyBox::newerBox()->boxed(), SelectionStrategy::newer);
    EXPECT_EQ(SelectionStrategyBox::manualBox()->boxed(), SelectionStrategy::manual);

    const auto& choices = SelectionStrategyBox::allAvailableForUserChooseStrategies();
    // Five of the six strategies, since manual is not offered to the user.
    ASSERT_EQ(choices.size(), 5u);
    const std::vector<SelectionStrategyBox::Ptr> shared = {SelectionStrategyBox::automaticBox(), SelectionStrategyBox::noneBox(),
                                                           SelectionStrategyBox::newerBox(), SelectionStrategyBox::olderBox(),
                                                           SelectionStrategyBox::randomBox()};
    // The choices come in the order of the list above, but each is a separate object from the
    // shared box at its position. Code that looks for the current strategy among them has to use
    // isEqual, because comparing pointers would find no match.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        EXPECT_NE(choices[i]->boxed(), SelectionStrategy::manual);
        EXPECT_NE(choices[i], shared[i]);  // boxes of their own
        EXPECT_TRUE(choices[i]->isEqual(kv::AnyValue(shared[i])));
        EXPECT_EQ(choices[i]->hash(), shared[i]->hash());
    }

    ASSERT_TRUE(SelectionStrategyBox::withID("Oldest"));
    EXPECT_EQ(*SelectionStrategyBox::withID("Oldest"), *SelectionStrategyBox::olderBox());
    // Lookup here is as strict about case as the strategy lookup, and an unknown identifier gives
    // null.
    EXPECT_FALSE(SelectionStrategyBox::withID("oldest"));
    EXPECT_EQ(SelectionStrategyBox::randomBox()->analyticsIdentifier(), "Select Any");
}

TEST(SelectionStrategyBoxTests, ABoxEqualsOnlyABoxOfTheSameStrategy) {
    const auto& box = *SelectionStrategyBox::olderBox();
    // A box made on the spot equals the shared one, so equality rests on the strategy inside and
    // not on which object it is.
    EXPECT_TRUE(box.isEqual(kv::AnyValue(std::make_shared<SelectionStrategyBox>(SelectionStrategy::older))));
    EXPECT_FALSE(box.isEqual(kv::AnyValue(SelectionStrategyBox::newerBox())));
    // Values that report the same strategy are not boxes.
    EXPECT_FALSE(box.isEqual(kv::AnyValue(SelectionStrategy::older)));
    EXPECT_FALSE(box.isEqual(kv::AnyValue(std::string("Oldest"))));
    // A configuration has the same strategy and could be mistaken for a match, but its type
    // differs. The empty value in the next check must also give false.
    EXPECT_FALSE(box.isEqual(kv::AnyValue(make(SelectionStrategy::older, 0, {}))));
    EXPECT_FALSE(box.isEqual(kv::AnyValue()));
}
