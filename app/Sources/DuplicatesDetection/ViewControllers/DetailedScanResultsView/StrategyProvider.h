#pragma once
// What a menu of selection strategies needs of one entry's strategy: its id, its title, its
// shortcut, whether a user may pick it and what a chosen entry hands on. Strategies come either
// as boxes (what the router offers) or as a group's selection configurations; both hand on a box.
//
// Shortcuts: Shift+Ctrl+A for automatic, Shift+Ctrl+D for none (deselect all), Shift+Ctrl+R for
// random, none for the others.

#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategyBox.h"

namespace quorin::app {

class StrategyProvider {
public:
    virtual ~StrategyProvider() = default;
    virtual SelectionStrategy strategy() const = 0;
    const std::string& strategyID() const { return selectionStrategyID(strategy()); }
    virtual std::string name() const = 0;
    // "A", "D", "R" or empty.
    std::string keyEquivalent() const;
    Qt::KeyboardModifiers keyEquivalentModifierMask() const;
    // The key and its modifiers as one sequence; empty without a key.
    QKeySequence shortcut() const;
    bool isAvailableForUserChoose() const { return quorin::isAvailableForUserChoose(strategy()); }
    virtual SelectionStrategyBox::Ptr representedObject() const = 0;
};

using StrategyProviderPtr = std::shared_ptr<const StrategyProvider>;

class SelectionStrategyBoxProvider final : public StrategyProvider {
public:
    explicit SelectionStrategyBoxProvider(SelectionStrategyBox::Ptr box) : box_(std::move(box)) {}
    SelectionStrategy strategy() const override { return box_->boxed(); }
    std::string name() const override { return box_->title(); }
    SelectionStrategyBox::Ptr representedObject() const override { return box_; }

private:
    SelectionStrategyBox::Ptr box_;
};

class SelectionConfigurationProvider final : public StrategyProvider {
public:
    explicit SelectionConfigurationProvider(std::shared_ptr<const SelectionConfiguration> configuration)
        : configuration_(std::move(configuration)) {}
    SelectionStrategy strategy() const override { return configuration_->strategy(); }
    std::string name() const override { return configuration_->title(); }
    // A new box each time, as a configuration is no strategy object itself.
    SelectionStrategyBox::Ptr representedObject() const override {
        return std::make_shared<const SelectionStrategyBox>(configuration_->strategy());
    }
    const std::shared_ptr<const SelectionConfiguration>& configuration() const { return configuration_; }

private:
    std::shared_ptr<const SelectionConfiguration> configuration_;
};

std::vector<StrategyProviderPtr> strategyProviders(const std::vector<SelectionStrategyBox::Ptr>& boxes);
std::vector<StrategyProviderPtr> strategyProviders(const std::vector<std::shared_ptr<const SelectionConfiguration>>& configurations);

}  // namespace quorin::app
