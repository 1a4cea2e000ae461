#pragma once
// MatchCriterion: a type-erased hashable value, the value by which a member's group is recognised
// without building an equivalence info. Two criteria are equal only when they hold values of the
// same type that compare equal; hashing agrees with that equality.
//
// CanonicalText: a text key that compares and hashes under Unicode canonical equivalence (a
// precomposed "é" equals "e" + combining acute); texts that are not UTF-8 compare as bytes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace quorin {

class MatchCriterion {
public:
    template <typename T>
    explicit MatchCriterion(T value) : value_(std::make_shared<const Model<T>>(std::move(value))) {}

    std::size_t hash() const { return value_->hash(); }
    // The value inside when it is of type T, else null.
    template <typename T>
    const T* get() const {
        auto model = dynamic_cast<const Model<T>*>(value_.get());
        return model ? &model->value : nullptr;
    }

    friend bool operator==(const MatchCriterion& a, const MatchCriterion& b) { return a.value_->equals(*b.value_); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual std::size_t hash() const = 0;
        virtual bool equals(const Concept& other) const = 0;
    };
    template <typename T>
    struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        std::size_t hash() const override { return std::hash<T>{}(value) ^ typeid(T).hash_code(); }
        bool equals(const Concept& other) const override {
            auto same = dynamic_cast<const Model<T>*>(&other);
            return same && same->value == value;
        }
        T value;
    };

    std::shared_ptr<const Concept> value_;
};

struct CanonicalText {
    std::string text;

    friend bool operator==(const CanonicalText& a, const CanonicalText& b);
};

// Mixes `value` into `seed` (order matters), for the hashes of composite keys.
inline std::size_t hashMix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace quorin

template <>
struct std::hash<quorin::CanonicalText> {
    std::size_t operator()(const quorin::CanonicalText& text) const noexcept;
};

template <>
struct std::hash<quorin::MatchCriterion> {
    std::size_t operator()(const quorin::MatchCriterion& criterion) const noexcept { return criterion.hash(); }
};
