// The statistics record: its list of properties, the computed found size, the merge, the identifier
// set, copies, and counters that stay defined at the int64 limits.

#include <gtest/gtest.h>

#include <limits>

#include "StatisticianStore/tests/StatisticsFixtures.h"

namespace {

using namespace statisticstest;
// The ends of the int64 range, used below to show that sums, sixths and conversions stay defined
// there.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// The names are compared as an ordered list, letter for letter, so adding, moving or respelling a
// property in the store fails here until this list follows.
TEST(StatisticianStoreTests, ListsItsThirtyFourPropertiesInOrderWithTheirDefaults) {
    const std::vector<std::string> expected = {
        "scannedSize", "_foundSize", "cleanedSize", "numberOfLaunches", "numberOfFinishedScans", "numberOfFinishedCleans",
        "numberOfITunesLibrariesScanned", "numberOfPhotoLibrariesScanned", "numberOfSharedCleanResults", "numberOfSharedEvents",
        "numberOfInvitedFriends", "selectLocationScreenViewed", "detectionProgressScreenViewed", "reviewDetectionResultsScreenViewed",
        "reviewDetailedDetectionResultsScreenViewed", "cleanProgressScreenViewed", "reviewCleanResultsScreenViewed", "searchUsed",
        "algorithmTought", "secretFound", "numberOfFriendsTold", "numberOfLogoClicks", "productRated", "feedbackProvided",
        "subscribedForNews", "vantorelloUsed", "quorinUsed", "silvaneUsed", "bremoraUsed", "cheatingAchievementIdentifiers",
        "scannedExternalDrives", "duplicateDestroyerAccomplished", "lastCleanupCompleteSuccessfully", "numberOfAchievementsImpressions"};
    std::vector<std::string> listed;
    for (const auto& metainfo : StatisticianStore::metainfos()) listed.push_back(metainfo.name());
    EXPECT_EQ(listed, expected);

    const auto defaults = StatisticianStore::defaultStatistics();
    const auto initial = StatisticianStore::make();
    for (const auto& metainfo : StatisticianStore::metainfos()) {
        SCOPED_TRACE(metainfo.name());
        // Compared through their descriptions, so one line serves flags, counts and the identifier
        // set alike.
        EXPECT_EQ(defaults->valueForKey(metainfo.name()).description(), metainfo.defaultValue().description());
        EXPECT_EQ(metainfo.classes().size(), 1u);
    }
    // The registered defaults and a new store's initial values are two separate sources, and this
    // flag is where they differ: true in the first, false in the second.
    EXPECT_TRUE(defaults->selectLocationScreenViewed()) << "the registered default";
    EXPECT_FALSE(initial->selectLocationScreenViewed()) << "the initial value";
    EXPECT_FALSE(initial->isRestored());
    StatisticianStore::Values expectedDefaults;
    // Starts from the initial values and flips that one flag, so any second difference between the
    // two sources would fail the comparison.
    expectedDefaults.selectLocationScreenViewed = true;
    EXPECT_EQ(defaults->values(), expectedDefaults) << "every other default is the initial value";
    EXPECT_EQ(initial->values(), StatisticianStore::Values{});
    // Checks that the set is absent, which is not the same as present and empty.
    EXPECT_FALSE(initial->cheatingAchievementIdentifiers());
}

TEST(StatisticianStoreTests, FoundSizeIsTheLargerOfItsStoredPartAndASixthOfTheScannedSize) {
    struct Case {
        std::int64_t scanned, stored, expected;
    };
    // The result is the larger of the stored part and scanned / 6, cut towards zero: 600 gives
    // 100, which beats 50 but not 120; 5 gives 0 and 7 gives 1; -600 gives -100, so the stored 50
    // wins. For kMax the integer quotient would be 1537228672809129301, but the expected
    // 1537228672809129216 is the nearest double, as doubles of that size lie 256 apart. A change
    // to integer division would therefore fail this row.
    for (const auto& c : std::vector<Case>{{600, 50, 100},
                                           {600, 120, 120},
                                           {0, 0, 0},
                                           {5, 0, 0},
                                           {7, 0, 1},
                                           {-600, 50, 50},
                                           {kMax, 0, 1537228672809129216},
                                           {kMin, 0, 0},
                                           {kMax, kMax, kMax}}) {
        SCOPED_TRACE(std::to_string(c.scanned) + "/" + std::to_string(c.stored));
        auto store = StatisticianStore::make();
        store->setScannedSize(c.scanned);
        // Sets the stored part only; foundSize may then read back a larger number, as in the first
        // row, where 50 is set and 100 is read.
        store->setFoundSize(c.stored);
        EXPECT_EQ(store->foundSize(), c.expected);
        EXPECT_EQ(store->value<std::int64_t>(StatisticianStore::kFoundSizeKey), c.expected) << "by key too";
    }

    auto store = StatisticianStore::make();
    store->setScannedSize(600);
    store->setFoundSize(50);
    // A write by the computed key lands in the stored part. 120 is chosen above the sixth of 600,
    // so the computed value shows it as well; a value under 100 would be hidden behind the 100.
    ASSERT_TRUE(store->setValueForKey(StatisticianStore::kFoundSizeKey, std::int64_t{120}).ok());
    EXPECT_EQ(store->foundSize(), 120);
    EXPECT_EQ(store->storedFoundSize(), 120) << "written into _foundSize";
}

TEST(StatisticianStoreTests, ObserversOfFoundSizeHearBothOfItsParts) {
    auto store = StatisticianStore::make();
    std::vector<std::int64_t> heard;
    // A new value that is no int64 is recorded as -1, which the expected list does not hold, so a
    // change of the wrong type fails the test instead of passing unseen.
    auto subscription = store->observe(StatisticianStore::kFoundSizeKey, kv::kObserveNew, [&](const kv::Change& change) {
        heard.push_back(change.newValue.as<std::int64_t>().value_or(-1));
    });
    // With nothing stored, 600 scanned makes the found size 100, and storing 250 then makes it
    // 250. The cleaned size is no part of it, so the third change must add nothing to the list.
    store->setScannedSize(600);
    store->setFoundSize(250);
    store->setCleanedSize(1);
    EXPECT_EQ(heard, (std::vector<std::int64_t>{100, 250}));
}

TEST(StatisticianStoreTests, MergingTakesTheLargerCountsEitherFlagAndBothSetsButKeepsItsLaunches) {
    struct Case {
        const char* name;
        std::int64_t mine, theirs, merged;
    };
    // The ordinary counts are tried with the larger value on either side and with equal values.
    // The launches are tried both ways too, since keeping one's own 90 over 4 would look just like
    // taking the larger; only 4 against 90 tells them apart.
    for (const auto& c : std::vector<Case>{{"numberOfFinishedScans", 5, 3, 5},
                                           {"numberOfFinishedScans", 3, 5, 5},
                                           {"cleanedSize", 0, kMax, kMax},
                                           {"numberOfAchievementsImpressions", 2, 2, 2},
                                           {"numberOfLaunches", 4, 90, 4},
                                           {"numberOfLaunches", 90, 4, 90}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mine) + " with " + std::to_string(c.theirs));
        auto mine = StatisticianStore::make();
        auto theirs = StatisticianStore::make();
        ASSERT_TRUE(mine->setValueForKey(c.name, c.mine).ok());
        ASSERT_TRUE(theirs->setValueForKey(c.name, c.theirs).ok());
        mine->mergeFrom(*theirs);
        EXPECT_EQ(mine->value<std::int64_t>(c.name), c.merged);
    }

