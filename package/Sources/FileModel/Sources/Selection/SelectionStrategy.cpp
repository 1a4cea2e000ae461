/*
 * Answers questions about a strategy from one static table of texts. Lookups by strategy index the
 * table directly, lookups by id scan it, and the set and the id-keyed map are built from it on
 * first use. The references returned point into statics, so callers need not copy them.
 */
#include "FileModel/Sources/Selection/SelectionStrategy.h"

#include <QCoreApplication>
#include <array>

namespace quorin {

namespace {

struct StrategyTexts {
    SelectionStrategy strategy;
    std::string id;
    std::string analyticsIdentifier;
};

// Rows must stand in the enum's case order, as textsOf uses the case value as the index: newer is
// 3 and lands on "Newest". The ids are also written to archives, so changing one makes
// configurations stored with the old text fail to decode.
const std::array<StrategyTexts, 6>& strategyTexts() {
    static const std::array<StrategyTexts, 6> texts = {{
        {SelectionStrategy::automatic, "Automatic", "Select Automatically"},
        {SelectionStrategy::manual, "Manual", "Select Manual"},
        {SelectionStrategy::none, "None", "Deselect All"},
        {SelectionStrategy::newer, "Newest", "Select Newest"},
        {SelectionStrategy::older, "Oldest", "Select Oldest"},
        {SelectionStrategy::random, "Random", "Select Any"},
    }};
    return texts;
}

const StrategyTexts& textsOf(SelectionStrategy strategy) {
    return strategyTexts()[static_cast<std::size_t>(strategy)];
}

}  // namespace

std::optional<SelectionStrategy> selectionStrategyWithID(std::string_view id) {
    // Read for every stored configuration a group lists: six texts compared by length first cost
    // less than the map's walk of string comparisons.
    for (const auto& texts : strategyTexts()) {
        if (texts.id == id) return texts.strategy;
    }
    return std::nullopt;
}

const std::string& selectionStrategyID(SelectionStrategy strategy) {
    return textsOf(strategy).id;
}

// The id doubles as the source text looked up in the "FileModel" context, so translations are
// keyed by the same six texts.
std::string selectionStrategyTitle(SelectionStrategy strategy) {
    return QCoreApplication::translate("FileModel", textsOf(strategy).id.c_str()).toStdString();
}

const std::string& selectionStrategyAnalyticsIdentifier(SelectionStrategy strategy) {
    return textsOf(strategy).analyticsIdentifier;
}

bool isAvailableForUserChoose(SelectionStrategy strategy) {
    return strategy != SelectionStrategy::manual;
}

const std::set<SelectionStrategy>& allSelectionStrategies() {
    static const std::set<SelectionStrategy> all = [] {
        std::set<SelectionStrategy> strategies;
        for (const auto& texts : strategyTexts()) strategies.insert(texts.strategy);
        return strategies;
    }();
    return all;
}

// The std::less<> comparator allows lookup by std::string_view without building a std::string.
const std::map<std::string, SelectionStrategy, std::less<>>& selectionStrategiesById() {
    static const std::map<std::string, SelectionStrategy, std::less<>> byId = [] {
        std::map<std::string, SelectionStrategy, std::less<>> map;
        for (auto strategy : allSelectionStrategies()) map.emplace(selectionStrategyID(strategy), strategy);
        return map;
    }();
    return byId;
}

}  // namespace quorin
