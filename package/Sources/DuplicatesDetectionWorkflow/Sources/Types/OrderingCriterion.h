#pragma once
// The order of the results lists and its box (the object form for the window side, the router and
// the session state). Least form: the cases, their full identifiers and the box's archive; titles
// and sort descriptors come with the results presentation.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/archive/Archive.h"

namespace quorin {

enum class OrderingCriterion : int { bySize = 0, byName, byNumberOfDuplicates, byNumberOfSelectedDuplicates };

std::optional<OrderingCriterion> orderingCriterionFromRawValue(long long rawValue);
// The workflow module's identifier, "equivalence-ordering-criterion" and the short identifier
// ("by-size", ...), joined by full stops.
std::string orderingCriterionIdentifier(OrderingCriterion criterion);
std::optional<OrderingCriterion> orderingCriterionOfIdentifier(std::string_view identifier);

class OrderingCriterionBox final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.OrderingCriterionBox";
    static constexpr const char* kIdentifierKey = "identifier";

    explicit OrderingCriterionBox(OrderingCriterion boxed) : boxed_(boxed) {}
    // The first criterion, boxed once for the process: the starting order of groups, and the same
    // box for copies.
    static const std::shared_ptr<const OrderingCriterionBox>& defaultEquivalenceBox();
    static const std::shared_ptr<const OrderingCriterionBox>& defaultDuplicateBox();
    OrderingCriterion boxed() const { return boxed_; }
    std::string identifier() const { return orderingCriterionIdentifier(boxed_); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<OrderingCriterionBox>> decode(archive::Decoder& decoder);

    friend bool operator==(const OrderingCriterionBox& a, const OrderingCriterionBox& b) { return a.boxed_ == b.boxed_; }

private:
    OrderingCriterion boxed_;
};

using OrderingCriterionBoxPtr = std::shared_ptr<const OrderingCriterionBox>;

}  // namespace quorin
