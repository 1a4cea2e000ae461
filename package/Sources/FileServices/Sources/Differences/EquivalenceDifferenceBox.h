#pragma once
// One difference as an object, for the places that need objects (bindings, object sets, keys):
// equal when it holds the same difference, hashed by the raw value.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {

class EquivalenceDifferenceBox {
public:
    explicit EquivalenceDifferenceBox(EquivalenceDifference boxed) : boxed_(boxed) {}
    // None for none.
    static std::optional<EquivalenceDifferenceBox> make(std::optional<EquivalenceDifference> boxed) {
        if (!boxed) return std::nullopt;
        return EquivalenceDifferenceBox(*boxed);
    }
    // None when the identifier names no difference.
    static std::optional<EquivalenceDifferenceBox> fromIdentifier(std::string_view identifier) {
        return make(EquivalenceDifference::fromIdentifier(identifier));
    }

    EquivalenceDifference boxed() const { return boxed_; }
    int value() const { return boxed_.rawValue(); }
    bool isInternal() const { return boxed_.isInternal(); }
    bool isUserItem() const { return boxed_.isUserItem(); }

    friend bool operator==(const EquivalenceDifferenceBox& a, const EquivalenceDifferenceBox& b) {
        return a.boxed_ == b.boxed_;
    }

private:
    EquivalenceDifference boxed_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::EquivalenceDifferenceBox> {
    std::size_t operator()(const quorin::EquivalenceDifferenceBox& box) const noexcept {
        return std::hash<int>()(box.value());
    }
};
