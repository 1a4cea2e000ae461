#pragma once
// SmallFactValue<T>: the states a lazy fact goes through (not fetched, fetched with a value, failed)
// for a value of a byte or two (a flag, a kind), in three bytes that sit beside the fact's four-byte
// guard. FetchableValue's state word and alignment would make each such fact half as large again,
// and a scan keeps several of them for each of its files.
//
// It offers the part of FetchableValue's interface that LazyFact uses; there is no fetch-in-progress
// state. A plain value like FetchableValue: its owner guards it.

#include <optional>
#include <type_traits>

namespace quorin {

template <typename T>
class SmallFactValue {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 2, "a small fact holds a value of a byte or two");

public:
    SmallFactValue() = default;  // not fetched

    // A value gives a fetched fact, none a failed one.
    static SmallFactValue withFetchedValue(std::optional<T> value) {
        SmallFactValue fact;
        fact.value_ = value;
        fact.worked_ = true;
        return fact;
    }

    bool shouldFetch() const { return !worked_; }
    // The fetched value; none when not fetched or failed.
    std::optional<T> value() const { return value_; }

    void reset() { *this = SmallFactValue(); }

private:
    // None while not fetched and when failed; worked_ tells the two apart.
    std::optional<T> value_;
    bool worked_ = false;
};

}  // namespace quorin