    // Every member at once: the other store is larger in every count and true in every flag.
    auto mine = StatisticianStore::make();
    // Gives this side an identifier of its own, so the merged set shows whether both sets were
    // joined or one replaced the other.
    mine->setCheatingAchievementIdentifiers(StatisticianStore::IdentifierSet{"mine"});
    auto theirs = distinctStore();
    // A launch count that clearly differs from the 0 of a new store, so taking it over by mistake
    // would show.
    theirs->setNumberOfLaunches(999);
    for (const auto& metainfo : StatisticianStore::metainfos()) {
        // The property table gives each member's type, so a flag added to the store later is
        // covered without a change here. The lookup is not checked, because the names come from
        // the store's own list.
        if (StatisticianStore::table().find(metainfo.name())->type == typeid(bool)) {
            ASSERT_TRUE(theirs->setValueForKey(metainfo.name(), true).ok());
        }
    }
    mine->mergeFrom(*theirs);
    // The result should equal the other store but for two members: the launches stay at this
    // store's 0, and the set also holds "mine". This needs a distinctStore whose set is present,
    // as it is dereferenced below, and whose stored found size is at least a sixth of its scanned
    // size, because a merge stores the computed size.
    auto expected = theirs->values();
    expected.numberOfLaunches = 0;
    expected.cheatingAchievementIdentifiers->insert("mine");
    EXPECT_EQ(mine->values(), expected);
}

TEST(StatisticianStoreTests, MergingComputesTheFoundSizeAfterTheScannedSize) {
    struct Case {
        std::int64_t myScanned, myStored, theirScanned, theirStored, expectedStored;
    };
    // In the second row neither side has stored 100: theirs offers 90, mine computes 600 / 6 =
    // 100, and that is what gets stored. In the last row the 300 already stored outweighs their
    // 100.
    for (const auto& c : std::vector<Case>{{0, 0, 600, 90, 100},   // their computed 100 beats their stored 90
                                           {600, 0, 0, 90, 100},   // mine reads the merged scanned size
                                           {0, 0, 1200, 0, 200},   // a sixth of the merged scanned size
                                           {0, 300, 600, 0, 300}}) {
        auto mine = StatisticianStore::make();
        mine->setScannedSize(c.myScanned);
        mine->setFoundSize(c.myStored);
        auto theirs = StatisticianStore::make();
        theirs->setScannedSize(c.theirScanned);
        theirs->setFoundSize(c.theirStored);
        mine->mergeFrom(*theirs);
        EXPECT_EQ(mine->scannedSize(), std::max(c.myScanned, c.theirScanned));
        // Looks at the stored part on purpose. foundSize would give 100 in the first row even if
        // the merge had stored nothing, since the merged scanned size alone yields it.
        EXPECT_EQ(mine->storedFoundSize(), c.expectedStored);
    }
}

