/*
 * Looks up the titles, tool tips, image names and statistic names of a criterion in one constant
 * table indexed by its raw value. The public functions reach their row through textRowOf; titles,
 * tool tips and statistic names are keys that go through the module's localization, while image
 * names are returned as they stand. A null diagram text or image name comes back as none, whereas
 * a null statistic name is treated as a caller's error.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"

#include <array>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

namespace {

// One row per criterion in raw-value order; nullptr where the criterion has no such text or image.
struct FilteringCriterionTextRow {
    // Not null in any row, because sidebarTitle passes it on unchecked; a criterion without a
    // title holds an empty string. The localized title also breaks ties in
    // isOrderedBeforeLocalized.
    const char* sidebarTitle;
    // Null in the first five rows only, raw values 0 to 4.
    const char* icon;
    // Passed to the localization unchecked like the sidebar title, so it must not be null either.
    const char* toolTip;
    // Set for raw values 7 to 15, the same criteria as criteriaThatMakeDiagram; the two must
    // change together.
    const char* diagramTitle;
    // Set in the same rows as the diagram title.
    const char* diagramIcon;
    // Set for raw values 7 to 14 and 16 to 18, the same criteria as criteriaThatMakeSummary.
    const char* statisticsName;
};

// Rows are matched by position alone, so an enumerator inserted or moved without the same change
// here shifts the texts of those after it: raw value 7 takes the eighth row, Applications. A
// twentieth row fails to compile, but a missing one does not: the last row would then be filled
// with null pointers, including the columns that must not be null.
constexpr std::array<FilteringCriterionTextRow, 19> kFilteringCriterionTextRows = {{
    {"", nullptr, "", nullptr, nullptr, nullptr},  // all
    {"", nullptr, "", nullptr, nullptr, nullptr},  // cleaned
    {"", nullptr, "", nullptr, nullptr, nullptr},  // empty
    {"", nullptr, "", nullptr, nullptr, nullptr},  // emptyExact
    {"", nullptr, "", nullptr, nullptr, nullptr},  // emptySimilar
    {"Selected", "SidebarSelectedFolder", "Sorts file groups by their selection state.", nullptr, nullptr, nullptr},
    {"All Duplicates", "SidebarAllMyFiles", "This group includes all of your exact duplicates.", nullptr, nullptr, nullptr},
    {"Applications", "SidebarApplicationsFolder", "Represents all of your duplicate application files.", "Applications",
     "ApplicationsFilteringCriterionIcon", "Outdated Applications"},
    {"Archives", "SidebarArchiveFolder", "Represents all of your duplicate archives.", "Archives", "ArchivesFilteringCriterionIcon",
     "Unnecessary Archives"},
    {"Documents", "SidebarDocumentsFolder", "Represents all of your duplicate documents.", "Documents",
     "DocumentsFilteringCriterionIcon", "Copied Documents"},
    {"Audio", "SidebarMusicFolder", "Exact Audio tooltip", "Audio", "MusicFilteringCriterionIcon", "Cloned Music"},
    {"Images", "SidebarPicturesFolder", "Exact Images tooltip", "Images", "PicturesFilteringCriterionIcon", "Unused Photos"},
    {"Folders", "SidebarDirectories", "Folders tooltip", "Folders", "FoldersFilteringCriterionIcon", "Duplicated Folders"},
    {"Video", "SidebarMoviesFolder", "Represents all of your duplicate videos.", "Video", "MoviesFilteringCriterionIcon",
     "Cloned Movies"},
    {"Other", "SidebarOtherFolder", "Other tooltip", "Other", "OtherFilteringCriterionIcon", "Other Clones"},
    {"All Similars", "SidebarAllMyFiles", "Represents all groups of files that have slight differences between them.",
     "Similar Files", "SimilarFilteringCriterionIcon", nullptr},
    // The summary names every criterion of its set; the similar applications take the wording of
    // the other similar kinds.
    {"Applications", "SidebarApplicationsFolder", "Represents all groups of your similar applications.", nullptr, nullptr,
     "Less Preferable Applications"},
    {"Images", "SidebarPicturesFolder", "Represents all groups of your similar images.", nullptr, nullptr, "Less Preferable Photos"},
    {"Audio", "SidebarMusicFolder", "Represents all groups of your similar audios.", nullptr, nullptr, "Less Preferable Music"},
}};

const FilteringCriterionTextRow& textRowOf(FilteringCriterion criterion) {
    // at() throws std::out_of_range for a value outside the table; a negative one becomes a huge
    // index in the cast and ends the same way.
    return kFilteringCriterionTextRows.at(static_cast<std::size_t>(criterion));
}

// Null is tested first because making a std::string from a null pointer is undefined.
std::optional<std::string> criterionOptionalText(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

std::optional<std::string> criterionOptionalLocalized(const char* key) {
    return key ? std::optional<std::string>(DuplicatesDetectionWorkflowModule::localized(key)) : std::nullopt;
}

}  // namespace

std::string sidebarTitle(FilteringCriterion criterion) {
    return DuplicatesDetectionWorkflowModule::localized(textRowOf(criterion).sidebarTitle);
}

std::string toolTip(FilteringCriterion criterion) { return DuplicatesDetectionWorkflowModule::localized(textRowOf(criterion).toolTip); }

std::optional<std::string> sidebarIconName(FilteringCriterion criterion) { return criterionOptionalText(textRowOf(criterion).icon); }

// Not interchangeable with the sidebar title: for allSimilars the key here is "Similar Files",
// there "All Similars".
std::optional<std::string> diagramTitle(FilteringCriterion criterion) { return criterionOptionalLocalized(textRowOf(criterion).diagramTitle); }

std::optional<std::string> diagramIconName(FilteringCriterion criterion) { return criterionOptionalText(textRowOf(criterion).diagramIcon); }

// The caller must ask only for criteria that have a statistic name: similarImages gives the text
// for "Less Preferable Photos", while allSimilars and allDuplicates have none and reach the
// assertion.
std::string statisticsDisplayName(FilteringCriterion criterion) {
    const char* key = textRowOf(criterion).statisticsName;
    if (!key) assertUnreachable();
    return DuplicatesDetectionWorkflowModule::localized(key);
}

}  // namespace quorin
