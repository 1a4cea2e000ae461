/*
 * Hands out strategies wrapped in shared pointers to const boxes. The named accessors return
 * references into one static list, while withID makes a new box on every successful call and the
 * user-choosable list holds boxes of its own. Two boxes of one strategy can therefore be different
 * objects, so compare them by value, not by address.
 */
#include "FileModel/Sources/Selection/SelectionStrategyBox.h"

namespace quorin {

namespace {

// The set iterates in ascending case order, so a box's place equals its case value: random, the
// sixth case, is at index 5. This holds while the cases count up from 0 without gaps and each has
// a row in the strategy table.
const SelectionStrategyBox::Ptr& sharedBox(SelectionStrategy strategy) {
    static const std::vector<SelectionStrategyBox::Ptr> boxes = [] {
        std::vector<SelectionStrategyBox::Ptr> made;
        for (auto each : allSelectionStrategies()) made.push_back(std::make_shared<const SelectionStrategyBox>(each));
        return made;
    }();
    return boxes[static_cast<std::size_t>(strategy)];
}

}  // namespace

SelectionStrategyBox::Ptr SelectionStrategyBox::withID(std::string_view id) {
    auto strategy = selectionStrategyWithID(id);
    if (!strategy) return nullptr;
    return std::make_shared<const SelectionStrategyBox>(*strategy);
}

const SelectionStrategyBox::Ptr& SelectionStrategyBox::automaticBox() { return sharedBox(SelectionStrategy::automatic); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::manualBox() { return sharedBox(SelectionStrategy::manual); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::noneBox() { return sharedBox(SelectionStrategy::none); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::newerBox() { return sharedBox(SelectionStrategy::newer); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::olderBox() { return sharedBox(SelectionStrategy::older); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::randomBox() { return sharedBox(SelectionStrategy::random); }
const SelectionStrategyBox::Ptr& SelectionStrategyBox::deselectAllStrategy() { return noneBox(); }

const std::vector<SelectionStrategyBox::Ptr>& SelectionStrategyBox::allAvailableForUserChooseStrategies() {
    static const std::vector<Ptr> boxes = [] {
        std::vector<Ptr> made;
        for (auto strategy : allSelectionStrategies()) {
            if (quorin::isAvailableForUserChoose(strategy)) made.push_back(std::make_shared<const SelectionStrategyBox>(strategy));
        }
        return made;
    }();
    return boxes;
}

// Pointers to const and to non-const boxes are different types, so each is tried in turn. A null
// pointer of either type leaves box null and compares unequal.
bool SelectionStrategyBox::isEqual(const kv::AnyValue& other) const {
    const SelectionStrategyBox* box = nullptr;
    if (const auto* constBox = other.get<Ptr>()) {
        box = constBox->get();
    } else if (const auto* mutableBox = other.get<std::shared_ptr<SelectionStrategyBox>>()) {
        box = mutableBox->get();
    }
    return box != nullptr && *box == *this;
}

}  // namespace quorin
