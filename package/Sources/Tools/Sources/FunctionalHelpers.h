#pragma once
// Helpers that shorten closures, and a Boolean view of flag sets.

#include <optional>
#include <type_traits>
#include <utility>

namespace quorin {

// Does nothing: a default for handlers.
inline void nop() {}

// Runs the block at once and gives its result.
template <typename Block>
auto eval(Block&& block) -> decltype(block()) {
    return std::forward<Block>(block)();
}

// Runs the block with the value (to configure it), then gives the value back.
template <typename T, typename Block>
T make(T value, Block&& block) {
    std::forward<Block>(block)(value);
    return value;
}

template <typename T, typename Block>
decltype(auto) withValue(T& value, Block&& block) {
    return std::forward<Block>(block)(value);
}

// None and an inner none give none, otherwise the inner value.
template <typename T>
std::optional<T> flattered(const std::optional<std::optional<T>>& value) {
    if (!value) return std::nullopt;
    return *value;
}

// Flag sets (enums used as bit masks, or QFlags): whether a member is in, and putting it in or out.
template <typename Flags, typename Member>
bool hasMember(const Flags& flags, Member member) {
    if constexpr (std::is_enum_v<Flags>) {
        using Raw = std::underlying_type_t<Flags>;
        return (static_cast<Raw>(flags) & static_cast<Raw>(member)) == static_cast<Raw>(member);
    } else {
        return flags.testFlag(member);
    }
}

template <typename Flags, typename Member>
void setMember(Flags& flags, Member member, bool isIn) {
    if constexpr (std::is_enum_v<Flags>) {
        using Raw = std::underlying_type_t<Flags>;
        const auto raw = static_cast<Raw>(flags);
        flags = static_cast<Flags>(isIn ? (raw | static_cast<Raw>(member)) : (raw & ~static_cast<Raw>(member)));
    } else {
        flags.setFlag(member, isIn);
    }
}

}  // namespace quorin
