#pragma once
// How a container takes part in matching: regular, transparent or untouchable (what each does to
// a container and its members is the matching engine's business). ContainerMembershipModeBox
// holds a mode as an immutable object for the ignore list and bindings ("id" readable by key).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/kv/Object.h"

namespace quorin {

enum class ContainerMembershipMode : std::uint8_t {
    regular = 0,
    transparent = 1,
    untouchable = 2,
};

// "Regular", "Transparent", "Untouchable".
std::string_view containerMembershipModeId(ContainerMembershipMode mode);
// The mode of an identifier, compared exactly ("regular" names none).
std::optional<ContainerMembershipMode> containerMembershipModeFromId(std::string_view id);
// Untouchable, transparent, regular: the order of every lookup that tries several modes.
const std::array<ContainerMembershipMode, 3>& modesInCheckingOrder();

class ContainerMembershipModeBox;
using ContainerMembershipModeBoxPtr = std::shared_ptr<ContainerMembershipModeBox>;

class ContainerMembershipModeBox final : public kv::Object {
public:
    explicit ContainerMembershipModeBox(ContainerMembershipMode boxed) : boxed_(boxed) {}
    // The shared box of the mode an identifier names, else of `none`.
    static const ContainerMembershipModeBoxPtr& box(std::string_view id, ContainerMembershipMode none);

    // Shared boxes, each made once.
    static const ContainerMembershipModeBoxPtr& regularBox();
    static const ContainerMembershipModeBoxPtr& transparentBox();
    static const ContainerMembershipModeBoxPtr& untouchableBox();
    static const ContainerMembershipModeBoxPtr& sharedBox(ContainerMembershipMode mode);
    // The shared boxes in modesInCheckingOrder order.
    static const std::vector<ContainerMembershipModeBoxPtr>& orderedModesBox();

    ContainerMembershipMode boxed() const { return boxed_; }
    std::string_view id() const { return containerMembershipModeId(boxed_); }
    std::size_t hash() const { return static_cast<std::size_t>(boxed_); }
    friend bool operator==(const ContainerMembershipModeBox& a, const ContainerMembershipModeBox& b) {
        return a.boxed_ == b.boxed_;
    }

    const kv::PropertyTable& propertyTable() const override;

private:
    ContainerMembershipMode boxed_;
};

}  // namespace quorin
