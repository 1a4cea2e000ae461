/*
 * Maps each result category to its identifier text, sidebar group and sort priority, and turns raw
 * numbers and texts back into categories. A single text array indexed by raw value feeds both
 * directions: forward by direct indexing, backward through a lookup table built from it on first
 * use. The box stores its category in an archive as that text and restores it through the backward
 * table, so changing a text makes boxes archived under the old one undecodable.
 */
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

#include <array>
#include <map>

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"
#include "Tools/Sources/ToolsAssertions.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// Indexed by raw value, so the texts must follow the order of the enumeration: "Images" stands at
// index 11 because `images` is 11.
constexpr std::array<const char*, 19> kFilteringCriterionIdentifiers = {
    "All",      "Cleaned", "Empty",  "Empty Exact", "Empty Similar", "Selected", "All Duplicates",
    "Applications", "Archives", "Documents", "Audio", "Images", "Folders", "Video", "Other",
    "All Similars", "Similar Applications", "Similar Images", "Similar Audio",
};

// The 16 sidebar categories: every case but all, cleaned and empty.
const std::map<std::string, FilteringCriterion, std::less<>>& listedCriteriaByIdentifier() {
    static const auto table = [] {
        std::map<std::string, FilteringCriterion, std::less<>> built;
        // Runs over raw values 3 (`emptyExact`) to 18 (`similarAudio`), which gives the 16
        // entries.
        for (int raw = static_cast<int>(FilteringCriterion::emptyExact); raw < static_cast<int>(kFilteringCriterionIdentifiers.size()); ++raw) {
            built.emplace(kFilteringCriterionIdentifiers[raw], static_cast<FilteringCriterion>(raw));
        }
        return built;
    }();
    return table;
}

// Must name the last enumerator; a case added after it would be refused by
// filteringCriterionFromRawValue.
constexpr int kLastFilteringCriterionRaw = static_cast<int>(FilteringCriterion::similarAudio);

}  // namespace

std::optional<FilteringCriterion> filteringCriterionFromRawValue(long long rawValue) {
    // The range is checked on the wide integer before the cast, so a huge value is refused instead
    // of being narrowed into a valid one.
    if (rawValue < 0 || rawValue > kLastFilteringCriterionRaw) return std::nullopt;
    return static_cast<FilteringCriterion>(rawValue);
}

std::optional<FilteringGroup> filteringGroupFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > static_cast<int>(FilteringGroup::general)) return std::nullopt;
    return static_cast<FilteringGroup>(rawValue);
}

FilteringGroup filteringGroupOf(FilteringCriterion criterion) {
    using C = FilteringCriterion;
    switch (criterion) {
        case C::all:
        case C::cleaned:
        case C::empty:
        case C::selected:
            return FilteringGroup::general;
        case C::emptySimilar:
        case C::allSimilars:
        case C::similarApplications:
        case C::similarImages:
        case C::similarAudio:
            return FilteringGroup::similars;
        // The remaining cases, `emptyExact` among them, count as duplicates; so would a new
        // enumerator not listed above.
        default:
            return FilteringGroup::duplicates;
    }
}

int presentationPriority(FilteringCriterion criterion) {
    using C = FilteringCriterion;
    // From first to last: the two "all" categories (100), the ordinary ones (0), `other` (-10),
    // the empty ones (-50), `selected` (-100).
    switch (criterion) {
        case C::all:
        case C::cleaned:
            assertUnreachable();
        case C::empty:
        case C::emptyExact:
        case C::emptySimilar:
            return -50;
        case C::selected:
            return -100;
        case C::allDuplicates:
        case C::allSimilars:
            return 100;
        case C::other:
            return -10;
        default:
            return 0;
    }
}

bool isSignificantInSidebar(FilteringCriterion criterion) {
    // Depends on the order of the enumeration: `selected` (5) is the first criterion to pass,
    // `emptySimilar` (4) the last to fail.
    return static_cast<int>(criterion) > static_cast<int>(FilteringCriterion::emptySimilar);
}

bool isGridModeAllowed(FilteringCriterion criterion) { return criterion != FilteringCriterion::selected; }

std::string filteringCriterionIdentifier(FilteringCriterion criterion) {
    // The checked at() throws for a value cast from outside the enumeration.
    return kFilteringCriterionIdentifiers.at(static_cast<std::size_t>(criterion));
}

std::optional<FilteringCriterion> filteringCriterionOfListedIdentifier(std::string_view identifier) {
    const auto& table = listedCriteriaByIdentifier();
    // The table's transparent comparator lets the view be looked up without building a string.
    auto found = table.find(identifier);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The qualification is needed: inside the class the member of the same name hides the free
// function.
std::string FilteringCriterionBox::sidebarTitle() const { return quorin::sidebarTitle(boxed_); }
std::string FilteringCriterionBox::toolTip() const { return quorin::toolTip(boxed_); }
std::optional<std::string> FilteringCriterionBox::icon() const { return sidebarIconName(boxed_); }
std::optional<std::string> FilteringCriterionBox::diagramTitle() const { return quorin::diagramTitle(boxed_); }
std::optional<std::string> FilteringCriterionBox::diagramIcon() const { return diagramIconName(boxed_); }

Result<void> FilteringCriterionBox::encode(archive::Encoder& encoder) const {
    encoder.encodeString(kIdentifierKey, identifier());
    return {};
}

Result<std::shared_ptr<FilteringCriterionBox>> FilteringCriterionBox::decode(archive::Decoder& decoder) {
    auto text = decoder.decodeString(kIdentifierKey);
    if (!text.ok()) return text.error();
    // Reading can succeed and still yield no text; that is reported as a missing value, apart from
    // the decoder's own errors.
    if (!*text) return archive::archiveError(archive::kMissingValue, "a filtering criterion box without its identifier");
    auto criterion = filteringCriterionOfListedIdentifier(**text);
    // "All", "Cleaned" and "Empty" end here too, as the table lacks them.
    if (!criterion) return archive::archiveError(archive::kTypeMismatch, "no filtering criterion is named " + **text);
    return std::make_shared<FilteringCriterionBox>(*criterion);
}

}  // namespace quorin
