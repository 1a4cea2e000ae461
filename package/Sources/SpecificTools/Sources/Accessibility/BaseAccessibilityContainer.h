#pragma once
// The shared shape of a node of accessibility identifiers: every node holds one base identifier,
// and the identifier of a named element of the node is that base, one ".", and the name. Child nodes
// take their base identifier the same way from their parent's. Toolkit-free: the window layer reads
// the texts and sets them on its views.

#include <string>
#include <string_view>
#include <utility>

namespace quorin {

class BaseAccessibilityContainer {
public:
    virtual ~BaseAccessibilityContainer() = default;

    virtual const std::string& baseIdentifier() const = 0;
    // "<baseIdentifier>.<name>", neither part checked nor escaped.
    std::string identifier(std::string_view name) const;
};

// A node that stores its base identifier as given.
class AccessibilityNode : public BaseAccessibilityContainer {
public:
    explicit AccessibilityNode(std::string baseIdentifier) : baseIdentifier_(std::move(baseIdentifier)) {}
    const std::string& baseIdentifier() const override { return baseIdentifier_; }

private:
    std::string baseIdentifier_;
};

}  // namespace quorin
