/*
 * Checks what becomes of groups of equal copies after matching: filtering by size and hard links,
 * the result with its differences and selection, and the model stored from it. The copies are
 * built in memory from node fixtures, so no scan runs and each case sets size and file identity
 * freely. A group survives the filter only while at least two distinct files remain in it. The
 * last test carries a result into a results store and compares each stored copy with the detected
 * one it came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"
#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"
#include "ScanningService/Sources/Results/SizeThresholdFiltering.h"

using namespace resultsstoretest;

namespace {

// Decimal megabyte: a copy of 1000 bytes is far below it, one of 2 * kMB above it.
constexpr std::int64_t kMB = 1'000'000;
const ScanLocationPtr kScanLocation = location("/Volumes/Data");

// A copy of `name` with its disk size; copies with the same `file` are hard links of one file,
// copies without one have no resource identifier.
ScanningServiceDuplicate copy(std::int64_t identifier, const std::string& name, std::int64_t diskSize,
                              std::optional<std::uint8_t> file) {
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = kScanLocation;
    fixture.relative = {"Music", name};
    fixture.diskSize = diskSize;
    fixture.exactSize = diskSize;
    // The identifier is a single byte, so equal numbers mean the same file and different numbers
    // mean different files.
    fixture.fileResourceID = file ? std::optional(archive::Bytes{*file}) : std::nullopt;
    return ScanningServiceDuplicate{identifier, std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture)),
                                    EquivalenceKind::exactHash, std::nullopt};
}

// Flattens the groups in order, losing their borders; an empty list means that no copy of any
// group was kept.
std::vector<std::int64_t> identifiers(const std::vector<ScanningServiceEquivalence>& equivalences) {
    std::vector<std::int64_t> found;
    for (const auto& equivalence : equivalences) {
        for (const auto& duplicate : equivalence.duplicates) found.push_back(duplicate.identifier);
    }
    return found;
}

std::shared_ptr<ExtendedScanRules> rulesWithThreshold(SizeThresholdOptionBoxPtr option) {
    auto rules = ExtendedScanRules::make();
    rules->setSizeThresholdOption(std::move(option));
    return rules;
}

}  // namespace

TEST(DetectionResults, ThresholdAndHardLinksDecideWhatStays) {
    struct Case {
        const char* name;
        std::vector<ScanningServiceDuplicate> duplicates;
        std::int64_t threshold;
        // False judges each copy by its own size; true judges the group by its largest copy, then
        // keeps or drops it as one.
        bool keepWholeGroups;
        std::vector<std::int64_t> kept;
    };
    // Traced for the third case: copy 3 has 1000 bytes, below 1,000,000, and goes; copies 1 and 2
    // remain but are both file 7, so one distinct file is left and the group is dropped. In the
    // second case file 8 stays beside file 7, and both hard links are kept with it. Hard links are
    // judged even when groups are kept whole, as the last case shows.
    const Case cases[] = {
        {"two hard links of one file", {copy(1, "A", 10, 7), copy(2, "A2", 10, 7)}, 0, false, {}},
        {"hard links and another file", {copy(1, "A", 10, 7), copy(2, "A2", 10, 7), copy(3, "B", 10, 8)}, 0, false, {1, 2, 3}},
        {"small copy removed, hard links left",
         {copy(1, "A", 5 * kMB, 7), copy(2, "A2", 5 * kMB, 7), copy(3, "B", 1000, 8)}, kMB, false, {}},
        {"threshold 0 removes nothing", {copy(1, "a", 0, 1), copy(2, "b", 0, 2)}, 0, false, {1, 2}},
        {"two files without resource identifiers", {copy(1, "a", 10, std::nullopt), copy(2, "b", 10, std::nullopt)}, 0, false, {1, 2}},
        {"fixed threshold drops the small copy", {copy(1, "a", 10 * kMB, 1), copy(2, "b", 1000, 2)}, kMB, false, {}},
        {"whole group kept when its largest copy reaches the threshold",
         {copy(1, "a", 10 * kMB, 1), copy(2, "b", 1000, 2)}, kMB, true, {1, 2}},
        {"whole group dropped when every copy is below the threshold",
         {copy(1, "a", 1000, 1), copy(2, "b", 1000, 2), copy(3, "c", 1000, 3)}, kMB, true, {}},
        {"whole group of hard links dropped", {copy(1, "A", 10 * kMB, 7), copy(2, "A2", 10 * kMB, 7)}, kMB, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<ScanningServiceEquivalence> equivalences{{EquivalenceKind::exactHash, test.duplicates}};
        EXPECT_EQ(identifiers(filterEquivalences(equivalences, test.threshold, test.keepWholeGroups)), test.kept);
    }
}

TEST(DetectionResults, HardLinkKeysAreTheResourceIdentifiersThemselves) {
    // Identifier and name differ here, so only the resource identifier can make the keys equal.
    EXPECT_EQ(hardlinkKey(copy(1, "a", 1, 7)), hardlinkKey(copy(2, "b", 1, 7)));
    EXPECT_NE(hardlinkKey(copy(1, "a", 1, 7)), hardlinkKey(copy(2, "b", 1, 8)));
    // Without an identifier each copy is a file of its own, every time it is asked.
    EXPECT_NE(hardlinkKey(copy(1, "a", 1, std::nullopt)), hardlinkKey(copy(2, "b", 1, std::nullopt)));
    // Each call to copy builds a new node, so the key cannot depend on the node's address.
    EXPECT_EQ(hardlinkKey(copy(1, "a", 1, std::nullopt)), hardlinkKey(copy(1, "a", 1, std::nullopt)));
}

// With no groups the 1 MB option is not reported as used, while the scan's count and size still
// pass through to the result unchanged.
TEST(DetectionResults, NoGroupsGiveNoThresholdWhateverTheOption) {
    const auto result = buildScanningServiceResult({}, {}, *rulesWithThreshold(SizeThresholdOptionBox::makeSizeBox(kMB)),
                                                   *ExtendedAutoselectionRules::make(), TZURLResolver::shared(), nullptr,
                                                   {12, 3400});
    EXPECT_TRUE(result.detectionResults.empty());
    EXPECT_EQ(result.usedSizeThreshold, 0);
    EXPECT_FALSE(result.keepDuplicatesSmallerThenThresholdIfEquivalenceFits);
    EXPECT_EQ(result.scannedNodesCount, 12);
    EXPECT_EQ(result.scannedNodesSize, 3400);
}

TEST(DetectionResults, KeptGroupsGetDifferencesAndASelection) {
    std::vector<ScanningServiceEquivalence> equivalences{
        {EquivalenceKind::exactHash, {copy(1, "a.mp3", 2 * kMB, 1), copy(2, "b.mp3", 2 * kMB, 2)}},
        {EquivalenceKind::exactHash, {copy(3, "c.mp3", 10, 3), copy(4, "d.mp3", 10, 4), copy(5, "e.mp3", 2 * kMB, 5)}},
    };
    // Differences and selection are made for groups that passed the threshold, so the result holds
    // one entry although two groups go in.
    const auto result = buildScanningServiceResult(equivalences, {}, *rulesWithThreshold(SizeThresholdOptionBox::makeSizeBox(kMB)),
                                                   *ExtendedAutoselectionRules::make(), TZURLResolver::shared(), nullptr, {5, 0});
    // The second group keeps only e.mp3 and goes.
    ASSERT_EQ(result.detectionResults.size(), 1u);
    EXPECT_EQ(result.usedSizeThreshold, kMB);
    const auto& group = result.detectionResults[0];
    EXPECT_TRUE(group.equivalenceDifferences.contains(EquivalenceDifference::name));
    // One set of differences for each kept copy, a.mp3 and b.mp3.
    EXPECT_EQ(group.duplicateDifferences.size(), 2u);
    EXPECT_FALSE(group.selectionConfigurations.isEmpty());
}

TEST(DetectionResults, AutomaticThresholdKeepsGroupsWhole) {
    std::vector<ScanningServiceEquivalence> equivalences{
        {EquivalenceKind::exactHash, {copy(1, "a", 10 * kMB, 1), copy(2, "b", 10 * kMB, 2)}},
        {EquivalenceKind::exactHash, {copy(3, "c", 10, 3), copy(4, "d", 10, 4)}},
    };
    const auto rules = rulesWithThreshold(SizeThresholdOptionBox::automaticBox());
    // Computed from the same groups and rules as the result below, so the test holds whatever
    // value the automatic choice gives.
    const auto threshold = automaticSizeThreshold(equivalences, *rules);
    const auto result = buildScanningServiceResult(equivalences, {}, *rules, *ExtendedAutoselectionRules::make(),
                                                   TZURLResolver::shared(), nullptr, {4, 0});
    EXPECT_TRUE(result.keepDuplicatesSmallerThenThresholdIfEquivalenceFits);
    EXPECT_EQ(result.usedSizeThreshold, threshold);
    // The second group's largest copy has 10 bytes. A threshold of 11 drops the group, while one
    // of exactly 10 keeps it, since a copy that equals the threshold has reached it.
    EXPECT_EQ(result.detectionResults.size(), threshold > 10 ? 1u : 2u);
}

TEST(DetectionResults, StoredGroupTakesItsFirstIdentifierAndSelection) {
    registerResultsStoreNodeCoder();
    StoreFile file;
    auto store = file.open();
    // The same location object that every node made by copy carries.
    ResultsStoreContext(*store.context).setScanLocations({kScanLocation});
    const auto result = buildScanningServiceResult(
        {{EquivalenceKind::exactHash, {copy(4, "old.mp3", 10, 1), copy(9, "new.mp3", 10, 2)}}}, {},
        *rulesWithThreshold(SizeThresholdOptionBox::makeSizeBox(0)), *ExtendedAutoselectionRules::make(), TZURLResolver::shared(),
        nullptr, {2, 20});
    ASSERT_EQ(result.detectionResults.size(), 1u);
    const auto& detected = result.detectionResults[0];

    auto group = detected.buildModelOfDetectionResult(*store.context);
    ASSERT_TRUE(group.ok()) << describe(group.error());
    ASSERT_TRUE(store.context->save().ok());
    // The group is named after its first copy, 4, not after 9.
    EXPECT_EQ((*group)->uniqueIdentifier(), 4);
    EXPECT_EQ((*group)->duplicates().size(), 2u);
    EXPECT_EQ(equivalenceKind(**group), EquivalenceKind::exactHash);
    EXPECT_EQ(selectedDifference(**group), std::optional(EquivalenceDifference::path));
    ASSERT_TRUE((*group)->initialSelectionConfiguration());
    // Both sides are dereferenced to compare the selections by value; the stored one is an object
    // of its own or the same one, and either passes.
    EXPECT_EQ(*(*group)->initialSelectionConfiguration(), *detected.selectionConfigurations.currentSelectionConfiguration());
    EXPECT_EQ((*group)->initialOriginalDuplicateID(), detected.selectionConfigurations.currentSelectionConfiguration()->originalID());
    const auto original = (*group)->originalDuplicate();
    ASSERT_TRUE(original);
    // Compared through the original, so the test does not depend on which of the two copies was
    // chosen as such.
    EXPECT_EQ((*group)->lastResortName(), original->node()->relativeName());
    // Each copy stores its own differences, with the marks the auto-selector left on them.
    ASSERT_EQ(detected.duplicateDifferences.size(), detected.equivalence.duplicates.size());
    std::size_t markedRandom = 0;
    for (const auto& member : (*group)->duplicates()) {
        EXPECT_TRUE(member->node());
        EXPECT_EQ(equivalenceKind(*member), EquivalenceKind::exactHash);
        const auto& copies = detected.equivalence.duplicates;
        // Stored members are matched by identifier, so their order in the store does not matter.
        // An unknown identifier gives the position past the end, which the next check stops before
        // it is used as an index.
        const auto position = static_cast<std::size_t>(
            std::find_if(copies.begin(), copies.end(), [&](const auto& copy) { return copy.identifier == member->identifier(); }) -
            copies.begin());
        ASSERT_LT(position, copies.size());
        const auto& own = *detected.duplicateDifferences[position];
        const auto stored = differences(*member);
        EXPECT_EQ(stored.flags, own.flags) << member->identifier();
        EXPECT_EQ(stored.factor(EquivalenceDifference::name)->text(), own.factor(EquivalenceDifference::name)->text());
        // The name factor must hold this copy's own name; old.mp3 and new.mp3 would show a mix-up
        // between the two.
        EXPECT_EQ(stored.factor(EquivalenceDifference::name)->text(), copies[position].node->relativeName());
        if (stored.flags.contains(DuplicateDifferenceFlags::randomAmongEqual)) ++markedRandom;
    }
    // Of the two copies exactly one carries the mark, and it has to survive storing.
    EXPECT_EQ(markedRandom, 1u);
}
