#pragma once
// RareNodeFacts: the facts of a matching node that nearly every node of a scan finds absent (its
// audio facts, image facts, perceptual hashes and bundle facts) and their guards. The state of each
// fact (not fetched, failed, or present) takes two bits of one byte, and the values of all of them
// one record out of line, made when the first of them is found present: an ordinary file pays
// twenty-four bytes for the four, where a guard, a word and padding for each cost fifty-two.
//
// Threads. The audio facts and the bundle facts each have a guard; the image facts and the hashes
// share one, since one image fetch decides both. A fact's guard is held for every call that reads
// or writes the fact (fetchOnce() takes it itself). Facts under different guards may change at
// once: the state byte is changed by atomic operations that touch only the fact's own bits, and the
// record is made once (the first maker wins) with every fact's value in it, each written only under
// its fact's guard.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/ItemInfo/BundleInfo.h"
#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "FileServices/Sources/Matching/ImageFacts.h"
#include "platform/dispatch/CompactMutex.h"

namespace quorin {

class RareNodeFacts {
public:
    // The values of the facts found present; a fact that is not present holds its empty value.
    struct Values {
        AudioInfoPtr audioInfo;
        ImageInfoPtr imageInfo;
        PerceptualImageHashes imageHash;
        BundleInfoPtr bundleInfo;
    };
    // One fact: its place in the state byte, its guard and its value in the record.
    template <typename T>
    struct Fact {
        int index;
        int guard;
        T Values::*value;
    };
    static constexpr Fact<AudioInfoPtr> audioInfo{0, 0, &Values::audioInfo};
    static constexpr Fact<ImageInfoPtr> imageInfo{1, 1, &Values::imageInfo};
    static constexpr Fact<PerceptualImageHashes> imageHash{2, 1, &Values::imageHash};
    static constexpr Fact<BundleInfoPtr> bundleInfo{3, 2, &Values::bundleInfo};

    RareNodeFacts() = default;
    ~RareNodeFacts() { delete values_.load(std::memory_order_acquire); }
    RareNodeFacts(const RareNodeFacts&) = delete;
    RareNodeFacts& operator=(const RareNodeFacts&) = delete;

    template <typename T>
    dispatch::CompactMutex& guard(Fact<T> fact) const {
        return guards_[fact.guard];
    }

    // The calls below need the fact's guard held.
    template <typename T>
    bool shouldFetch(Fact<T> fact) const {
        return state(fact.index) == State::notFetched;
    }
    // The fetched value; none when not fetched or failed.
    template <typename T>
    std::optional<T> value(Fact<T> fact) const {
        if (state(fact.index) != State::present) return std::nullopt;
        return values_.load(std::memory_order_acquire)->*fact.value;
    }
    // A value makes the fact present, none makes it failed; either replaces what it held.
    template <typename T>
    void store(Fact<T> fact, std::optional<T>&& value) {
        if (!value) {
            release(fact);
            setState(fact.index, State::failed);
            return;
        }
        valuesToWrite()->*fact.value = std::move(*value);
        setState(fact.index, State::present);
    }
    // Makes the fact not fetched again, letting go of its value.
    template <typename T>
    void reset(Fact<T> fact) {
        release(fact);
        setState(fact.index, State::notFetched);
    }

    // The fact's value, fetched under its guard on the first call (a value is kept as present, none
    // as failed); concurrent first readers wait for the one fetch.
    template <typename T, typename Fetch>
    std::optional<T> fetchOnce(Fact<T> fact, Fetch&& fetch) {
        std::lock_guard lock(guard(fact));
        if (shouldFetch(fact)) store(fact, std::forward<Fetch>(fetch)());
        return value(fact);
    }

private:
    enum class State : std::uint8_t { notFetched = 0, failed = 1, present = 2 };
    static constexpr int kStateBits = 2;
    static constexpr std::uint8_t kStateMask = 3;

    State state(int index) const {
        return static_cast<State>((states_.load(std::memory_order_acquire) >> (index * kStateBits)) & kStateMask);
    }
    void setState(int index, State state) {
        const int shift = index * kStateBits;
        // Only the guard's holder changes these bits, so the two steps never interleave with
        // another change of them; other facts' bits are left as they are.
        states_.fetch_and(static_cast<std::uint8_t>(~(kStateMask << shift)), std::memory_order_acq_rel);
        states_.fetch_or(static_cast<std::uint8_t>(static_cast<std::uint8_t>(state) << shift), std::memory_order_acq_rel);
    }
    template <typename T>
    void release(Fact<T> fact) {
        if (Values* values = values_.load(std::memory_order_acquire)) values->*fact.value = T();
    }
    Values* valuesToWrite() {
        if (Values* values = values_.load(std::memory_order_acquire)) return values;
        auto* made = new Values();
        Values* expected = nullptr;
        if (values_.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
        delete made;
        return expected;
    }

    std::atomic<Values*> values_{nullptr};
    mutable std::array<dispatch::CompactMutex, 3> guards_;
    std::atomic<std::uint8_t> states_{0};
};

}  // namespace quorin
