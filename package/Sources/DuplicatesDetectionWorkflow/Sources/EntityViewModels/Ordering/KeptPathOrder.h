#pragma once
// How one list of copies was put in path order (isPathOrderKeyBefore, stable), kept with what it
// was made from: the identity of each listed copy's key, position by position, and the locale of
// the text order. A list whose keys have those identities in the same positions, ordered for the
// same locale, is ordered the same way without a comparison; any other list is sorted and its order
// kept instead. A copy whose node changed answers a key of another identity, so its list is sorted
// again. Checking costs one look at each key; the sort it saves compares texts with the collator.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QLocale>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/OrderableDuplicate.h"

namespace quorin {

class KeptPathOrder {
public:
    // The positions in `keys` in path order under `texts`, read until the next call.
    const std::vector<std::uint32_t>& positionsInPathOrder(std::span<const std::optional<PathOrderKey>* const> keys,
                                                           const LocalizedTextOrder& texts);

    // `members` (pointers to OrderableDuplicate) in path order under `texts`, each member's key
    // read once; a list already in that order is answered as it is.
    template <typename Pointer>
    std::vector<Pointer> ordered(std::vector<Pointer> members, const LocalizedTextOrder& texts) {
        if (members.size() < 2) return members;
        std::vector<const std::optional<PathOrderKey>*> keys;
        keys.reserve(members.size());
        for (const auto& member : members) keys.push_back(&static_cast<const OrderableDuplicate&>(*member).pathOrderKey());
        const auto& positions = positionsInPathOrder(keys, texts);
        if (std::is_sorted(positions.begin(), positions.end())) return members;
        std::vector<Pointer> arranged;
        arranged.reserve(members.size());
        for (const auto position : positions) arranged.push_back(std::move(members[position]));
        return arranged;
    }

private:
    bool isOrderOf(std::span<const std::optional<PathOrderKey>* const> keys, const LocalizedTextOrder& texts) const;

    QLocale locale_;
    // For each position of the list ordered, the identity of its key then (0 for none).
    std::vector<std::uint64_t> keyIdentities_;
    std::vector<std::uint32_t> positions_;
};

}  // namespace quorin
