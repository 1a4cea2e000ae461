#pragma once
// IdleSlots: a few places for objects that are dear to build and cheap to reuse (a search's matcher,
// a read buffer), taken and filled from any thread without a lock. A mutex around one list of idle
// objects, taken twice per use by every thread of a pool, put those threads to sleep on one
// another many times per file.
//
// Guarantees: an object kept is given to exactly one later take(); take() finds an object kept
// before it started, unless another take() got it first; kept objects beyond `Slots` are not kept
// (keep() hands them back, and dropping them frees them). Each thread starts looking at a slot of
// its own, so a thread mostly takes back what it kept and threads seldom touch one slot; each slot
// fills a cache line of its own, so that a thread's keeping does not take the line another thread's
// slot is on.
//
// Cost: take() and keep() look at `Slots` slots at most, one atomic exchange on each that holds an
// object or has room; count() and drain() look at every slot.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace quorin::dispatch {

namespace detail {
// A number of the calling thread, the same on every call from it, spread over threads in turn.
inline std::size_t idleSlotsThreadNumber() {
    static std::atomic<std::size_t> nextThread{0};
    thread_local const std::size_t thread = nextThread.fetch_add(1, std::memory_order_relaxed);
    return thread;
}
}  // namespace detail

template <typename T, std::size_t Slots>
class IdleSlots {
    static_assert(Slots > 0);

public:
    IdleSlots() = default;
    ~IdleSlots() { drain(); }
    IdleSlots(const IdleSlots&) = delete;
    IdleSlots& operator=(const IdleSlots&) = delete;

    // A kept object, or null when none is idle.
    std::unique_ptr<T> take() {
        const std::size_t first = detail::idleSlotsThreadNumber();
        for (std::size_t i = 0; i < Slots; ++i) {
            auto& slot = slots_[(first + i) % Slots].object;
            if (slot.load(std::memory_order_relaxed) == nullptr) continue;
            if (T* object = slot.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<T>(object);
        }
        return nullptr;
    }

    // Keeps `object` for a later take(); null when it was kept, else the object itself (every slot full).
    std::unique_ptr<T> keep(std::unique_ptr<T> object) {
        if (!object) return object;
        const std::size_t first = detail::idleSlotsThreadNumber();
        for (std::size_t i = 0; i < Slots; ++i) {
            auto& slot = slots_[(first + i) % Slots].object;
            T* empty = nullptr;
            if (slot.load(std::memory_order_relaxed) == nullptr &&
                slot.compare_exchange_strong(empty, object.get(), std::memory_order_release, std::memory_order_relaxed)) {
                (void)object.release();
                return nullptr;
            }
        }
        return object;
    }

    // Frees every kept object.
    void drain() {
        for (auto& slot : slots_) delete slot.object.exchange(nullptr, std::memory_order_acquire);
    }

    // The objects kept now (a moment's view while other threads take and keep).
    std::size_t count() const {
        std::size_t kept = 0;
        for (const auto& slot : slots_) kept += slot.object.load(std::memory_order_acquire) != nullptr ? 1 : 0;
        return kept;
    }

private:
    struct alignas(64) Slot {
        std::atomic<T*> object{nullptr};
    };
    std::array<Slot, Slots> slots_{};
};

}  // namespace quorin::dispatch
