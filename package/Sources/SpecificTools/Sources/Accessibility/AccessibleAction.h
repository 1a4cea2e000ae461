#pragma once
// The identifiers of an action offered both as a button and as a menu item: its identifier joined
// with "button" and with "menu-item" by ".", composed on each read. Immutable.

#include <string>

namespace quorin {

class AccessibleAction {
public:
    explicit AccessibleAction(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const { return identifier_; }
    std::string buttonIdentifier() const;
    std::string menuItemIdentifier() const;

private:
    std::string identifier_;
};

}  // namespace quorin
