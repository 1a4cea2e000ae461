#pragma once
// How a group's selection was made: by the auto-selector (automatic), by hand (manual), cleared
// (none) or by one of the simple rules (newest, oldest, any). Each strategy has a stable `id` text,
// which archives store and menus carry, a user-visible title and an analytics label. The case
// order is the case index used for hashing.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quorin {

enum class SelectionStrategy { automatic, manual, none, newer, older, random };

// The strategy whose id equals `id` exactly (case-sensitive); none for any other text.
std::optional<SelectionStrategy> selectionStrategyWithID(std::string_view id);

// "Automatic", "Manual", "None", "Newest", "Oldest", "Random".
const std::string& selectionStrategyID(SelectionStrategy strategy);
// The localised title; the id itself when no translation is installed.
std::string selectionStrategyTitle(SelectionStrategy strategy);
// "Select Automatically", "Select Manual", "Deselect All", "Select Newest", "Select Oldest", "Select Any".
const std::string& selectionStrategyAnalyticsIdentifier(SelectionStrategy strategy);
// False only for manual, the strategy that marks a hand-made selection.
bool isAvailableForUserChoose(SelectionStrategy strategy);

// All six strategies, and the same keyed by id; built once.
const std::set<SelectionStrategy>& allSelectionStrategies();
const std::map<std::string, SelectionStrategy, std::less<>>& selectionStrategiesById();

}  // namespace quorin

template <>
struct std::hash<quorin::SelectionStrategy> {
    std::size_t operator()(quorin::SelectionStrategy strategy) const noexcept {
        return std::hash<int>()(static_cast<int>(strategy));
    }
};
