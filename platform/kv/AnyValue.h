#pragma once
// AnyValue: the value a property has when it is read or written by key. It is either none or one
// value of any copyable C++ type. Numbers convert between arithmetic types when the target can hold
// the value exactly; a shared_ptr to a kv::Object can be read as a link to follow in a key path.
//
// A list is a std::vector of any element type: listCount() answers its element count, and none for
// every other value (sets, maps and strings included).
//
// Equality is what observers use to tell a real change from an equal set: two nones are equal;
// values of the same type compare with their ==; numbers compare by value across types; values of a
// type without == are equal only when they are copies of the same stored value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace quorin::kv {

class Object;

// A number as read from an AnyValue, in the widest form of its kind.
using Number = std::variant<std::int64_t, std::uint64_t, double, bool>;

namespace detail {

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
constexpr bool isObjectLink() {
    if constexpr (IsSharedPtr<T>::value) {
        return std::is_base_of_v<Object, typename IsSharedPtr<T>::Element>;
    } else {
        return false;
    }
}

template <typename T>
concept EqualityComparable = requires(const T& a, const T& b) {
    { a == b } -> std::convertible_to<bool>;
};

struct ValueHolder {
    virtual ~ValueHolder() = default;
    virtual std::type_index type() const = 0;
    virtual bool equals(const ValueHolder& other) const = 0;
    virtual std::optional<Number> number() const = 0;
    virtual std::shared_ptr<Object> object() const = 0;
    virtual std::optional<std::size_t> listCount() const = 0;
    virtual std::string describe() const = 0;
    virtual const void* address() const = 0;
};

std::string describeObject(const Object* object);
std::string describeNumber(const Number& number);
bool numbersEqual(const Number& a, const Number& b);

template <typename T>
struct TypedHolder final : ValueHolder {
    explicit TypedHolder(T v) : value(std::move(v)) {}
    T value;

    std::type_index type() const override { return typeid(T); }
    bool equals(const ValueHolder& other) const override {
        if (other.type() != type()) {
            auto a = number();
            auto b = other.number();
            return a && b && numbersEqual(*a, *b);
        }
        if constexpr (EqualityComparable<T>) {
            return value == static_cast<const TypedHolder&>(other).value;
        } else {
            return this == &other;
        }
    }
    std::optional<Number> number() const override {
        if constexpr (std::is_same_v<T, bool>) {
            return Number{value};
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return Number{static_cast<std::int64_t>(value)};
        } else if constexpr (std::is_integral_v<T>) {
            return Number{static_cast<std::uint64_t>(value)};
        } else if constexpr (std::is_floating_point_v<T>) {
            return Number{static_cast<double>(value)};
        } else {
            return std::nullopt;
        }
    }
    std::shared_ptr<Object> object() const override {
        if constexpr (isObjectLink<T>()) {
            return std::static_pointer_cast<Object>(value);
        } else {
            return nullptr;
        }
    }
    std::optional<std::size_t> listCount() const override {
        if constexpr (IsVector<T>::value) {
            return value.size();
        } else {
            return std::nullopt;
        }
    }
    std::string describe() const override {
        if constexpr (std::is_same_v<T, std::string>) {
            return value;
        } else if constexpr (isObjectLink<T>()) {
            return describeObject(value.get());
        } else if constexpr (std::is_arithmetic_v<T>) {
            return describeNumber(*number());
        } else {
            return std::string("<") + typeid(T).name() + ">";
        }
    }
    const void* address() const override { return &value; }
};

// Converts a number to an arithmetic T when T holds it exactly (bool only from bool).
template <typename T>
std::optional<T> convertNumber(const Number& n);

}  // namespace detail

class AnyValue {
public:
    AnyValue() = default;  // none

