/*
 * Describes the four orders of the results lists: their identifiers, names, localised texts and
 * sort descriptors, and the box that carries an order into an archive. One row table indexed by
 * raw value supplies the texts, and the lookup tables, lists and shared boxes are derived from it
 * or from the list of all criteria. They are function-local statics that build one another on
 * first use, so no start-up order has to be kept and the references handed out stay valid until
 * the process exits.
 */
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"

#include <array>
#include <map>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "Tools/Sources/TZEnumValueTransformer.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// The fixed texts of one criterion: `name` is returned as it stands, the two keys go through the
// module's string table, and `shortIdentifier` is only the tail of the full identifier.
struct OrderingCriterionRow {
    const char* name;
    const char* titleKey;
    const char* tooltipKey;
    const char* shortIdentifier;
};

// Row position is the raw value, so a row must stand where its enumerator does; the size of 4 is
// repeated in the identifier and descriptor arrays.
constexpr std::array<OrderingCriterionRow, 4> kOrderingCriterionRows = {{
    {"Size", "order_by_size_title", "order_by_size_tooltip", "by-size"},
    {"Name", "order_by_name_title", "order_by_name_tooltip", "by-name"},
    {"Count", "order_by_number_of_duplicates_title", "order_by_number_of_duplicates_tooltip", "by-number-of-duplicates"},
    {"Selected Count", "order_by_number_of_selected_duplicates_title", "order_by_number_of_selected_duplicates_tooltip",
     "by-number-of-selected-duplicates"},
}};

// Throws std::out_of_range for a value cast from outside the enumeration.
const OrderingCriterionRow& orderingRowOf(OrderingCriterion criterion) {
    return kOrderingCriterionRows.at(static_cast<std::size_t>(criterion));
}

const std::array<std::string, 4>& fullOrderingIdentifiers() {
    static const auto identifiers = [] {
        std::array<std::string, 4> made;
        // The module's own identifier, without creating the module object (and finding its bundle).
        const std::string prefix = std::string(DuplicatesDetectionWorkflowModule::kIdentifier) + ".equivalence-ordering-criterion.";
        // Raw value 0 gives the module identifier followed by
        // ".equivalence-ordering-criterion.by-size".
        for (std::size_t raw = 0; raw < made.size(); ++raw) made[raw] = prefix + kOrderingCriterionRows[raw].shortIdentifier;
        return made;
    }();
    return identifiers;
}

const std::map<std::string, OrderingCriterion, std::less<>>& orderingCriteriaByIdentifier() {
    static const auto table = [] {
        std::map<std::string, OrderingCriterion, std::less<>> made;
        // Keys come from orderingCriterionIdentifier itself, so every identifier it returns for a
        // listed criterion is found again here.
        for (auto criterion : allOrderingCriteria()) made.emplace(orderingCriterionIdentifier(criterion), criterion);
        return made;
    }();
    return table;
}

// Per criterion, the ascending list then the descending one.
const std::array<std::array<OrderingSortDescriptors, 2>, 4>& sortDescriptorTable() {
    static const auto table = [] {
        std::array<std::array<OrderingSortDescriptors, 2>, 4> made;
        for (std::size_t raw = 0; raw < made.size(); ++raw) {
            // The raw value is cast straight to a sort key, so OrderingSortKey must list its keys
            // in the order of OrderingCriterion: 1 is both `byName` and `name`.
            const OrderingSortDescriptor ascending{static_cast<OrderingSortKey>(raw), true};
            // Slot 0 is ascending and slot 1 descending; sortDescriptors picks by these positions.
            made[raw] = {OrderingSortDescriptors{ascending}, OrderingSortDescriptors{ascending.reversed()}};
        }
        return made;
    }();
    return table;
}

// Makes a new box for each criterion and keeps the given order; callers store the result to share
// the boxes.
std::vector<std::shared_ptr<const OrderingCriterionBox>> orderingBoxesOf(const std::vector<OrderingCriterion>& criteria) {
    std::vector<std::shared_ptr<const OrderingCriterionBox>> boxes;
    for (auto criterion : criteria) boxes.push_back(std::make_shared<const OrderingCriterionBox>(criterion));
    return boxes;
}

}  // namespace

std::optional<OrderingCriterion> orderingCriterionFromRawValue(long long rawValue) {
    // The number of rows sets the limit: 3 is accepted, 4 and negative numbers give none.
    if (rawValue < 0 || rawValue >= static_cast<long long>(kOrderingCriterionRows.size())) return std::nullopt;
    return static_cast<OrderingCriterion>(rawValue);
}

const std::string& orderingCriterionIdentifier(OrderingCriterion criterion) {
    // A reference into the static array, so callers may hold it without copying.
    return fullOrderingIdentifiers().at(static_cast<std::size_t>(criterion));
}

