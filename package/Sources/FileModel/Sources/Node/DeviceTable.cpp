/*
 * Finds a device by scanning the slots already published, first without the lock and then again
 * under it before appending a new one.
 */
#include "FileModel/Sources/Node/DeviceTable.h"

namespace quorin {

DeviceTable& DeviceTable::shared() {
    // Never destroyed: attributes kept by other static objects may still be read at exit.
    static DeviceTable* const table = new DeviceTable;
    return *table;
}

std::optional<std::uint8_t> DeviceTable::find(std::uint64_t device, std::size_t count) const {
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (devices_[slot].load(std::memory_order_relaxed) == device) return static_cast<std::uint8_t>(slot);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> DeviceTable::slotOf(std::uint64_t device) {
    const auto seen = count_.load(std::memory_order_acquire);
    if (auto slot = find(device, seen)) return slot;
    // A full table stays full.
    if (seen == kCapacity) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Another thread may have added this device, or taken the last slot, before the lock was won.
    // Writers are ordered by the mutex, so a relaxed load is enough.
    const auto count = count_.load(std::memory_order_relaxed);
    if (auto slot = find(device, count)) return slot;
    if (count == kCapacity) return std::nullopt;
    devices_[count].store(device, std::memory_order_relaxed);
    // Pairs with the acquire load above: a reader that sees a count of 3 also sees the devices in
    // slots 0 to 2.
    count_.store(count + 1, std::memory_order_release);
    return static_cast<std::uint8_t>(count);
}

}  // namespace quorin
