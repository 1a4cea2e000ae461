#pragma once
// One selection strategy as an object, for menus, bindings and sets of objects. Immutable; may be
// shared between threads. The shared boxes are made once, on first use (thread-safe).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "platform/kv/AnyValue.h"

namespace quorin {

class SelectionStrategyBox final {
public:
    using Ptr = std::shared_ptr<const SelectionStrategyBox>;

    explicit SelectionStrategyBox(SelectionStrategy boxed) : boxed_(boxed) {}
    // A box of the strategy with that id; none for an unknown id.
    static Ptr withID(std::string_view id);

    SelectionStrategy boxed() const { return boxed_; }
    std::string title() const { return selectionStrategyTitle(boxed_); }
    const std::string& analyticsIdentifier() const { return selectionStrategyAnalyticsIdentifier(boxed_); }
    bool isAvailableForUserChoose() const { return quorin::isAvailableForUserChoose(boxed_); }

    static const Ptr& automaticBox();
    static const Ptr& manualBox();
    static const Ptr& noneBox();
    static const Ptr& newerBox();
    static const Ptr& olderBox();
    static const Ptr& randomBox();
    // The same object as noneBox().
    static const Ptr& deselectAllStrategy();
    // One box of its own for each strategy a user may choose (manual left out), in case order.
    static const std::vector<Ptr>& allAvailableForUserChooseStrategies();

    std::size_t hash() const { return std::hash<SelectionStrategy>()(boxed_); }
    // True only for a box (held as a box pointer) of the same strategy; any other value is unequal.
    bool isEqual(const kv::AnyValue& other) const;
    friend bool operator==(const SelectionStrategyBox& a, const SelectionStrategyBox& b) { return a.boxed_ == b.boxed_; }

private:
    SelectionStrategy boxed_;
};

}  // namespace quorin
