/*
 * Sorts list positions instead of the keys, so a caller can rearrange its own objects by the
 * result. positionsInPathOrder first asks isOrderOf whether the kept positions still apply, and
 * otherwise refills positions, identities and locale together.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/KeptPathOrder.h"

#include <algorithm>
#include <numeric>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelsComparator.h"

namespace quorin {

namespace {

// Key identities start at 1, so 0 can stand for a missing key, and a copy that gains or loses its
// key is noticed.
std::uint64_t identityOf(const std::optional<PathOrderKey>& key) { return key ? key->identity() : 0; }

}  // namespace

bool KeptPathOrder::isOrderOf(std::span<const std::optional<PathOrderKey>* const> keys, const LocalizedTextOrder& texts) const {
    if (keys.size() != keyIdentities_.size() || texts.locale() != locale_) return false;
    for (std::size_t position = 0; position < keys.size(); ++position) {
        if (identityOf(*keys[position]) != keyIdentities_[position]) return false;
    }
    return true;
}

const std::vector<std::uint32_t>& KeptPathOrder::positionsInPathOrder(std::span<const std::optional<PathOrderKey>* const> keys,
                                                                      const LocalizedTextOrder& texts) {
    if (isOrderOf(keys, texts)) return positions_;
    positions_.resize(keys.size());
    std::iota(positions_.begin(), positions_.end(), std::uint32_t{0});
    // For keys b, a, c the positions 0, 1, 2 become 1, 0, 2; keys that compare the same keep their
    // list order.
    std::stable_sort(positions_.begin(), positions_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return isPathOrderKeyBefore(texts, *keys[a], *keys[b]); });
    keyIdentities_.resize(keys.size());
    std::transform(keys.begin(), keys.end(), keyIdentities_.begin(), [](const auto* key) { return identityOf(*key); });
    locale_ = texts.locale();
    return positions_;
}

}  // namespace quorin
