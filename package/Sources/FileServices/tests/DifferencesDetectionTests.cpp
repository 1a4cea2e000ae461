/*
 * Checks how the copies of a duplicate group are compared and what is recorded about them. Each
 * test builds facts, turns them into copies with copyOf and passes the group to
 * detectDifferenceInNodeInfos. The call answers in two ways: it returns the differences of the
 * group as a whole, and it writes factors, flags and path patterns into each copy. The copies are
 * shared pointers, so the tests read the second part from the group they passed in, after the
 * call.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FileServices/Sources/Differences/DifferencesDetection.h"
#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using namespace differencestest;
using D = EquivalenceDifference;
using F = DuplicateFactor;
using Flags = DuplicateDifferenceFlags;
using Group = std::vector<NodeDifferencesInfoPtr>;

namespace {

FakeNodeFacts sized(std::int64_t disk) {
    FakeNodeFacts facts;
    facts.disk = disk;
    return facts;
}

// Reads the arrangement of each copy in group order, so an expected list lines up with the order
// in which the copies were added.
std::vector<ArrangementFactor> arrangements(const Group& group, D difference) {
    std::vector<ArrangementFactor> result;
    for (const auto& copy : group) result.push_back(copy->differences.arrangementFactor(difference));
    return result;
}

// Has no value for a copy that belongs to no hard-link group.
std::optional<std::int64_t> groupOf(const NodeDifferencesInfoPtr& copy) { return copy->differences.hardlinkedGroupID(); }

// The creation time is split into whole seconds and milliseconds, so a test can set two photos
// apart by a single millisecond.
FakeNodeFacts photo(const std::string& software, std::int64_t seconds, std::int64_t msec) {
    FakeNodeFacts facts;
    facts.image = DuplicateNodeFacts::ImageInfo{};
    facts.image->softwareName = software;
    facts.image->creationDate = dateAt(seconds);
    facts.image->creationMsec = msec;
    return facts;
}

// A copy without the software factor reads as empty sets, so the checks need no null test of their
// own.
F::Software softwareOf(const NodeDifferencesInfoPtr& copy) {
    const auto factor = copy->differences.factor(D::software);
    return factor ? *factor->payload<F::Software>() : F::Software{};
}

}  // namespace

TEST(DifferencesDetectionTests, SizesArrangeAsMinMidMax) {
    using A = ArrangementFactor;
    struct Case {
        std::vector<std::int64_t> sizes;
        bool differs;
        std::vector<A> expected;
    };
    // The smallest value is min, the largest max, and anything between mid: 20, 10, 15 gives max,
    // min, mid. When smallest and largest are equal, nothing differs and all copies are mid. Ties
    // at either end share the mark, as in 10, 10, 20.
    const Case cases[] = {
        {{10, 20, 20}, true, {A::min, A::max, A::max}},
        {{20, 20, 20}, false, {A::mid, A::mid, A::mid}},
        {{20, 10, 15}, true, {A::max, A::min, A::mid}},
        {{10, 10, 20}, true, {A::min, A::min, A::max}},
    };
    for (const auto& c : cases) {
        Group group;
        // The index serves as the number of the copy. The copies are kept in the group because
        // their arrangements are read from it after detection.
        for (std::size_t i = 0; i < c.sizes.size(); ++i) group.push_back(copyOf(static_cast<std::int64_t>(i), sized(c.sizes[i])));
        const auto info = detectDifferenceInNodeInfos(group);
        EXPECT_EQ(info.contains(D::size), c.differs) << c.sizes[0] << "," << c.sizes[1] << "," << c.sizes[2];
        EXPECT_EQ(arrangements(group, D::size), c.expected);
    }
}

TEST(DifferencesDetectionTests, DurationsWithinHalfASecondDoNotDiffer) {
    // Ordered exactly but equal within half a second: the extremes are equal, so all are mid.
    Group group;
    // The widest gap is 0.4 seconds, from 200.0 to 200.4, which is below the half second that
    // counts as a difference.
    for (double seconds : {200.0, 200.2, 200.4}) {
        FakeNodeFacts facts;
        facts.audio = DuplicateNodeFacts::AudioInfo{std::nullopt, seconds, std::nullopt, std::nullopt, std::nullopt};
        group.push_back(copyOf(static_cast<std::int64_t>(group.size()), facts));
    }
    EXPECT_FALSE(detectDifferenceInNodeInfos(group).contains(D::duration));
    EXPECT_EQ(arrangements(group, D::duration), (std::vector<ArrangementFactor>(3, ArrangementFactor::mid)));
}

TEST(DifferencesDetectionTests, TiesInOrderKeepTheEarlierFactor) {
    using A = ArrangementFactor;
    auto image = [](std::int64_t width, std::int64_t height) {
        FakeNodeFacts facts;
        facts.image = DuplicateNodeFacts::ImageInfo{};
        facts.image->size = {width, height};
        return facts;
    };
    // 2x8 and 4x4 have one area: the first one seen stays the maximum, and only it equals it.
    Group three{copyOf(1, image(2, 8)), copyOf(2, image(4, 4)), copyOf(3, image(1, 1))};
    EXPECT_TRUE(detectDifferenceInNodeInfos(three).contains(D::imageSize));
    EXPECT_EQ(arrangements(three, D::imageSize), (std::vector<A>{A::max, A::mid, A::min}));

    // With the first two swapped, 4x4 is seen first and becomes the maximum. The result therefore
    // follows the order in the group, not the shape.
    Group reversed{copyOf(1, image(4, 4)), copyOf(2, image(2, 8)), copyOf(3, image(1, 1))};
    detectDifferenceInNodeInfos(reversed);
    EXPECT_EQ(arrangements(reversed, D::imageSize), (std::vector<A>{A::max, A::mid, A::min}));

    // Both areas are 16, so the first copy stays both maximum and minimum. No difference is
    // reported, although the widths and heights are not the same.
    Group sameArea{copyOf(1, image(2, 8)), copyOf(2, image(4, 4))};
    EXPECT_FALSE(detectDifferenceInNodeInfos(sameArea).contains(D::imageSize)) << "maximum and minimum are one factor";
    EXPECT_EQ(arrangements(sameArea, D::imageSize), (std::vector<A>{A::mid, A::mid}));
}

TEST(DifferencesDetectionTests, OnlyModificationDatesDiffer) {
    FakeNodeFacts older;
    FakeNodeFacts newer;
    // Derived from the other copy's date, so the two are exactly one hour apart and the remaining
    // facts stay equal.
    newer.modificationDate = older.modificationDate + std::chrono::hours(1);
    // The newer copy comes first, with max expected for it, so the marks must follow the dates and
    // not ascending group order.
    Group group{copyOf(1, newer), copyOf(2, older)};
    const auto info = detectDifferenceInNodeInfos(group);
    EXPECT_EQ(info.differences(), (EquivalenceDifferenceSet{D::dateOfModification}));
    EXPECT_EQ(group[0]->differences.arrangementFactor(D::dateOfModification), ArrangementFactor::max);
    EXPECT_EQ(group[1]->differences.arrangementFactor(D::dateOfModification), ArrangementFactor::min);
}

TEST(DifferencesDetectionTests, MissingFactorsCountAsFalseForFlagsAndAreIgnoredOtherwise) {
    FakeNodeFacts lovedTrack;
    lovedTrack.track = DuplicateNodeFacts::TrackInfo{};
    lovedTrack.track->name = "file";
    lovedTrack.track->loved = true;
    lovedTrack.track->album = "Album";
    // Just the first copy has track facts. Loved is then true against two missing values read as
    // false, which differs; the album has no second value to be compared with.
    Group group{copyOf(1, lovedTrack), copyOf(2, FakeNodeFacts{}), copyOf(3, FakeNodeFacts{})};
    const auto info = detectDifferenceInNodeInfos(group);
    EXPECT_TRUE(info.contains(D::loved)) << "true against false";
    EXPECT_FALSE(info.contains(D::album)) << "present on one copy only";
    // No copy has this flag set, so the missing values and the unset one agree as false.
    EXPECT_FALSE(info.contains(D::favorite));
}

TEST(DifferencesDetectionTests, HardLinkedCopiesAreNumberedFromOne) {
    auto linked = [](const std::string& id) {
        FakeNodeFacts facts;
        facts.resourceID = bytes(id);
        return facts;
    };
    Group pairAndOne{copyOf(1, linked("AB")), copyOf(2, linked("AB")), copyOf(3, linked("C"))};
    auto info = detectDifferenceInNodeInfos(pairAndOne);
    EXPECT_EQ(groupOf(pairAndOne[0]), 1);
    EXPECT_EQ(groupOf(pairAndOne[1]), 1);
    EXPECT_FALSE(pairAndOne[2]->differences.factor(D::hardLinkedGroup)) << "a copy linked to nothing else loses the factor";
    // A single group of linked copies is not a difference. It takes two groups, as in the next
    // case.
    EXPECT_FALSE(info.contains(D::hardLinkedGroup));

    // The pairs are interleaved, so grouping has to go by resource identifier and not by
    // neighbouring places.
    Group twoPairs{copyOf(1, linked("AB")), copyOf(2, linked("CD")), copyOf(3, linked("AB")), copyOf(4, linked("CD"))};
    info = detectDifferenceInNodeInfos(twoPairs);
    EXPECT_TRUE(info.contains(D::hardLinkedGroup));
    EXPECT_EQ(groupOf(twoPairs[0]), groupOf(twoPairs[2]));
    EXPECT_EQ(groupOf(twoPairs[1]), groupOf(twoPairs[3]));
    // Compared as a set: the numbers must be 1 and 2, but which pair gets which is left open.
    EXPECT_EQ((std::set<std::optional<std::int64_t>>{groupOf(twoPairs[0]), groupOf(twoPairs[1])}),
              (std::set<std::optional<std::int64_t>>{1, 2}));
}

TEST(DifferencesDetectionTests, ACopyReplacedByAHardLinkJoinsTheCopyItPointsTo) {
    auto linked = [](const std::string& id) {
        FakeNodeFacts facts;
        facts.resourceID = bytes(id);
        return facts;
    };
    // The third argument of copyOf names the copy that the file was replaced by a link to. Copy 2
    // points to copy 1 and joins its group in spite of its own identifier; copy 3 points to 99,
    // which is not in the list, and remains alone.
    Group group{copyOf(1, linked("kept")), copyOf(2, linked("old"), 1), copyOf(3, linked("other"), 99)};
    detectDifferenceInNodeInfos(group);
    EXPECT_EQ(groupOf(group[0]), 1);
    EXPECT_EQ(groupOf(group[1]), 1);
    // The factor now carries the identifier of the copy pointed to, in place of the copy's own.
    EXPECT_EQ(*group[1]->differences.factor(D::hardLinkedGroup)->payload<F::HardLinkedGroup>()->fileResourceID, bytes("kept"));
    EXPECT_FALSE(groupOf(group[2])) << "a substitution naming no copy of the list is ignored";

    // A copy pointing to a copy without a resource identifier cannot be grouped.
    Group unlinked{copyOf(1, FakeNodeFacts{}), copyOf(2, linked("x"), 1), copyOf(3, linked("x"))};
    // Copies 2 and 3 share an identifier and would form a group by that alone. Since copy 2 points
    // to copy 1, which has no identifier, its own one is not used as a fallback, and copy 3 is
    // left without a partner.
    detectDifferenceInNodeInfos(unlinked);
    EXPECT_FALSE(groupOf(unlinked[1]));
    EXPECT_FALSE(groupOf(unlinked[2]));
}

TEST(DifferencesDetectionTests, SoftwareOfPhotosTakenAtOneInstant) {
    Group sameInstant{copyOf(1, photo("Lens", 1'500'000'000, 250)), copyOf(2, photo("Darkroom", 1'500'000'000, 250))};
    auto info = detectDifferenceInNodeInfos(sameInstant);
    EXPECT_TRUE(info.contains(D::software));
    // Each copy lists the software of the other photo taken at the same instant, while
    // groupSoftware holds the names of the whole group and is the same on both.
    EXPECT_EQ(softwareOf(sameInstant[0]).sameInstantSoftware, (std::set<std::string>{"Darkroom"}));
    EXPECT_EQ(softwareOf(sameInstant[1]).sameInstantSoftware, (std::set<std::string>{"Lens"}));
    EXPECT_EQ(softwareOf(sameInstant[0]).groupSoftware, (std::set<std::string>{"Darkroom", "Lens"}));
    EXPECT_EQ(softwareOf(sameInstant[1]).groupSoftware, (std::set<std::string>{"Darkroom", "Lens"}));

    // One millisecond apart is no longer the same instant, so sameInstantSoftware is empty. The
    // difference remains because it depends on the names in the group.
    Group apart{copyOf(1, photo("Lens", 1'500'000'000, 250)), copyOf(2, photo("Darkroom", 1'500'000'000, 251))};
    info = detectDifferenceInNodeInfos(apart);
    EXPECT_TRUE(info.contains(D::software)) << "two programs in the group";
    EXPECT_TRUE(softwareOf(apart[0]).sameInstantSoftware.empty());
    EXPECT_TRUE(softwareOf(apart[1]).sameInstantSoftware.empty());

    Group oneProgram{copyOf(1, photo("Lens", 1'500'000'000, 0)), copyOf(2, photo("Lens", 1'500'000'000, 0))};
    EXPECT_FALSE(detectDifferenceInNodeInfos(oneProgram).contains(D::software));
    // The copy's own program is listed when another photo of that instant carries it too; the name
    // is not filtered out for being equal.
    EXPECT_EQ(softwareOf(oneProgram[0]).sameInstantSoftware, (std::set<std::string>{"Lens"}));
}

TEST(DifferencesDetectionTests, FlagsOfAccessAudioAndLibraries) {
    // Without a scan location URL and without write access, this copy must lack both the
    // accessible and the writable flag that the other four have.
    FakeNodeFacts song;
    song.nodeType = NodeType::audio;
    song.hasScanLocationURL = false;
    song.writable = false;
    FakeNodeFacts image;
    image.nodeType = NodeType::image;  // no artist, but not audio
    FakeNodeFacts photosItem;
    photosItem.library = DuplicateNodeFacts::MediaLibrary{NodeType::photosLibrary, true};
    FakeNodeFacts iPhotoItem;
    iPhotoItem.library = DuplicateNodeFacts::MediaLibrary{NodeType::iPhotoLibrary, false};
    FakeNodeFacts track;
    // Two facts give two flags here: the library type makes it a member of an iTunes library, and
    // the false above the type adds the flag for a non-default one.
    track.inDefaultITunesLibrary = false;
    track.library = DuplicateNodeFacts::MediaLibrary{NodeType::iTunesLibrary, true};
    track.components = {"~", "Music", "song copy_1024.mp3"};

    Group group{copyOf(1, song), copyOf(2, image), copyOf(3, photosItem), copyOf(4, iPhotoItem), copyOf(5, track)};
    detectDifferenceInNodeInfos(group);
    // The sets are compared whole, so an extra flag fails as well. Artist and title are reported
    // missing for the audio copy, but not for the image, which has neither.
    EXPECT_EQ(group[0]->differences.flags, (Flags{Flags::lacksArtistName, Flags::lacksTrackTitle}));
    EXPECT_EQ(group[1]->differences.flags, (Flags{Flags::accessible, Flags::writable}));
    EXPECT_EQ(group[2]->differences.flags, (Flags{Flags::accessible, Flags::writable, Flags::memberOfPhotosLibrary}));
    EXPECT_EQ(group[3]->differences.flags, (Flags{Flags::accessible, Flags::writable, Flags::memberOfNonTestedMediaLibrary}));
    EXPECT_EQ(group[4]->differences.flags,
              (Flags{Flags::accessible, Flags::writable, Flags::memberOfITunesLibrary, Flags::memberOfNonDefaultITunesLibrary,
                     Flags::hasSuffixMatchingThumbnailPattern}));
    ASSERT_EQ(group[4]->differences.pathComponentPatterns.size(), 1u);
    // The copy marker and the extension are removed while the number stays, so song copy_1024.mp3
    // becomes song_1024.
    EXPECT_EQ(group[4]->differences.pathComponentPatterns[0].strippedComponent, "song_1024");
}

TEST(DifferencesDetectionTests, AGroupOfOneAndAnEmptyGroup) {
    FakeNodeFacts facts;
    facts.resourceID = bytes("single");
    Group single{copyOf(1, facts)};
    // With nothing to compare against there are no differences, yet the arrangements are still
    // filled in, as mid. The hard-link factor is dropped because no second copy shares the
    // identifier.
    EXPECT_TRUE(detectDifferenceInNodeInfos(single).differences().empty());
    for (D difference : {D::size, D::dateOfCreation, D::dateOfModification}) {
        EXPECT_EQ(single[0]->differences.arrangementFactor(difference), ArrangementFactor::mid) << difference.identifier();
    }
    EXPECT_FALSE(single[0]->differences.factor(D::hardLinkedGroup));

    EXPECT_TRUE(detectDifferenceInNodeInfos({}).differences().empty());
}

TEST(DifferencesDetectionTests, DisjointGroupsMayBeDetectedAtOnce) {
    std::vector<Group> groups(4);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::int64_t size : {10, 20, 20}) {
            FakeNodeFacts facts = sized(size);
            // The folder name and the file name each match a path pattern, so the pattern matching
            // also runs on several threads at once. This accounts for the two patterns expected
            // below.
            facts.components = {"~", "untitled folder", "IMG copy " + std::to_string(g) + ".jpg"};
            groups[g].push_back(copyOf(size, facts));
        }
    }
    // Sized before the threads start, so each thread assigns to its own element and the vector
    // never grows while they run.
    std::vector<EquivalenceDifferencesInfo> results(groups.size());
    std::vector<std::thread> threads;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The index is captured by value because the loop goes on changing it; the groups and
        // results are captured by reference and must outlive the threads.
        threads.emplace_back([&, g] { results[g] = detectDifferenceInNodeInfos(groups[g]); });
    }
    // All threads are joined before anything is read, so the checks below see finished results.
    for (auto& thread : threads) thread.join();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Within a group the copies share their path and differ in size alone, so exactly one
        // difference may come out of each thread.
        EXPECT_EQ(results[g].differences(), (EquivalenceDifferenceSet{D::size}));
        EXPECT_EQ(groups[g][0]->differences.pathComponentPatterns.size(), 2u);
    }
}
