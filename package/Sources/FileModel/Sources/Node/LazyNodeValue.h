#pragma once
// LazyNodeValue: a value a node works out on first read and keeps, in one pointer. Nodes are held
// by the hundred thousand and most of their lazy values are never asked for, so an unread value
// costs eight bytes instead of the value itself and a once-guard beside it.
//
// Threads that read it first at the same time may each work it out; one result is kept and every
// reader gets that one. So the function must give the same value whoever calls it, and must not
// rely on running only once. set() stores a value before the owner is shared.

#include <atomic>
#include <memory>
#include <utility>

namespace quorin {

template <typename Value>
class LazyNodeValue {
public:
    LazyNodeValue() = default;
    LazyNodeValue(const LazyNodeValue&) = delete;
    LazyNodeValue& operator=(const LazyNodeValue&) = delete;
    ~LazyNodeValue() { delete value_.load(std::memory_order_acquire); }

    template <typename Make>
    const Value& get(Make&& make) const {
        if (const Value* kept = value_.load(std::memory_order_acquire)) return *kept;
        // Made in place from what `make` answers: a value need not be movable.
        std::unique_ptr<Value> made(new Value(std::forward<Make>(make)()));
        Value* expected = nullptr;
        if (value_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
            return *made.release();
        }
        return *expected;
    }

    // The same for the owner, to change the value in place while no other thread can read it.
    template <typename Make>
    Value& get(Make&& make) {
        return const_cast<Value&>(std::as_const(*this).get(std::forward<Make>(make)));
    }

    // The value when one was worked out or set; else null, and nothing is worked out.
    const Value* peek() const { return value_.load(std::memory_order_acquire); }

    // Replaces the value; only while no other thread can read it.
    void set(Value value) {
        delete value_.exchange(new Value(std::move(value)), std::memory_order_acq_rel);
    }

private:
    mutable std::atomic<Value*> value_{nullptr};
};

}  // namespace quorin
