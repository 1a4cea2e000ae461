#pragma once
// The result categories of the scan results and their box, the object form in which a category
// crosses to the window side, travels through the router and is archived in the session state.
// Least form: the cases, their stable identifiers and the box's archive; the grouping, titles and
// icons come with the results presentation.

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

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<FilteringCriterionBox>> decode(archive::Decoder& decoder);

    friend bool operator==(const FilteringCriterionBox& a, const FilteringCriterionBox& b) { return a.boxed_ == b.boxed_; }

private:
    FilteringCriterion boxed_;
};

using FilteringCriterionBoxPtr = std::shared_ptr<const FilteringCriterionBox>;

}  // namespace quorin