    // Any copyable value; a string literal is kept as std::string, an empty shared_ptr or an empty
    // optional as none.
    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, AnyValue>)
    AnyValue(T&& value) {  // NOLINT(google-explicit-constructor): values convert implicitly on purpose
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            holder_ = std::make_shared<detail::TypedHolder<std::string>>(std::string(value));
        } else if constexpr (detail::IsSharedPtr<D>::value) {
            if (value) holder_ = std::make_shared<detail::TypedHolder<D>>(std::forward<T>(value));
        } else if constexpr (std::is_same_v<D, std::nullopt_t>) {
        } else if constexpr (requires { typename D::value_type; requires std::is_same_v<D, std::optional<typename D::value_type>>; }) {
            if (value) holder_ = std::make_shared<detail::TypedHolder<typename D::value_type>>(*std::forward<T>(value));
        } else {
            holder_ = std::make_shared<detail::TypedHolder<D>>(std::forward<T>(value));
        }
    }

    static AnyValue none() { return {}; }

    bool isNone() const { return holder_ == nullptr; }
    std::type_index type() const { return holder_ ? holder_->type() : std::type_index(typeid(void)); }

    // The stored value when it has exactly type T, else nullptr.
    template <typename T>
    const T* get() const {
        if (!holder_ || holder_->type() != typeid(T)) return nullptr;
        return static_cast<const T*>(holder_->address());
    }

    // The value as T: the exact type, a number converted without loss, or an object link cast to
    // the linked class. None (and anything else) gives nullopt.
    template <typename T>
    std::optional<T> as() const {
        if (const T* exact = get<T>()) return *exact;
        if constexpr (std::is_arithmetic_v<T>) {
            if (auto n = number()) return detail::convertNumber<T>(*n);
        } else if constexpr (detail::isObjectLink<T>()) {
            if (auto linked = std::dynamic_pointer_cast<typename detail::IsSharedPtr<T>::Element>(object())) {
                return linked;
            }
        }
        return std::nullopt;
    }

    template <typename T>
    bool is() const { return as<T>().has_value(); }

    std::optional<Number> number() const { return holder_ ? holder_->number() : std::nullopt; }

    // The linked object when the value is a shared_ptr to a kv::Object (or a subclass of it).
    std::shared_ptr<Object> object() const { return holder_ ? holder_->object() : nullptr; }

    // The element count of a list (a std::vector); none for any other value.
    std::optional<std::size_t> listCount() const { return holder_ ? holder_->listCount() : std::nullopt; }

    // A plain text form for logs and dumps: "nil" for none.
    std::string description() const { return holder_ ? holder_->describe() : std::string("nil"); }

    friend bool operator==(const AnyValue& a, const AnyValue& b) {
        if (!a.holder_ || !b.holder_) return !a.holder_ && !b.holder_;
        return a.holder_ == b.holder_ || a.holder_->equals(*b.holder_);
    }

private:
    std::shared_ptr<const detail::ValueHolder> holder_;
};

namespace detail {

template <typename T>
std::optional<T> convertNumber(const Number& n) {
    if constexpr (std::is_same_v<T, bool>) {
        if (const bool* b = std::get_if<bool>(&n)) return *b;
        return std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const double* d = std::get_if<double>(&n)) return static_cast<T>(*d);
        if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<T>(*i);
        if (const auto* u = std::get_if<std::uint64_t>(&n)) return static_cast<T>(*u);
        return std::nullopt;
    } else {
        static_assert(std::is_integral_v<T>);
        if (const auto* i = std::get_if<std::int64_t>(&n)) {
            if (!std::in_range<T>(*i)) return std::nullopt;
            return static_cast<T>(*i);
        }
        if (const auto* u = std::get_if<std::uint64_t>(&n)) {
            if (!std::in_range<T>(*u)) return std::nullopt;
            return static_cast<T>(*u);
        }
        if (const double* d = std::get_if<double>(&n)) {
            // Only whole values inside T's range convert; 2.5 is not an integer.
            if (!(*d >= -9223372036854775808.0 && *d < 18446744073709551616.0)) return std::nullopt;
            if (*d < 0) {
                auto whole = static_cast<std::int64_t>(*d);
                if (static_cast<double>(whole) != *d || !std::in_range<T>(whole)) return std::nullopt;
                return static_cast<T>(whole);
            }
            auto whole = static_cast<std::uint64_t>(*d);
            if (static_cast<double>(whole) != *d || !std::in_range<T>(whole)) return std::nullopt;
            return static_cast<T>(whole);
        }
        return std::nullopt;
    }
}

}  // namespace detail

}  // namespace quorin::kv
