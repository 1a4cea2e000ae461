#pragma once
// Atomic<Value>: one value behind a recursive lock. Reads and writes are atomic, and so is
// modify(): it holds the lock across the whole read-modify-write, so two threads modifying at once
// never lose a change. The lock is recursive, so the function given to modify() may read the
// wrapper again. A copy has its own value but shares the lock of the wrapper it was copied from.

#include <memory>
#include <mutex>
#include <utility>

namespace quorin {

template <typename Value>
class Atomic {
public:
    Atomic() : Atomic(Value{}) {}
    explicit Atomic(Value wrappedValue) : lock_(std::make_shared<std::recursive_mutex>()), value_(std::move(wrappedValue)) {}
    Atomic(const Atomic& other) : lock_(other.lock_), value_(other.wrappedValue()) {}
    Atomic& operator=(const Atomic&) = delete;

    Value wrappedValue() const {
        std::lock_guard lock(*lock_);
        return value_;
    }
    void setWrappedValue(Value value) {
        std::lock_guard lock(*lock_);
        value_ = std::move(value);
    }
    // Calls fn(Value&) under the lock and returns what it returns.
    template <typename F>
    decltype(auto) modify(F&& fn) {
        std::lock_guard lock(*lock_);
        return std::forward<F>(fn)(value_);
    }

private:
    std::shared_ptr<std::recursive_mutex> lock_;
    Value value_;
};

}  // namespace quorin
