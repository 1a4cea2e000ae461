#include "ScanningService/Sources/Task/SharedSizeInfos.h"

namespace quorin {

std::shared_ptr<const SizeEquivalenceInfo> SharedSizeInfos::infoOf(std::int64_t size) {
    // The share from the high bits of a multiplicative hash: sizes that are multiples of a block
    // have their low bits in common.
    static_assert(kShareCount == 16, "the share takes four bits");
    auto& share = shares_[(static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull) >> 60];
    std::lock_guard lock(share.mutex);
    auto& info = share.infos[size];
    if (!info) info = SizeEquivalenceInfo::make(size);
    return info;
}

void SharedSizeInfos::forgetAll() {
    for (auto& share : shares_) {
        std::unordered_map<std::int64_t, std::shared_ptr<const SizeEquivalenceInfo>> forgotten;
        {
            std::lock_guard lock(share.mutex);
            forgotten.swap(share.infos);
        }
    }
}

}  // namespace quorin
