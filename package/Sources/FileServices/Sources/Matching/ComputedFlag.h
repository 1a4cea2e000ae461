#pragma once
// ComputedFlag: a flag of a matching node that is worked out on first read with no guard held and
// then kept, in one atomic byte. A scan keeps two such flags for each of its files, where a lazy
// fact's guard and state took eight bytes each.
//
// As LazyFact::computeOnce(): readers racing on the first read each compute; the first answer stored
// is kept and every reader gets it, so every computation must give an equal answer. set() replaces
// what the flag held. Safe from any thread; never blocks.

#include <atomic>
#include <cstdint>
#include <utility>

namespace quorin {

class ComputedFlag {
public:
    ComputedFlag() = default;
    ComputedFlag(const ComputedFlag&) = delete;
    ComputedFlag& operator=(const ComputedFlag&) = delete;

    // `compute` answers a bool.
    template <typename Compute>
    bool computeOnce(Compute&& compute) {
        if (const auto kept = state_.load(std::memory_order_acquire); kept != kNotWorkedOut) return kept == kYes;
        const std::uint8_t computed = std::forward<Compute>(compute)() ? kYes : kNo;
        std::uint8_t stored = kNotWorkedOut;
        if (state_.compare_exchange_strong(stored, computed, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return computed == kYes;
        }
        return stored == kYes;
    }

    void set(bool value) { state_.store(value ? kYes : kNo, std::memory_order_release); }

private:
    static constexpr std::uint8_t kNotWorkedOut = 0;
    static constexpr std::uint8_t kNo = 1;
    static constexpr std::uint8_t kYes = 2;

    std::atomic<std::uint8_t> state_{kNotWorkedOut};
};

static_assert(sizeof(ComputedFlag) == 1);

}  // namespace quorin
