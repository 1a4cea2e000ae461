/*
 * Converts container membership modes to and from their identifiers and hands out one shared box
 * for each mode. The switch in containerMembershipModeId is the one place where the identifier
 * texts stand; the reverse search and the boxes' "id" property both go through it. The checking
 * order is likewise kept once and drives both that search and the ordered list of boxes.
 */
#include "FileModel/Sources/Preferences/ContainerMembershipMode.h"

#include <string>

namespace quorin {

// The views point at string literals, so they stay valid for the whole run.
std::string_view containerMembershipModeId(ContainerMembershipMode mode) {
    switch (mode) {
        case ContainerMembershipMode::regular: return "Regular";
        case ContainerMembershipMode::transparent: return "Transparent";
        case ContainerMembershipMode::untouchable: return "Untouchable";
    }
    // Reached only by a value outside the enum, such as 3 cast to the mode.
    return "Regular";
}

// Searches the modes in checking order, so a mode missing from that array could not be read back
// from its identifier. The order does not affect the result, since the identifiers differ.
std::optional<ContainerMembershipMode> containerMembershipModeFromId(std::string_view id) {
    for (auto mode : modesInCheckingOrder()) {
        if (containerMembershipModeId(mode) == id) return mode;
    }
    return std::nullopt;
}

const std::array<ContainerMembershipMode, 3>& modesInCheckingOrder() {
    static constexpr std::array<ContainerMembershipMode, 3> order{
        ContainerMembershipMode::untouchable, ContainerMembershipMode::transparent, ContainerMembershipMode::regular};
    return order;
}

const ContainerMembershipModeBoxPtr& ContainerMembershipModeBox::regularBox() {
    static const auto box = std::make_shared<ContainerMembershipModeBox>(ContainerMembershipMode::regular);
    return box;
}

const ContainerMembershipModeBoxPtr& ContainerMembershipModeBox::transparentBox() {
    static const auto box = std::make_shared<ContainerMembershipModeBox>(ContainerMembershipMode::transparent);
    return box;
}

const ContainerMembershipModeBoxPtr& ContainerMembershipModeBox::untouchableBox() {
    static const auto box = std::make_shared<ContainerMembershipModeBox>(ContainerMembershipMode::untouchable);
    return box;
}

// A new mode needs a case here, or it would get the regular box.
const ContainerMembershipModeBoxPtr& ContainerMembershipModeBox::sharedBox(ContainerMembershipMode mode) {
    switch (mode) {
        case ContainerMembershipMode::regular: return regularBox();
        case ContainerMembershipMode::transparent: return transparentBox();
        case ContainerMembershipMode::untouchable: return untouchableBox();
    }
    return regularBox();
}

// With `none` as transparent, "Untouchable" gives the untouchable box and "untouchable" the
// transparent one.
const ContainerMembershipModeBoxPtr& ContainerMembershipModeBox::box(std::string_view id, ContainerMembershipMode none) {
    return sharedBox(containerMembershipModeFromId(id).value_or(none));
}

// Filled on first use from sharedBox, so its elements are the same objects the single accessors
// return.
const std::vector<ContainerMembershipModeBoxPtr>& ContainerMembershipModeBox::orderedModesBox() {
    static const auto boxes = [] {
        std::vector<ContainerMembershipModeBoxPtr> list;
        for (auto mode : modesInCheckingOrder()) list.push_back(sharedBox(mode));
        return list;
    }();
    return boxes;
}

const kv::PropertyTable& ContainerMembershipModeBox::propertyTable() const {
    static const auto table = kv::PropertyTableBuilder<ContainerMembershipModeBox>()
                                  .computed<std::string>("id", [](const ContainerMembershipModeBox& b) {
                                      return std::string(b.id());
                                  })
                                  .build();
    return table;
}

}  // namespace quorin