TEST(StatisticianStoreTests, AnAbsentIdentifierSetCountsAsEmptyAndIsPresentOnceTouched) {
    struct Case {
        std::optional<StatisticianStore::IdentifierSet> mine, theirs, merged;
    };
    using Set = StatisticianStore::IdentifierSet;
    // An absent optional does not equal an empty set, so the first row demands that a merge of two
    // absent sets leaves a present, empty one. The last row has "b" on both sides, and it appears
    // once in the result.
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt, Set{}},
                                           {Set{"a"}, std::nullopt, Set{"a"}},
                                           {std::nullopt, Set{"b"}, Set{"b"}},
                                           {Set{"a", "b"}, Set{"b", "c"}, Set{"a", "b", "c"}}}) {
        auto mine = StatisticianStore::make();
        mine->setCheatingAchievementIdentifiers(c.mine);
        auto theirs = StatisticianStore::make();
        theirs->setCheatingAchievementIdentifiers(c.theirs);
        mine->mergeFrom(*theirs);
        EXPECT_EQ(mine->cheatingAchievementIdentifiers(), c.merged);
    }

    auto store = StatisticianStore::make();
    // Asking must work while there is no set at all, and the answer is then no.
    EXPECT_FALSE(store->isCheatingAchievementWithIdentifier("explorer"));
    // Clearing an identifier that was never there still creates the set, which the next line
    // checks.
    store->setCheatingAchievementWithIdentifier("explorer", false);
    EXPECT_EQ(store->cheatingAchievementIdentifiers(), Set{}) << "present and empty";
    store->setCheatingAchievementWithIdentifier("explorer", true);
    EXPECT_TRUE(store->isCheatingAchievementWithIdentifier("explorer"));
    EXPECT_FALSE(store->isCheatingAchievementWithIdentifier("other"));
    store->setCheatingAchievementWithIdentifier("explorer", false);
    EXPECT_FALSE(store->isCheatingAchievementWithIdentifier("explorer"));
}

TEST(StatisticianStoreTests, ACopyHasTheValuesAndTheMarkButIsAnotherObject) {
    auto original = distinctStore();
    auto copy = original->copyStore();
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->values(), original->values());
    EXPECT_EQ(copy->isRestored(), original->isRestored());
    // Changes a plain count and the set on the copy, then looks at the original: a set shared
    // between the two would let "new" show through. The count only proves something while
    // distinctStore has another number of launches than 123456.
    copy->setNumberOfLaunches(123456);
    copy->setCheatingAchievementWithIdentifier("new", true);
    EXPECT_NE(original->numberOfLaunches(), 123456);
    EXPECT_FALSE(original->isCheatingAchievementWithIdentifier("new"));

    // The base class's copy by key gives the same values.
    auto byKey = std::dynamic_pointer_cast<StatisticianStore>(original->copy());
    ASSERT_TRUE(byKey);
    EXPECT_EQ(byKey->values(), original->values());
}

TEST(StatisticianStoreTests, AdditionsHoldAtTheLimitsAndDoublesConvertOnlyInRange) {
    struct Sum {
        std::int64_t a, b, expected;
    };
    // A sum past either end stays at that end: kMax + 1 gives kMax and kMin - 1 gives kMin.
    // Operands of opposite sign cannot overflow, so kMin + kMax must come out as exactly -1.
    for (const auto& c : std::vector<Sum>{{1, 2, 3}, {kMax, 1, kMax}, {kMax, kMax, kMax}, {kMin, -1, kMin}, {kMin, kMax, -1}, {-5, 5, 0}}) {
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.expected) << c.a << " + " << c.b;
    }
    struct Conversion {
        double value;
        std::optional<std::int64_t> expected;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. The upper limit is the delicate
    // one: kMax has no exact double and rounds up to 9223372036854775808.0, which is already out
    // of range, so a check that allowed equality with it would let that value through. The largest
    // double below it, 1024 less, must still convert. The lower limit is exact, so kMin itself
    // converts. NaN fails every comparison and needs a check that refuses it, since casting it to
    // an integer is undefined.
    for (const auto& c : std::vector<Conversion>{{2.9, 2},
                                                 {-2.9, -2},
                                                 {9223372036854775808.0, std::nullopt},
                                                 {-9223372036854775808.0, kMin},
                                                 {9223372036854774784.0, 9223372036854774784},
                                                 {1e300, std::nullopt},
                                                 {-1e300, std::nullopt},
                                                 {std::numeric_limits<double>::infinity(), std::nullopt},
                                                 {std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
        EXPECT_EQ(int64TruncatingDouble(c.value), c.expected) << c.value;
    }
}

}  // namespace