std::optional<OrderingCriterion> orderingCriterionOfIdentifier(std::string_view identifier) {
    const auto& table = orderingCriteriaByIdentifier();
    // Only the full identifier matches; a bare "by-size" gives none.
    auto found = table.find(identifier);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::string orderingCriterionName(OrderingCriterion criterion) { return orderingRowOf(criterion).name; }

std::string orderingCriterionTitle(OrderingCriterion criterion) {
    return DuplicatesDetectionWorkflowModule::localized(orderingRowOf(criterion).titleKey);
}

std::string orderingCriterionTooltip(OrderingCriterion criterion) {
    return DuplicatesDetectionWorkflowModule::localized(orderingRowOf(criterion).tooltipKey);
}

// Rests on `bySize` (0) and `byName` (1) coming first in the enumeration; inserting a criterion
// before them would change the answer.
bool supportsDuplicatesOrderning(OrderingCriterion criterion) { return static_cast<int>(criterion) < 2; }

const std::vector<OrderingCriterion>& allOrderingCriteria() {
    // Written out by hand. A criterion left out here would also be absent from the identifier
    // lookup, the transformer and both filtered lists.
    static const std::vector<OrderingCriterion> list = {OrderingCriterion::bySize, OrderingCriterion::byName,
                                                        OrderingCriterion::byNumberOfDuplicates,
                                                        OrderingCriterion::byNumberOfSelectedDuplicates};
    return list;
}

const std::vector<OrderingCriterion>& equivalenceOrderingCriteria() {
    static const auto list = [] {
        std::vector<OrderingCriterion> made;
        for (auto criterion : allOrderingCriteria()) {
            // The predicate accepts every criterion at present, so this list equals the full one.
            if (supportsEquivalencesOrderning(criterion)) made.push_back(criterion);
        }
        return made;
    }();
    return list;
}

const std::vector<OrderingCriterion>& duplicateOrderingCriteria() {
    static const auto list = [] {
        std::vector<OrderingCriterion> made;
        for (auto criterion : allOrderingCriteria()) {
            // Leaves `bySize` and `byName`, in that order.
            if (supportsDuplicatesOrderning(criterion)) made.push_back(criterion);
        }
        return made;
    }();
    return list;
}

std::string_view OrderingSortDescriptor::keyPath() const {
    // In the order of OrderingSortKey. "@count" is the key-value coding operator for the number of
    // elements in a collection, so the last two keys sort by how many copies a group holds or has
    // selected.
    static constexpr std::array<std::string_view, 4> kKeyPaths = {"exactSize", "name", "duplicates.@count", "selectedDuplicates.@count"};
    return kKeyPaths.at(static_cast<std::size_t>(key));
}

const OrderingSortDescriptors& ascendingSortDescriptors(OrderingCriterion criterion) { return sortDescriptors(criterion, true); }
const OrderingSortDescriptors& descendingSortDescriptors(OrderingCriterion criterion) { return sortDescriptors(criterion, false); }

const OrderingSortDescriptors& sortDescriptors(OrderingCriterion criterion, bool isAscending) {
    // at() checks the criterion; the direction needs no check, as it can only give 0 or 1.
    return sortDescriptorTable().at(static_cast<std::size_t>(criterion))[isAscending ? 0 : 1];
}

const std::shared_ptr<const TZEnumValueTransformer>& orderingCriterionIdentifierTransformer() {
    static const auto transformer = [] {
        std::map<std::int64_t, std::string> mapping;
        for (auto criterion : allOrderingCriteria()) mapping.emplace(static_cast<std::int64_t>(criterion), orderingCriterionIdentifier(criterion));
        // The second argument is the raw value used for texts that match no identifier.
        return std::make_shared<const TZEnumValueTransformer>(std::move(mapping), static_cast<std::int64_t>(OrderingCriterion::bySize));
    }();
    return transformer;
}

std::shared_ptr<const OrderingCriterionBox> OrderingCriterionBox::boxing(std::optional<OrderingCriterion> criterion) {
    // No criterion gives a null box, so callers must test the pointer before using it.
    if (!criterion) return nullptr;
    return std::make_shared<const OrderingCriterionBox>(*criterion);
}

const std::shared_ptr<const OrderingCriterionBox>& OrderingCriterionBox::defaultEquivalenceBox() {
    static const auto box = std::make_shared<const OrderingCriterionBox>(OrderingCriterion::bySize);
    return box;
}

// Shares one object with the default for groups, so the two defaults are also equal as pointers.
const std::shared_ptr<const OrderingCriterionBox>& OrderingCriterionBox::defaultDuplicateBox() { return defaultEquivalenceBox(); }

const std::vector<std::shared_ptr<const OrderingCriterionBox>>& OrderingCriterionBox::boxesSupportEquivalences() {
    // These boxes are separate objects from the default box and from those of the copy list: the
    // `bySize` box here equals the default by value, not by address.
    static const auto boxes = orderingBoxesOf(equivalenceOrderingCriteria());
    return boxes;
}

const std::vector<std::shared_ptr<const OrderingCriterionBox>>& OrderingCriterionBox::boxesSupportDuplicates() {
    static const auto boxes = orderingBoxesOf(duplicateOrderingCriteria());
    return boxes;
}

Result<void> OrderingCriterionBox::encode(archive::Encoder& encoder) const {
    // Writes the full identifier, not the raw value, so an archive does not depend on enumerator
    // numbers but does depend on the module's identifier and the short identifiers.
    encoder.encodeString(kIdentifierKey, identifier());
    return {};
}

// Fails in three distinct ways: the decoder's own error is passed on, an absent text is a missing
// value, and an unknown text is a type mismatch. Unlike the transformer, it never falls back to
// `bySize`.
Result<std::shared_ptr<OrderingCriterionBox>> OrderingCriterionBox::decode(archive::Decoder& decoder) {
    auto text = decoder.decodeString(kIdentifierKey);
    if (!text.ok()) return text.error();
    if (!*text) return archive::archiveError(archive::kMissingValue, "an ordering criterion box without its identifier");
    auto criterion = orderingCriterionOfIdentifier(**text);
    if (!criterion) return archive::archiveError(archive::kTypeMismatch, "no ordering criterion is named " + **text);
    return std::make_shared<OrderingCriterionBox>(*criterion);
}

}  // namespace quorin
