/*
 * Pins the observable behaviour of the filtering criteria: their per-criterion values, their list
 * orders, the rules that admit a duplicate group, and the box wrapper around a criterion. One
 * table holds the expected values; the first test compares each row with the free functions, and
 * the last walks the same rows to check the box. The ordering test compares whole vectors, so
 * position matters as much as content. The membership test has its own cases, each feeding three
 * facts about a group to the matcher and comparing the criteria that accept it. Adding or
 * reordering a criterion means updating the table and the expected lists together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionMembership.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"

namespace quorin {
namespace {

using C = FilteringCriterion;
using G = FilteringGroup;

// Default construction leaves the optional empty, which marks rows whose priority is not checked.
constexpr std::optional<int> kNoPriority;

// Every column of the category table, in raw-value order.
struct CriterionRow {
    C criterion;
    const char* identifier;
    G group;
    // Empty means the priority is not compared at all, which differs from 0, a real expected
    // value.
    std::optional<int> priority;
    // Rows are filled by position, so the order of these five flags matters. For example,
    // `allSimilars` reads true, true, true, true, false: significant, grid allowed, listed and in
    // the diagram, but not in the summary.
    bool significant, grid, listed, diagram, summary;
    const char* sidebarTitle;
    // Null here, and in the two diagram texts below, is itself an expectation: the function must
    // return an empty optional. The sidebar title and tooltip use "" instead, because they are
    // compared directly as text.
    const char* icon;
    const char* toolTip;
    const char* diagramTitle;
    const char* diagramIcon;
    // Null skips the comparison, unlike the null icon and diagram texts, which must match an empty
    // result.
    const char* statisticsName;
};

// A row's index has to equal the raw value of its criterion, running from `all` at 0 to
// `similarAudio` at 18. Inserting a row in the middle shifts the later ones, so the enum values
// must shift the same way or the first test stops at the mismatch.
const CriterionRow kCriterionRows[] = {
    {C::all, "All", G::general, kNoPriority, false, true, false, false, false, "", nullptr, "", nullptr, nullptr, nullptr},
    {C::cleaned, "Cleaned", G::general, kNoPriority, false, true, false, false, false, "", nullptr, "", nullptr, nullptr, nullptr},
    {C::empty, "Empty", G::general, -50, false, true, false, false, false, "", nullptr, "", nullptr, nullptr, nullptr},
    {C::emptyExact, "Empty Exact", G::duplicates, -50, false, true, true, false, false, "", nullptr, "", nullptr, nullptr, nullptr},
    {C::emptySimilar, "Empty Similar", G::similars, -50, false, true, true, false, false, "", nullptr, "", nullptr, nullptr, nullptr},
    {C::selected, "Selected", G::general, -100, true, false, true, false, false, "Selected", "SidebarSelectedFolder",
     "Sorts file groups by their selection state.", nullptr, nullptr, nullptr},
    {C::allDuplicates, "All Duplicates", G::duplicates, 100, true, true, true, false, false, "All Duplicates", "SidebarAllMyFiles",
     "This group includes all of your exact duplicates.", nullptr, nullptr, nullptr},
    {C::applications, "Applications", G::duplicates, 0, true, true, true, true, true, "Applications", "SidebarApplicationsFolder",
     "Represents all of your duplicate application files.", "Applications", "ApplicationsFilteringCriterionIcon", "Outdated Applications"},
    {C::archives, "Archives", G::duplicates, 0, true, true, true, true, true, "Archives", "SidebarArchiveFolder",
     "Represents all of your duplicate archives.", "Archives", "ArchivesFilteringCriterionIcon", "Unnecessary Archives"},
    {C::documents, "Documents", G::duplicates, 0, true, true, true, true, true, "Documents", "SidebarDocumentsFolder",
     "Represents all of your duplicate documents.", "Documents", "DocumentsFilteringCriterionIcon", "Copied Documents"},
    {C::audio, "Audio", G::duplicates, 0, true, true, true, true, true, "Audio", "SidebarMusicFolder",
     "Represents all of your duplicate audio files.", "Audio", "MusicFilteringCriterionIcon", "Cloned Music"},
    {C::images, "Images", G::duplicates, 0, true, true, true, true, true, "Images", "SidebarPicturesFolder",
     "Represents all of your duplicate images.", "Images", "PicturesFilteringCriterionIcon", "Unused Photos"},
    {C::folders, "Folders", G::duplicates, 0, true, true, true, true, true, "Folders", "SidebarDirectories",
     "Represents all of your duplicate folders.", "Folders", "FoldersFilteringCriterionIcon", "Duplicated Folders"},
    {C::video, "Video", G::duplicates, 0, true, true, true, true, true, "Video", "SidebarMoviesFolder",
     "Represents all of your duplicate videos.", "Video", "MoviesFilteringCriterionIcon", "Cloned Movies"},
    {C::other, "Other", G::duplicates, -10, true, true, true, true, true, "Other", "SidebarOtherFolder",
     "Represents all of your other duplicate files.", "Other", "OtherFilteringCriterionIcon", "Other Clones"},
    {C::allSimilars, "All Similars", G::similars, 100, true, true, true, true, false, "All Similars", "SidebarAllMyFiles",
     "Represents all groups of files that have slight differences between them.", "Similar Files", "SimilarFilteringCriterionIcon",
     nullptr},
    {C::similarApplications, "Similar Applications", G::similars, 0, true, true, true, false, true, "Applications",
     "SidebarApplicationsFolder", "Represents all groups of your similar applications.", nullptr, nullptr, "Less Preferable Applications"},
    {C::similarImages, "Similar Images", G::similars, 0, true, true, true, false, true, "Images", "SidebarPicturesFolder",
     "Represents all groups of your similar images.", nullptr, nullptr, "Less Preferable Photos"},
    {C::similarAudio, "Similar Audio", G::similars, 0, true, true, true, false, true, "Audio", "SidebarMusicFolder",
     "Represents all groups of your similar audios.", nullptr, nullptr, "Less Preferable Music"},
};

// Keeps null apart from "": null becomes an empty optional, while "" would become an optional
// holding an empty string. The check also avoids building a `std::string` from a null pointer,
// which is undefined.
std::optional<std::string> criterionTextOrNone(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

TEST(FilteringCriterionTests, EveryCriterionHasTheValuesOfItsRow) {
    // Ties the table size to the raw range 0 to 18; the lookup of 19 after the loop confirms that
    // the range ends there.
    ASSERT_EQ(std::size(kCriterionRows), 19u);
    for (std::size_t raw = 0; raw < std::size(kCriterionRows); ++raw) {
        const auto& row = kCriterionRows[raw];
        SCOPED_TRACE(row.identifier);
        // An assertion rather than an expectation: once a row is out of place, its later
        // comparisons would only add noise, so the test ends here.
        ASSERT_EQ(static_cast<std::size_t>(row.criterion), raw);
        EXPECT_EQ(filteringCriterionFromRawValue(static_cast<long long>(raw)), row.criterion);
        EXPECT_EQ(filteringCriterionIdentifier(row.criterion), row.identifier);
        EXPECT_EQ(filteringGroupOf(row.criterion), row.group);
        if (row.priority) { EXPECT_EQ(presentationPriority(row.criterion), *row.priority); }
        EXPECT_EQ(isSignificantInSidebar(row.criterion), row.significant);
        EXPECT_EQ(isGridModeAllowed(row.criterion), row.grid);
        EXPECT_TRUE(isVisible(row.criterion));
        EXPECT_EQ(defaultPresentationMode(row.criterion), PresentationMode::list);
        const auto& listed = allFilteringCriteria();
        // Membership in the shared list is compared as a boolean, so the flag must be false for
        // `all`, `cleaned` and `empty`, the three criteria that are left out of it.
        EXPECT_EQ(std::find(listed.begin(), listed.end(), row.criterion) != listed.end(), row.listed);
        EXPECT_EQ(makesDiagram(row.criterion), row.diagram);
        EXPECT_EQ(makesSummary(row.criterion), row.summary);
        EXPECT_EQ(sidebarTitle(row.criterion), row.sidebarTitle);
        EXPECT_EQ(sidebarIconName(row.criterion), criterionTextOrNone(row.icon));
        EXPECT_EQ(toolTip(row.criterion), row.toolTip);
        EXPECT_EQ(diagramTitle(row.criterion), criterionTextOrNone(row.diagramTitle));
        EXPECT_EQ(diagramIconName(row.criterion), criterionTextOrNone(row.diagramIcon));
        if (row.statisticsName) { EXPECT_EQ(statisticsDisplayName(row.criterion), row.statisticsName); }
    }
    // The first value past the end and a negative one must both give an empty result instead of
    // being cast to a criterion.
    EXPECT_FALSE(filteringCriterionFromRawValue(19));
    EXPECT_FALSE(filteringCriterionFromRawValue(-1));
    EXPECT_EQ(filteringGroupFromRawValue(2), G::general);
    EXPECT_FALSE(filteringGroupFromRawValue(3));
}

TEST(FilteringCriterionTests, ListsKeepTheirFixedOrderAndThePresentationOrderIsTheEnglishOne) {
    const std::vector<C> listed = {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::applications, C::archives,
                                   C::documents,    C::audio,      C::images,   C::folders,       C::video,        C::other,
                                   C::allSimilars,  C::similarApplications, C::similarImages, C::similarAudio};
    EXPECT_EQ(allFilteringCriteria(), listed);
    // Comparing addresses requires both calls to return a reference to the same object, not a
    // fresh list each time.
    EXPECT_EQ(&allFilteringCriteria(), &allFilteringCriteria());

    // A named local, so it lives until the end of the test and spans every localized comparison
    // below.
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    // `auto` drops the reference and makes a copy, so sorting leaves the shared list in its fixed
    // order.
    auto sorted = allFilteringCriteria();
    // Stability decides the ties. `applications` and `similarApplications` share priority 0 and
    // the title "Applications", so they keep their listed order, as do `emptySimilar` and
    // `emptyExact` with priority -50 and empty titles.
    std::stable_sort(sorted.begin(), sorted.end(), isOrderedBeforeLocalized);
    const std::vector<C> presented = {C::allDuplicates, C::allSimilars, C::applications, C::similarApplications, C::archives,
                                      C::audio,         C::similarAudio, C::documents,   C::folders,            C::images,
                                      C::similarImages, C::video,       C::other,        C::emptySimilar,       C::emptyExact,
                                      C::selected};
    EXPECT_EQ(sorted, presented);
    // The two leaders are added in front without being removed from their sorted places, so each
    // appears twice: 2 leaders plus 16 sorted criteria make 18 entries.
    auto withLeaders = std::vector<C>{C::allDuplicates, C::allSimilars};
    withLeaders.insert(withLeaders.end(), presented.begin(), presented.end());
    EXPECT_EQ(criteriaOrderedByPresentationPriority(), withLeaders);

    // Pairs the sidebar relies on.
    EXPECT_TRUE(isOrderedBeforeLocalized(C::other, C::selected));
    EXPECT_FALSE(isOrderedBeforeLocalized(C::selected, C::other));
    // Both have priority 100, so priority alone cannot separate them; the expected order agrees
    // with their titles, "All Duplicates" before "All Similars".
    EXPECT_TRUE(isOrderedBeforeLocalized(C::allDuplicates, C::allSimilars));
    // False in both directions means the two are equivalent, as a strict ordering requires for
    // elements that tie.
    EXPECT_FALSE(isOrderedBeforeLocalized(C::applications, C::similarApplications));
    EXPECT_FALSE(isOrderedBeforeLocalized(C::similarApplications, C::applications));

    // This order is separate from the presentation order: it starts with `all`, which the general
    // list lacks, and omits `selected` and both listed empty criteria.
    EXPECT_EQ(statisticCriterion(), (std::vector<C>{C::all, C::allDuplicates, C::allSimilars, C::applications, C::audio, C::images,
                                                    C::archives, C::documents, C::folders, C::video, C::other,
                                                    C::similarApplications, C::similarImages, C::similarAudio}));
}

TEST(FilteringCriterionTests, MembershipByKindTypeAndOriginal) {
    enum Kind { exact, similar };
    struct Case {
        const char* name;
        Kind kind;
        // Empty stands for an unknown type, which type-specific criteria of the matching kind
        // accept. The exact case shows it: every exact type criterion is expected except
        // `folders`, since its original is not a folder.
        std::optional<NodeType> type;
        std::optional<bool> originalIsFolder;  // none: no original
        // Must follow candidate order, because the vectors are compared element by element.
        // `emptySimilar`, `emptyExact` and `selected` head every list, whichever kind the group
        // has.
        std::vector<C> admittedBy;             // among allFilteringCriteria and empty
    };
    const auto image = std::optional<NodeType>(NodeType::image);
    const Case cases[] = {
        {"exact image", exact, image, false, {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::images}},
        {"similar image", similar, image, false, {C::emptySimilar, C::emptyExact, C::selected, C::allSimilars, C::similarImages}},
        {"exact of unknown type",
         exact,
         std::nullopt,
         false,
         {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::applications, C::archives, C::documents, C::audio,
          C::images, C::video, C::other}},
        {"similar of unknown type",
         similar,
         std::nullopt,
         std::nullopt,
         {C::emptySimilar, C::emptyExact, C::selected, C::allSimilars, C::similarApplications, C::similarImages, C::similarAudio}},
        {"exact mobile application", exact, NodeType(NodeType::mobileApplication), false,
         {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::applications}},
        {"similar mobile application", similar, NodeType(NodeType::mobileApplication), false,
         {C::emptySimilar, C::emptyExact, C::selected, C::allSimilars}},
        {"similar Mac application", similar, NodeType(NodeType::macApplication), false,
         {C::emptySimilar, C::emptyExact, C::selected, C::allSimilars, C::similarApplications}},
        {"folders with a folder original", exact, NodeType(NodeType::other), true,
         {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::folders}},
        {"other without original", exact, NodeType(NodeType::other), std::nullopt,
         {C::emptySimilar, C::emptyExact, C::selected, C::allDuplicates, C::other}},
    };
    // Another copy, so the additions below do not reach the shared list. `empty` is added as a
    // candidate that no case expects, which pins its rejection.
    auto candidates = allFilteringCriteria();
    candidates.push_back(C::empty);
    candidates.push_back(C::all);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts are passed as callables that capture the current case by reference; they are
        // used only within this iteration, while the case is still alive.
        const GroupMembershipFacts facts{[&] { return c.kind == similar; }, [&] { return c.type; }, [&] { return c.originalIsFolder; }};
        std::vector<C> admitted;
        for (auto criterion : candidates) {
            // `all` is kept out of the collected list because the expected lists do not name it;
            // it gets its own check after the loop, where it must accept every case.
            if (criterion != C::all && filteringCriterionMatches(criterion, facts)) admitted.push_back(criterion);
        }
        EXPECT_EQ(admitted, c.admittedBy);
        EXPECT_TRUE(filteringCriterionMatches(C::all, facts));
    }
}

TEST(FilteringCriterionTests, BoxesForwardTheirCriterionAndCompareByIt) {
    const FilteringCriterionBox similar(C::similarImages);
    EXPECT_EQ(similar.group(), G::similars);
    EXPECT_EQ(similar.sidebarTitle(), "Images");
    EXPECT_EQ(similar.icon(), "SidebarPicturesFolder");
    EXPECT_EQ(similar.diagramIcon(), std::nullopt);
    EXPECT_TRUE(similar.isGridModeAllowed());
    EXPECT_FALSE(FilteringCriterionBox(C::selected).isGridModeAllowed());
    for (const auto& row : kCriterionRows) {
        SCOPED_TRACE(row.identifier);
        const FilteringCriterionBox box(row.criterion);
        // The tip follows the group, not the title, so `emptySimilar` must show it although its
        // sidebar title is empty.
        EXPECT_EQ(box.shouldShowTipForSimilars(), row.group == G::similars);
        EXPECT_EQ(box, FilteringCriterionBox(row.criterion));
        // Equal boxes must hash equally for hashed containers to find them. Nothing is required of
        // the hashes of different criteria, since collisions are legal.
        EXPECT_EQ(std::hash<FilteringCriterionBox>()(box), std::hash<FilteringCriterionBox>()(FilteringCriterionBox(row.criterion)));
    }
    // These two share the title "Images" and the same sidebar icon, so equality based on displayed
    // values would wrongly treat them as one.
    EXPECT_FALSE(FilteringCriterionBox(C::images) == FilteringCriterionBox(C::similarImages));
}

}  // namespace
}  // namespace quorin
