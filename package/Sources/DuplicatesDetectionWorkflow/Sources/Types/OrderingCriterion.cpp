#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"

#include <array>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

constexpr std::array<const char*, 4> kOrderingShortIdentifiers = {
    "by-size", "by-name", "by-number-of-duplicates", "by-number-of-selected-duplicates"};

}  // namespace

std::optional<OrderingCriterion> orderingCriterionFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<long long>(kOrderingShortIdentifiers.size())) return std::nullopt;
    return static_cast<OrderingCriterion>(rawValue);
}

std::string orderingCriterionIdentifier(OrderingCriterion criterion) {
    // The module's own identifier, without creating the module object (and finding its bundle).
    return std::string(DuplicatesDetectionWorkflowModule::kIdentifier) + ".equivalence-ordering-criterion." +
           kOrderingShortIdentifiers.at(static_cast<std::size_t>(criterion));
}

std::optional<OrderingCriterion> orderingCriterionOfIdentifier(std::string_view identifier) {
    for (std::size_t raw = 0; raw < kOrderingShortIdentifiers.size(); ++raw) {
        const auto criterion = static_cast<OrderingCriterion>(raw);
        if (orderingCriterionIdentifier(criterion) == identifier) return criterion;
    }
    return std::nullopt;
}

const std::shared_ptr<const OrderingCriterionBox>& OrderingCriterionBox::defaultEquivalenceBox() {
    static const auto box = std::make_shared<const OrderingCriterionBox>(OrderingCriterion::bySize);
    return box;
}

const std::shared_ptr<const OrderingCriterionBox>& OrderingCriterionBox::defaultDuplicateBox() { return defaultEquivalenceBox(); }

Result<void> OrderingCriterionBox::encode(archive::Encoder& encoder) const {
    encoder.encodeString(kIdentifierKey, identifier());
    return {};
}

Result<std::shared_ptr<OrderingCriterionBox>> OrderingCriterionBox::decode(archive::Decoder& decoder) {
    auto text = decoder.decodeString(kIdentifierKey);
    if (!text.ok()) return text.error();
    if (!*text) return archive::archiveError(archive::kMissingValue, "an ordering criterion box without its identifier");
    auto criterion = orderingCriterionOfIdentifier(**text);
    if (!criterion) return archive::archiveError(archive::kTypeMismatch, "no ordering criterion is named " + **text);
    return std::make_shared<OrderingCriterionBox>(*criterion);
}

}  // namespace quorin
