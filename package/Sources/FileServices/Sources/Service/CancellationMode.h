#pragma once
// How a task is cancelled. After either mode no heavy work starts; with keepLightActivities the
// task may still finish light work (reporting what it has, tidying up).
//
// CancellationState is the cancellation of one task: absent until the first cancel; the first
// mode given wins and later cancels change nothing. Lock-free, readable and settable from any
// thread.

#include <atomic>
#include <cstdint>
#include <optional>

namespace quorin {

enum class CancellationMode : std::uint8_t { stopAllActivities, keepLightActivities };

constexpr bool canPerformLightActivities(CancellationMode mode) {
    return mode == CancellationMode::keepLightActivities;
}
constexpr bool canPerformHeavyActivities(CancellationMode) {
    return false;
}

class CancellationState {
public:
    std::optional<CancellationMode> mode() const {
        const auto raw = raw_.load(std::memory_order_acquire);
        if (raw == kNotCancelled) return std::nullopt;
        return static_cast<CancellationMode>(raw);
    }

    // Sets the mode unless one was set before; true when this call set it.
    bool cancel(CancellationMode mode) {
        auto expected = kNotCancelled;
        return raw_.compare_exchange_strong(expected, static_cast<std::uint8_t>(mode), std::memory_order_acq_rel);
    }

    // True while not cancelled, else the mode's answer.
    bool canPerformLightActivities() const {
        const auto current = mode();
        return !current || quorin::canPerformLightActivities(*current);
    }
    // True while not cancelled, false once cancelled in either mode.
    bool canPerformHeavyActivities() const { return !mode().has_value(); }

private:
    static constexpr std::uint8_t kNotCancelled = 0xFF;
    std::atomic<std::uint8_t> raw_{kNotCancelled};
};

}  // namespace quorin
