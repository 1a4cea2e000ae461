/*
 * Converts sort directions to and from their raw integers, with decoding built on the same check
 * as the raw value lookup.
 */
#include "SpecificTools/Sources/SortOrder.h"

namespace quorin {

std::optional<QNSortOrder> sortOrderFromRawValue(int rawValue) {
    switch (rawValue) {
        case -1: return QNSortOrder::ascending;
        case 1: return QNSortOrder::descending;
        default: return std::nullopt;
    }
}

nlohmann::json encodeSortOrder(QNSortOrder order) {
    return static_cast<int>(order);
}

Result<QNSortOrder> decodeSortOrder(const nlohmann::json& value) {
    // A JSON 1.0 or "1" is not an integer and ends in the error, as does 0.
    if (value.is_number_integer()) {
        if (auto order = sortOrderFromRawValue(value.get<int>())) {
            return *order;
        }
    }
    return Error("SpecificTools.QNSortOrder", 0, "Sort order must be -1 or 1, got " + value.dump());
}

}  // namespace quorin
