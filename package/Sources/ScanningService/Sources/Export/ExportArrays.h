#pragma once
// The arrays the export records write: records exported one by one with the same resolver, and
// difference identifiers in ascending order.

#include <algorithm>
#include <string>
#include <vector>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "Tools/Sources/JSON.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

// The first failing record's error ends the export.
template <typename Records>
Result<Value> exportObjects(const Records& records, const TZURLResolver& resolver) {
    auto array = Value::array();
    for (const auto& record : records) {
        auto exported = record.exportJSONObject(resolver);
        if (!exported) return exported.error();
        array.append(std::move(*exported));
    }
    return array;
}

template <typename Differences>
Value sortedIdentifiers(const Differences& differences) {
    std::vector<std::string> identifiers;
    for (const auto difference : differences) identifiers.push_back(difference.identifier());
    std::sort(identifiers.begin(), identifiers.end());
    auto array = Value::array();
    for (auto& identifier : identifiers) array.append(Value(std::move(identifier)));
    return array;
}

}  // namespace quorin
