#pragma once
// The result categories of the scan results and their box, the object form in which a category
// crosses to the window side, travels through the router and is archived in the session state.
// The sidebar texts and images, the lists of criteria and the membership of groups live beside it in
// Utility/.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/archive/Archive.h"

namespace quorin {

enum class FilteringCriterion : int {
    all = 0,
    cleaned,
    empty,
    emptyExact,
    emptySimilar,
    selected,
    allDuplicates,
    applications,
    archives,
    documents,
    audio,
    images,
    folders,
    video,
    other,
    allSimilars,
    similarApplications,
    similarImages,
    similarAudio,
};

// The sidebar section a criterion stands in.
enum class FilteringGroup : int { duplicates = 0, similars = 1, general = 2 };
enum class PresentationMode : int { list = 0, grid = 1 };

// None for a raw value outside the enumeration.
std::optional<FilteringCriterion> filteringCriterionFromRawValue(long long rawValue);
std::optional<FilteringGroup> filteringGroupFromRawValue(long long rawValue);

FilteringGroup filteringGroupOf(FilteringCriterion criterion);
// The place class in the presentation order, higher first. `all` and `cleaned` have none: asking
// stops the program.
int presentationPriority(FilteringCriterion criterion);
// True exactly for the criteria after `emptySimilar`.
bool isSignificantInSidebar(FilteringCriterion criterion);
// False only for `selected`, whose list is flat.
bool isGridModeAllowed(FilteringCriterion criterion);
inline bool isVisible(FilteringCriterion) { return true; }
inline PresentationMode defaultPresentationMode(FilteringCriterion) { return PresentationMode::list; }

// The stable, never localised text of a criterion ("Images", "Similar Audio", ...).
std::string filteringCriterionIdentifier(FilteringCriterion criterion);
// The criterion of one of the 16 sidebar categories named by its identifier; none for any other
// text, "All", "Cleaned" and "Empty" included.
std::optional<FilteringCriterion> filteringCriterionOfListedIdentifier(std::string_view identifier);

class FilteringCriterionBox final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.FilteringCriterionBox";
    static constexpr const char* kIdentifierKey = "identifier";

    explicit FilteringCriterionBox(FilteringCriterion boxed) : boxed_(boxed) {}
    FilteringCriterion boxed() const { return boxed_; }
    std::string identifier() const { return filteringCriterionIdentifier(boxed_); }

    // What the window side reads, forwarded to the boxed criterion (FilteringCriterionTexts.h).
    FilteringGroup group() const { return filteringGroupOf(boxed_); }
    std::string sidebarTitle() const;
    std::string toolTip() const;
    std::optional<std::string> icon() const;
    std::optional<std::string> diagramTitle() const;
    std::optional<std::string> diagramIcon() const;
    bool isGridModeAllowed() const { return quorin::isGridModeAllowed(boxed_); }
    // The similar-file categories show the tip about similar files.
    bool shouldShowTipForSimilars() const { return group() == FilteringGroup::similars; }
    std::size_t hash() const { return std::hash<int>()(static_cast<int>(boxed_)); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<FilteringCriterionBox>> decode(archive::Decoder& decoder);

    friend bool operator==(const FilteringCriterionBox& a, const FilteringCriterionBox& b) { return a.boxed_ == b.boxed_; }

private:
    FilteringCriterion boxed_;
};

using FilteringCriterionBoxPtr = std::shared_ptr<const FilteringCriterionBox>;

}  // namespace quorin

template <>
struct std::hash<quorin::FilteringCriterionBox> {
    std::size_t operator()(const quorin::FilteringCriterionBox& box) const noexcept { return box.hash(); }
};
