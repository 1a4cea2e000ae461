/*
 * Gives menu entries their keyboard shortcuts and wraps boxes or configurations as the providers a
 * menu is built from. A shortcut joins the letter and the modifiers, both chosen by the provider's
 * strategy.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/StrategyProvider.h"

namespace quorin::app {

namespace {

// Has to name the same strategies as the cases in keyEquivalent: one missing here would get its
// bare letter as shortcut.
bool hasShortcut(SelectionStrategy strategy) {
    return strategy == SelectionStrategy::automatic || strategy == SelectionStrategy::none || strategy == SelectionStrategy::random;
}

}  // namespace

std::string StrategyProvider::keyEquivalent() const {
    switch (strategy()) {
        case SelectionStrategy::automatic: return "A";
        case SelectionStrategy::none: return "D";
        case SelectionStrategy::random: return "R";
        default: return {};
    }
}

Qt::KeyboardModifiers StrategyProvider::keyEquivalentModifierMask() const {
    return hasShortcut(strategy()) ? Qt::ShiftModifier | Qt::ControlModifier : Qt::NoModifier;
}

QKeySequence StrategyProvider::shortcut() const {
    const std::string key = keyEquivalent();
    if (key.empty()) return {};
    // Qt's letter keys follow each other as in ASCII: "D" is 3 after "A", which gives Key_D. This
    // holds for capital letters only.
    return QKeySequence(QKeyCombination(keyEquivalentModifierMask(), Qt::Key(Qt::Key_A + (key.front() - 'A'))));
}

// Null entries are dropped, since the providers dereference what they hold; the order is kept.
std::vector<StrategyProviderPtr> strategyProviders(const std::vector<SelectionStrategyBox::Ptr>& boxes) {
    std::vector<StrategyProviderPtr> providers;
    for (const auto& box : boxes) {
        if (box) providers.push_back(std::make_shared<SelectionStrategyBoxProvider>(box));
    }
    return providers;
}

std::vector<StrategyProviderPtr> strategyProviders(const std::vector<std::shared_ptr<const SelectionConfiguration>>& configurations) {
    std::vector<StrategyProviderPtr> providers;
    for (const auto& configuration : configurations) {
        if (configuration) providers.push_back(std::make_shared<SelectionConfigurationProvider>(configuration));
    }
    return providers;
}

}  // namespace quorin::app
