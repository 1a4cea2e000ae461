#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

#include <array>
#include <map>

#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

constexpr std::array<const char*, 19> kFilteringCriterionIdentifiers = {
    "All",      "Cleaned", "Empty",  "Empty Exact", "Empty Similar", "Selected", "All Duplicates",
    "Applications", "Archives", "Documents", "Audio", "Images", "Folders", "Video", "Other",
    "All Similars", "Similar Applications", "Similar Images", "Similar Audio",
};

// The 16 sidebar categories: every case but all, cleaned and empty.
const std::map<std::string, FilteringCriterion, std::less<>>& listedCriteriaByIdentifier() {
    static const auto table = [] {
        std::map<std::string, FilteringCriterion, std::less<>> built;
        for (int raw = static_cast<int>(FilteringCriterion::emptyExact); raw < static_cast<int>(kFilteringCriterionIdentifiers.size()); ++raw) {
            built.emplace(kFilteringCriterionIdentifiers[raw], static_cast<FilteringCriterion>(raw));
        }
        return built;
    }();
    return table;
}

}  // namespace

std::string filteringCriterionIdentifier(FilteringCriterion criterion) {
    return kFilteringCriterionIdentifiers.at(static_cast<std::size_t>(criterion));
}

std::optional<FilteringCriterion> filteringCriterionOfListedIdentifier(std::string_view identifier) {
    const auto& table = listedCriteriaByIdentifier();
    auto found = table.find(identifier);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

Result<void> FilteringCriterionBox::encode(archive::Encoder& encoder) const {
    encoder.encodeString(kIdentifierKey, identifier());
    return {};
}

Result<std::shared_ptr<FilteringCriterionBox>> FilteringCriterionBox::decode(archive::Decoder& decoder) {
    auto text = decoder.decodeString(kIdentifierKey);
    if (!text.ok()) return text.error();
    if (!*text) return archive::archiveError(archive::kMissingValue, "a filtering criterion box without its identifier");
    auto criterion = filteringCriterionOfListedIdentifier(**text);
    if (!criterion) return archive::archiveError(archive::kTypeMismatch, "no filtering criterion is named " + **text);
    return std::make_shared<FilteringCriterionBox>(*criterion);
}

}  // namespace quorin
