#pragma once
// A small number for each device that files were found on. Every file's attributes name the device
// it lies on, and a scan meets very few devices among many files: the attributes keep the device's
// number in one byte and read the device back here.
//
// Slots are handed out in order of first use and never change or go away, so a slot read once
// stays good for the life of the table. Past kCapacity devices no slot is given: the caller keeps
// the device itself.
//
// Threads: safe from any thread. A device already held is found without a lock; a new one takes
// the table's mutex.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quorin {

class DeviceTable {
public:
    static constexpr std::size_t kCapacity = 256;

    // The process's table.
    static DeviceTable& shared();

    // The slot of `device`, given to it now if it has none and there is room; none when the table
    // is full without it.
    std::optional<std::uint8_t> slotOf(std::uint64_t device);
    // The device of a slot slotOf() gave.
    std::uint64_t device(std::uint8_t slot) const { return devices_[slot].load(std::memory_order_relaxed); }
    // Slots given.
    std::size_t size() const { return count_.load(std::memory_order_acquire); }

private:
    std::optional<std::uint8_t> find(std::uint64_t device, std::size_t count) const;

    std::mutex mutex_;
    std::array<std::atomic<std::uint64_t>, kCapacity> devices_{};
    // Slots below it hold their device: written before the count that covers them is published.
    std::atomic<std::size_t> count_{0};
};

}  // namespace quorin
