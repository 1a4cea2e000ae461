#pragma once
// SparseFactValue<T>: the states a lazy fact goes through (not fetched, fetched with a value, failed)
// in one word, with the value kept out of line. For the facts that nearly every node of a scan finds
// absent (the audio, bundle and image facts of an ordinary file): an absent fact then costs a word
// and no allocation, where FetchableValue keeps room for the value in every node. A fact that is
// present pays an allocation for its value.
//
// It offers the part of FetchableValue's interface that LazyFact and the node's image facts use;
// there is no fetch-in-progress state. A plain value like FetchableValue: its owner guards it.

#include <optional>
#include <utility>

namespace quorin {

template <typename T>
class SparseFactValue {
public:
    SparseFactValue() = default;  // not fetched
    ~SparseFactValue() { release(); }
    SparseFactValue(const SparseFactValue&) = delete;
    SparseFactValue& operator=(const SparseFactValue&) = delete;
    SparseFactValue(SparseFactValue&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    SparseFactValue& operator=(SparseFactValue&& other) noexcept {
        if (this != &other) {
            release();
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }

    // A value gives a fetched fact, none a failed one.
    static SparseFactValue withFetchedValue(std::optional<T> value) {
        SparseFactValue fact;
        fact.value_ = value ? new T(std::move(*value)) : failedMark();
        return fact;
    }

    bool shouldFetch() const { return value_ == nullptr; }
    bool hasValue() const { return value_ != nullptr && value_ != failedMark(); }
    // The fetched value; none when not fetched or failed.
    std::optional<T> value() const { return hasValue() ? std::optional<T>(*value_) : std::nullopt; }

    void reset() {
        release();
        value_ = nullptr;
    }

private:
    // A failed fact points here; the address is only compared, never read.
    static T* failedMark() {
        alignas(T) static char mark;
        return reinterpret_cast<T*>(&mark);
    }

    void release() {
        if (hasValue()) delete value_;
    }

    // null: not fetched; failedMark(): failed; else the value, owned.
    T* value_ = nullptr;
};

}  // namespace quorin
