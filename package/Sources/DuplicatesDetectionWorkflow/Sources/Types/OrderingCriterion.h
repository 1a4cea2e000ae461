#pragma once
// The order of the results lists and its box (the object form for the window side, the router and
// the session state): by size, by name, by number of copies, by number of selected copies. The
// first two also order the copies of the Selected category.
//
// Every constant is built once per process on first use and read-only afterwards: the lists of
// criteria, the identifier tables, the sort descriptors (one shared list per criterion and
// direction, so repeated requests return the same objects), the default boxes and the box lists.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

namespace quorin {

class TZEnumValueTransformer;

enum class OrderingCriterion : int { bySize = 0, byName, byNumberOfDuplicates, byNumberOfSelectedDuplicates };

std::optional<OrderingCriterion> orderingCriterionFromRawValue(long long rawValue);
// The workflow module's identifier, "equivalence-ordering-criterion" and the short identifier
// ("by-size", ...), joined by full stops.
const std::string& orderingCriterionIdentifier(OrderingCriterion criterion);
std::optional<OrderingCriterion> orderingCriterionOfIdentifier(std::string_view identifier);

// "Size", "Name", "Count", "Selected Count": fixed, never translated.
std::string orderingCriterionName(OrderingCriterion criterion);
// Looked up in the module's string table ("order_by_size_title", "order_by_size_tooltip", ...).
std::string orderingCriterionTitle(OrderingCriterion criterion);
std::string orderingCriterionTooltip(OrderingCriterion criterion);
inline bool supportsEquivalencesOrderning(OrderingCriterion) { return true; }
bool supportsDuplicatesOrderning(OrderingCriterion criterion);

// All four in raw-value order; those that order groups (all four) and those that order copies.
const std::vector<OrderingCriterion>& allOrderingCriteria();
const std::vector<OrderingCriterion>& equivalenceOrderingCriteria();
const std::vector<OrderingCriterion>& duplicateOrderingCriteria();

// What a descriptor sorts by: the key paths "exactSize", "name", "duplicates.@count" and
// "selectedDuplicates.@count" of the sorted view models.
enum class OrderingSortKey : int { exactSize, name, numberOfDuplicates, numberOfSelectedDuplicates };

struct OrderingSortDescriptor {
    OrderingSortKey key;
    bool ascending;

    std::string_view keyPath() const;
    OrderingSortDescriptor reversed() const { return {key, !ascending}; }
    friend bool operator==(const OrderingSortDescriptor&, const OrderingSortDescriptor&) = default;
};
using OrderingSortDescriptors = std::vector<OrderingSortDescriptor>;

// One descriptor on the criterion's key; there is no secondary key.
const OrderingSortDescriptors& ascendingSortDescriptors(OrderingCriterion criterion);
// The ascending list with each descriptor reversed.
const OrderingSortDescriptors& descendingSortDescriptors(OrderingCriterion criterion);
const OrderingSortDescriptors& sortDescriptors(OrderingCriterion criterion, bool isAscending);

// Raw value ↔ full identifier; unknown texts give 0 (`bySize`). How the presenters' state keeps
// its two orders as text.
const std::shared_ptr<const TZEnumValueTransformer>& orderingCriterionIdentifierTransformer();

class OrderingCriterionBox final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.OrderingCriterionBox";
    static constexpr const char* kIdentifierKey = "identifier";

    explicit OrderingCriterionBox(OrderingCriterion boxed) : boxed_(boxed) {}
    // No box without a criterion.
    static std::shared_ptr<const OrderingCriterionBox> boxing(std::optional<OrderingCriterion> criterion);
    // `bySize`, boxed once for the process: the starting order of groups, and the same box for copies.
    static const std::shared_ptr<const OrderingCriterionBox>& defaultEquivalenceBox();
    static const std::shared_ptr<const OrderingCriterionBox>& defaultDuplicateBox();
    // One box per criterion of the group list and of the copy list, in their order.
    static const std::vector<std::shared_ptr<const OrderingCriterionBox>>& boxesSupportEquivalences();
    static const std::vector<std::shared_ptr<const OrderingCriterionBox>>& boxesSupportDuplicates();

    OrderingCriterion boxed() const { return boxed_; }
    const std::string& identifier() const { return orderingCriterionIdentifier(boxed_); }
    std::string name() const { return orderingCriterionName(boxed_); }
    std::string title() const { return orderingCriterionTitle(boxed_); }
    std::string tooltip() const { return orderingCriterionTooltip(boxed_); }
    bool supportsEquivalencesOrderning() const { return quorin::supportsEquivalencesOrderning(boxed_); }
    bool supportsDuplicatesOrderning() const { return quorin::supportsDuplicatesOrderning(boxed_); }
    const OrderingSortDescriptors& ascendingSortDescriptors() const { return quorin::ascendingSortDescriptors(boxed_); }
    const OrderingSortDescriptors& descendingSortDescriptors() const { return quorin::descendingSortDescriptors(boxed_); }
    const OrderingSortDescriptors& sortDescriptors(bool isAscending) const { return quorin::sortDescriptors(boxed_, isAscending); }
    std::size_t hash() const { return std::hash<int>()(static_cast<int>(boxed_)); }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<OrderingCriterionBox>> decode(archive::Decoder& decoder);

    friend bool operator==(const OrderingCriterionBox& a, const OrderingCriterionBox& b) { return a.boxed_ == b.boxed_; }

private:
    OrderingCriterion boxed_;
};

using OrderingCriterionBoxPtr = std::shared_ptr<const OrderingCriterionBox>;

}  // namespace quorin

template <>
struct std::hash<quorin::OrderingCriterionBox> {
    std::size_t operator()(const quorin::OrderingCriterionBox& box) const noexcept { return box.hash(); }
};
