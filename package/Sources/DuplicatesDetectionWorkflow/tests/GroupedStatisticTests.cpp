/*
 * Checks how the copies in duplicate groups are sorted into counters, each a number of copies and
 * a sum of bytes, and how those add up over groups and categories. Each test describes copies as
 * specs, lets a category store build groups from them, and compares the counters with sums worked
 * out by hand. Counting over a list of groups, for one group alone and through the detection
 * statistic must agree. The detection statistic covers the categories in the list behind
 * statisticCriterion(), which is shared state, so a test that replaces the list puts the old one
 * back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "CleaningService/Sources/Model/CleaningError.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedEquivalenceCollection.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedStatistic.h"
#include "DuplicatesDetectionWorkflow/tests/ResultCategoriesTestSupport.h"
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"

namespace resultcategoriestest {
namespace {

using Info = GroupedStatistic::Info;

// GoogleTest makes a new fixture object for each test, so each starts with its own store. Within
// one store the specs give every copy its own identifier, also across groups.
class GroupedStatisticTest : public ::testing::Test {
protected:
    CategoryStore store;
};

// The flags after the size are, in order, selected, chosen automatically, ignored and cleaned;
// those left out count as false. A copy leaves the total once it is cleaned or ignored, yet an
// automatic choice still counts after that.
TEST_F(GroupedStatisticTest, CountersFollowRemainingSelectionAndTheAutomaticChoice) {
    // 1 kept; 2 auto-selected and cleaned since; 3 chosen by hand; 4 chosen automatically, then deselected;
    // 5 ignored and auto-selected.
    auto group = store.group({EquivalenceKind::exactHash,
                              {{1, "a.jpg", 100},
                               {2, "b.jpg", 200, true, true, false, true},
                               {3, "c.jpg", 300, true},
                               {4, "d.jpg", 400, false, true},
                               {5, "e.jpg", 500, true, true, true}},
                              1});
    const GroupedStatistic statistic(FilteringCriterion::all, {group});
    // Copies 1, 3 and 4 remain: 100 + 300 + 400 = 800.
    EXPECT_EQ(statistic.total, (Info{3, 800}));
    // Ignored copies count as cleaned too: copy 2 with 200 and copy 5 with 500 make 700.
    EXPECT_EQ(statistic.cleaned, (Info{2, 700}));
    EXPECT_EQ(statistic.autoSelected, (Info{2, 700}));
    EXPECT_EQ(statistic.manual, (Info{1, 300}));
    // Copy 4 alone, because it was chosen automatically and is no longer selected.
    EXPECT_EQ(statistic.incorrect, (Info{1, 400}));
}

// With a single copy left the group holds no duplicates any more, so every counter but cleaned
// stays at zero. Copy 1 is even selected automatically, and still its 100 bytes appear nowhere.
TEST_F(GroupedStatisticTest, AGroupWithOneRemainingCopyCountsOnlyItsCleanedCopies) {
    auto group = store.group({EquivalenceKind::exactHash,
                              {{1, "a.jpg", 100, true, true}, {2, "b.jpg", 200, false, false, true}, {3, "c.jpg", 300, false, false, false, true}},
                              1});
    const GroupedStatistic statistic(FilteringCriterion::all, {group});
    // Copy 2 was ignored and copy 3 cleaned: 200 + 300 = 500.
    EXPECT_EQ(statistic.cleaned, (Info{2, 500}));
    for (const auto& info : {statistic.total, statistic.autoSelected, statistic.manual, statistic.incorrect}) EXPECT_EQ(info, Info{});
}

// Notes read back from the store count as they decode, whether the facts stored with them answer or
// the notes are decoded; none is decoded where its facts answer.
TEST_F(GroupedStatisticTest, NotesReadBackCountAsTheyDecode) {
    // Each case alters the facts stored beside a note; `decoded` says whether counting then has to
    // read the note itself.
    struct Case {
        const char* name;
        std::function<void(QNDuplicate&)> facts;
        bool decoded;
    };
    const Case cases[] = {
        {"the facts written with each note", [](QNDuplicate&) {}, false},
        {"no facts, as in a store written before them", [](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, objectstore::Value()); },
         true},
        {"damaged facts", [](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, objectstore::Bytes{1, 3}); }, true},
    };
    const auto session = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                           std::make_shared<DefaultCleaningPolicy>(), false);
    // 2 cleaned; 3 failed to clean; 4 cleaned, then its put back failed (still cleaned).
    const std::vector<std::pair<std::int64_t, CleaningNotePtr>> notes = {
        {2, std::make_shared<CleaningSucceededNote>(CleaningActions{}, session)},
        {3, std::make_shared<CleaningFailedNote>(CleaningError(CleaningError::sourceURLIsMissing).toError(), session)},
        {4, std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session, CleaningError::undefined)},
    };
    for (const auto& c : cases) {
        CategoryStore stored;
        // The sizes are powers of two, so a sum names its copies without doubt: 21 can only be 16
        // + 4 + 1, which is copies 5, 3 and 1.
        auto group = stored.group(
            {EquivalenceKind::exactHash, {{1, "a.jpg", 1}, {2, "b.jpg", 2}, {3, "c.jpg", 4}, {4, "d.jpg", 8}, {5, "e.jpg", 16}}, 1});
        for (const auto& [identifier, note] : notes) {
            auto copy = stored.member(group, identifier);
            // The note goes in first, because writing it also stores the facts that the case then
            // keeps, removes or damages.
            ASSERT_TRUE(setCleaningNote(*copy, note).ok()) << c.name;
            c.facts(*copy);
        }
        // Note data that does not decode counts as no note.
        stored.member(group, 5)->setCleaningNoteData(objectstore::Bytes{0xa1, 0x00, 0xff, 0x13});
        ASSERT_TRUE(stored.context->save().ok()) << c.name;
        // Refreshing after the save makes the count start from stored data. Without it the notes
        // set above could still be in memory, and the fetch check below would prove nothing.
        stored.context->refreshAllObjects();

        const GroupedStatistic statistic(FilteringCriterion::all, {group});
        // Copy 1 has no note, cleaning copy 3 failed and copy 5 has a note that does not decode,
        // so all three remain.
        EXPECT_EQ(statistic.total, (Info{3, 1 + 4 + 16})) << c.name;
        // Copy 4 stays cleaned because putting it back failed: 2 + 8 = 10.
        EXPECT_EQ(statistic.cleaned, (Info{2, 2 + 8})) << c.name;
        for (const auto& [identifier, note] : notes) {
            // A note that still has to be fetched after counting was not decoded by it. Copy 5 is
            // not in `notes`, so its data is left out of this check.
            EXPECT_EQ(stored.member(group, identifier)->privateCleaningNote().shouldFetch(), !c.decoded) << c.name << ", copy " << identifier;
        }
    }
}

// Links of one file share their bytes on disk. Each link is counted as a copy, but the bytes are
// added only for the first one met in a group and counter.
TEST_F(GroupedStatisticTest, HardLinksCountTheirBytesOncePerGroupAndCounter) {
    // Three links of one file, and the same file reached again from a second group.
    auto linked = [](std::int64_t id, const char* name, bool selected) {
        CopySpec copy{id, name, 1000, selected};
        copy.hardlinks = 3;
        // The same number on all five copies makes them links of one file.
        copy.resourceID = 77;
        return copy;
    };
    auto first = store.group({EquivalenceKind::exactHash, {linked(1, "a.jpg", false), linked(2, "b.jpg", true), linked(3, "c.jpg", true)}, 1});
    auto second = store.group({EquivalenceKind::exactHash, {linked(4, "d.jpg", false), linked(5, "e.jpg", false)}, 4});
    const GroupedStatistic statistic(FilteringCriterion::all, {first, second});
    // All five copies count, with 1000 bytes once per group: 1000 + 1000 = 2000. The file is not
    // merged across groups.
    EXPECT_EQ(statistic.total, (Info{5, 2000}));
    // Copies 2 and 3 share one 1000. Each counter tracks links for itself, so bytes already added
    // to the total are still added here.
    EXPECT_EQ(statistic.manual, (Info{2, 1000}));
    // One link alone: every copy adds its bytes.
    auto plain = store.group({EquivalenceKind::exactHash, {{6, "f.jpg", 10}, {7, "g.jpg", 10}}, 6});
    EXPECT_EQ(GroupedStatistic(FilteringCriterion::all, {plain}).total, (Info{2, 20}));
}

// For each category, the detection statistic must equal the sum of what its groups count alone.
TEST_F(GroupedStatisticTest, EveryCategoryCountsItsGroupsAsEachGroupAloneCounts) {
    // Every counter non-zero somewhere, hard links, and groups that several categories hold.
    CopySpec link{3, "c.jpg", 300, true};
    link.hardlinks = 2;
    link.resourceID = 9;
    // Copying the spec keeps size, selection, link count and resource, so copies 3 and 4 are two
    // links of one file.
    CopySpec otherLink = link;
    otherLink.identifier = 4;
    otherLink.name = "d.jpg";
    auto images = store.group({EquivalenceKind::exactHash,
                               {{1, "a.jpg", 100},
                                {2, "b.jpg", 200, true, true, false, true},
                                link,
                                otherLink,
                                {5, "e.jpg", 500, false, true},
                                {6, "f.jpg", 600, true, true, true}},
                               1});
    CopySpec song{7, "g.mp3", 70, false, true};
    song.type = NodeType::audio;
    CopySpec otherSong{8, "h.mp3", 80, true, true};
    otherSong.type = NodeType::audio;
    auto similarAudio = store.group({EquivalenceKind::similarAudio, {song, otherSong}, 7});
    auto moreImages = store.group({EquivalenceKind::exactHash, {{9, "i.jpg", 90, true}, {10, "j.jpg", 95}}, 10});
    const std::vector<std::shared_ptr<QNEquivalence>> groups = {images, similarAudio, moreImages};

    struct Case {
        const char* name;
        std::vector<FilteringCriterion> categories;
    };
    const std::vector<Case> cases = {
        {"the statistic's categories", statisticCriterion()},
        {"a category listed twice counts its groups twice", {FilteringCriterion::images, FilteringCriterion::all, FilteringCriterion::images}},
    };
    // This is a copy of the list, since the loop overwrites the one that statisticCriterion()
    // refers to.
    const auto kept = statisticCriterion();
    for (const auto& [name, categories] : cases) {
        SCOPED_TRACE(name);
        // counting() takes no categories as an argument and reads this list instead. It has to
        // match the list given to the collection, or `at` below could ask for a category that was
        // not counted.
        statisticCriterion() = categories;
        const auto stat = DuplicatesDetectionStat::counting(groups, {}, {}, 0, 0);
        const GroupedEquivalenceCollection grouped(categories, groups);
        for (std::size_t position = 0; position < grouped.size(); ++position) {
            const auto [criterion, criterionGroups] = grouped[position];
            // Summed here counter by counter, not through the statistic's own addition.
            GroupedStatistic expected(criterion);
            const auto add = [](Info& into, const Info& added) { into = Info{into.count + added.count, into.size + added.size}; };
            // In the second case images holds both picture groups twice: totals of {4, 900} and
            // {2, 185} make {6, 1085}, and doubled {12, 2170}.
            for (const auto& group : criterionGroups) {
                const auto alone = GroupedStatistic::ofGroup(*group);
                add(expected.total, alone.total);
                add(expected.cleaned, alone.cleaned);
                add(expected.autoSelected, alone.autoSelected);
                add(expected.manual, alone.manual);
                add(expected.incorrect, alone.incorrect);
            }
            EXPECT_EQ(stat.statistics().at(criterion), expected) << static_cast<int>(criterion);
        }
    }
    // Without this, later tests in the same process would count by the last case's categories.
    statisticCriterion() = kept;
    // The images group alone: two links of one file add their bytes once per counter.
    const auto imagesAlone = GroupedStatistic::ofGroup(*images);
    // Copies 1, 3, 4 and 5 remain, and 3 and 4 share their 300 bytes: 100 + 300 + 500 = 900.
    EXPECT_EQ(imagesAlone.total, (Info{4, 900}));
    // Copy 2 was cleaned and copy 6 ignored: 200 + 600 = 800.
    EXPECT_EQ(imagesAlone.cleaned, (Info{2, 800}));
    EXPECT_EQ(imagesAlone.autoSelected, (Info{2, 800}));
    EXPECT_EQ(imagesAlone.manual, (Info{2, 300}));
    EXPECT_EQ(imagesAlone.incorrect, (Info{1, 500}));
}

// Counting again after a change reads the groups it changed, and adds the others from what they kept.
TEST_F(GroupedStatisticTest, CountingAgainRecountsOnlyTheGroupsThatChangedAndMatchesAFreshCount) {
    auto ticked = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 100}, {2, "b.jpg", 200, true}}, 1});
    // Three copies here, so that two remain after one is ignored and the group still counts.
    auto ignoredIn = store.group({EquivalenceKind::exactHash, {{3, "c.jpg", 30}, {4, "d.jpg", 40}, {5, "e.jpg", 50, true}}, 3});
    auto cleanedIn = store.group({EquivalenceKind::exactHash, {{6, "f.jpg", 6}, {7, "g.jpg", 7, true}}, 6});
    auto untouched = store.group({EquivalenceKind::exactHash, {{8, "h.jpg", 8}, {9, "i.jpg", 9, true}}, 8});
    const std::vector<std::shared_ptr<QNEquivalence>> groups = {ticked, ignoredIn, cleanedIn, untouched};
    const auto freshCount = [&] { return GroupedStatistic(FilteringCriterion::all, groups); };
    (void)DuplicatesDetectionStat::counting(groups, {}, {}, 0, 0);
    // Holding the old statistics keeps them alive, so a recounted one cannot take over an old
    // address and pass for unchanged when the pointers are compared.
    std::vector<std::shared_ptr<const CountedGroupStatistic>> before;
    for (const auto& group : groups) before.push_back(countedStatisticOf(*group));

    // The new configuration has an empty set of selected copies, which undoes the tick on copy 2.
    ticked->setCurrentSelectionConfiguration(
        std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 1, std::set<std::int64_t>{}));
    store.member(ignoredIn, 4)->setIgnored(true);
    store.clean(*store.member(cleanedIn, 7));
    const auto stat = DuplicatesDetectionStat::counting(groups, {}, {}, 0, 0);

    const std::vector<bool> recounted = {true, true, true, false};
    for (std::size_t position = 0; position < groups.size(); ++position) {
        // This compares pointers, not counters: the untouched group must still hold the very
        // object the first count made.
        EXPECT_EQ(countedStatisticOf(*groups[position]) != before[position], recounted[position]) << position;
    }
    const auto expected = freshCount();
    EXPECT_EQ(stat.statistics().at(FilteringCriterion::all), expected);
    // cleanedIn has only copy 6 left and adds nothing; the other three groups have two copies
    // each.
    EXPECT_EQ(stat.existingCount(), 2 + 2 + 2);
    // Copies 5 and 9. Copy 2 is no longer selected, and copy 7 has been cleaned out of a group
    // with one copy left.
    EXPECT_EQ(stat.manuallySelectedCount(), 1 + 1);
    // Copy 4 was ignored and copy 7 cleaned.
    EXPECT_EQ(stat.cleanedCount(), 1 + 1);
}

// The category takes no part in equality: images and video are equal while all counters are zero,
// and one differing count ends that.
TEST_F(GroupedStatisticTest, StatisticsCompareByTheirCountersOnly) {
    GroupedStatistic a(FilteringCriterion::images);
    GroupedStatistic b(FilteringCriterion::video);
    EXPECT_EQ(a, b);
    b.total.count = 1;
    EXPECT_FALSE(a == b);
}

TEST_F(GroupedStatisticTest, CollectionAndDetectionStatGroupByCategory) {
    auto images = store.group({EquivalenceKind::exactHash, {{1, "a.jpg", 100, true}, {2, "b.jpg", 100}}, 2});
    CopySpec song{3, "c.mp3", 50};
    song.type = NodeType::audio;
    CopySpec otherSong{4, "d.mp3", 50};
    otherSong.type = NodeType::audio;
    auto similarAudio = store.group({EquivalenceKind::similarAudio, {song, otherSong}, 3});

    const GroupedEquivalenceCollection collection({FilteringCriterion::all, FilteringCriterion::empty, FilteringCriterion::images},
                                                  {images, similarAudio});
    ASSERT_EQ(collection.size(), 3u);
    EXPECT_EQ(collection[0].second.size(), 2u);
    // A category without groups keeps its place with an empty list, so positions match the
    // criteria given.
    EXPECT_TRUE(collection[1].second.empty());
    EXPECT_EQ(collection[2].second, (GroupedEquivalenceCollection::Groups{images}));
    EXPECT_TRUE(GroupedEquivalenceCollection({}, {images}).empty());
    // In the order of the groups given, whatever the order of the criteria; a criterion listed
    // twice holds its groups twice.
    const GroupedEquivalenceCollection repeated({FilteringCriterion::similarAudio, FilteringCriterion::all, FilteringCriterion::similarAudio},
                                                {similarAudio, images});
    EXPECT_EQ(repeated[1].second, (GroupedEquivalenceCollection::Groups{similarAudio, images}));
    // Both positions of the repeated category show the doubled list, rather than one entry each.
    EXPECT_EQ(repeated[0].second, (GroupedEquivalenceCollection::Groups{similarAudio, similarAudio}));
    EXPECT_EQ(repeated[2].second, repeated[0].second);

    // The kind of library comes from the info object. With nullptr the node is a plain directory,
    // which neither library counter picks up.
    auto library = [&](MediaLibraryInfoPtr info) {
        filemodeltest::NodeFixture fixture;
        fixture.scanLocation = store.location;
        return std::make_shared<const QNDirectoryNode>(filemodeltest::nodeParts(fixture), std::move(info));
    };
    const std::vector<QNDirectoryNodePtr> libraries = {library(std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true)),
                                                       library(std::make_shared<ITunesLibraryInfo>(false, std::nullopt, true)),
                                                       library(std::make_shared<PhotosLibraryInfo>(std::nullopt, true)), library(nullptr)};
    const auto stat = DuplicatesDetectionStat::counting({images, similarAudio}, libraries, {store.location}, 9, 900);
    EXPECT_EQ(stat.statistics().size(), statisticCriterion().size());
    EXPECT_EQ(stat.existingCount(), 4);
    // The 200 bytes of the exact-hash pair and the 100 of the similar pair are kept in separate
    // sums.
    EXPECT_EQ(stat.existingDuplicatesSize(), 200);
    EXPECT_EQ(stat.existingSimilarsSize(), 100);
    EXPECT_EQ(stat.selectedCount(), stat.autoselectedCount() + stat.manuallySelectedCount());
    EXPECT_EQ(stat.manuallySelectedCount(), 1);
    EXPECT_EQ(stat.statistics().at(FilteringCriterion::similarAudio).total, (Info{2, 100}));
    EXPECT_EQ(stat.statistics().at(FilteringCriterion::images).total, (Info{2, 200}));
    // The two iTunes infos differ in their first flag, yet both count.
    EXPECT_EQ(stat.numberOfScannedITunesLibraries(), 2);
    EXPECT_EQ(stat.numberOfScannedPhotosLibraries(), 1);
    EXPECT_EQ(stat.scannedNodesCount(), 9);
    // Equality leaves out libraries, locations and scanned node figures: this statistic is given
    // none of them and is still equal.
    EXPECT_EQ(stat, DuplicatesDetectionStat::counting({images, similarAudio}, {}, {}, 0, 0));

    // A replaced category list is what the next statistic counts.
    const auto kept = statisticCriterion();
    statisticCriterion() = {FilteringCriterion::images};
    const auto narrowed = DuplicatesDetectionStat::counting({images, similarAudio}, {}, {}, 0, 0);
    statisticCriterion() = kept;
    EXPECT_EQ(narrowed.statistics().size(), 1u);
    // images still holds a group of two copies, so this 0 shows that existingCount is not summed
    // over whatever categories are listed.
    EXPECT_EQ(narrowed.existingCount(), 0);
}

}  // namespace
}  // namespace resultcategoriestest
