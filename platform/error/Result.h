/*
 * Keeps success and failure in one object and makes the caller test before reading. In the general
 * template the variant's index is the state: 0 for the value, 1 for the error. The accessors pass
 * through check, which ends in detail::resultMisuse on the wrong side, while valueOr, toOptional,
 * map and andThen test ok() themselves and then read the storage.
 */
#pragma once
// Result<T>: a value or an Error. Result<void> carries success or an Error.
// Reading the value of a failed result (or the error of a successful one) is a programming error
// and aborts, as dereferencing an empty optional would be undefined.

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/error/Error.h"

namespace quorin {

namespace detail {
[[noreturn]] void resultMisuse(const char* what);
}

template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    // Both constructors are implicit, so a function can return either a plain value or an Error.
    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { check(true); return std::get<0>(storage_); }
    const T& value() const& { check(true); return std::get<0>(storage_); }
    // Returns a reference into the expiring Result: move the value out within the same expression,
    // or it dangles.
    T&& value() && { check(true); return std::get<0>(std::move(storage_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { check(false); return std::get<1>(storage_); }

    T valueOr(T fallback) const& { return ok() ? std::get<0>(storage_) : std::move(fallback); }
    std::optional<T> toOptional() const& { return ok() ? std::optional<T>(std::get<0>(storage_)) : std::nullopt; }

    // f runs only on success and its return value is wrapped, so an f that itself returns a Result
    // would nest; use andThen for that. A failure is copied into the new Result type.
    template <typename F>
    auto map(F&& f) const& -> Result<std::invoke_result_t<F, const T&>> {
        if (!ok()) return error();
        if constexpr (std::is_void_v<std::invoke_result_t<F, const T&>>) {
            f(std::get<0>(storage_));
            return {};
        } else {
            return f(std::get<0>(storage_));
        }
    }

    // f must return a type that can be built from an Error, since a failure is returned as that
    // type.
    template <typename F>
    auto andThen(F&& f) const& -> std::invoke_result_t<F, const T&> {
        if (!ok()) return error();
        return f(std::get<0>(storage_));
    }

private:
    void check(bool wantValue) const {
        if (ok() != wantValue) detail::resultMisuse(wantValue ? "value() of a failed Result" : "error() of a successful Result");
    }
    std::variant<T, Error> storage_;
};

// A variant cannot hold void, so only the error is stored and its absence means success.
template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const { if (!ok()) detail::resultMisuse("value() of a failed Result"); }
    const Error& error() const {
        if (ok()) detail::resultMisuse("error() of a successful Result");
        return *error_;
    }

private:
    std::optional<Error> error_;
};

}  // namespace quorin
