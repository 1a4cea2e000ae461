/*
 * Builds the predicates that sort a group's copies, either by path alone or by one difference with
 * the path as tie-breaker. The difference order fetches both copies' values at each comparison,
 * drops those that cannot be ranked, and leaves the rest to compareRankableFactors. Its text order
 * and its damage flag live in one shared state, so copies of a predicate act as one.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelsComparator.h"

#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateFactorOrder.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"

namespace quorin {

namespace {

constexpr const char* kComparatorLogAuthor = "DuplicateViewModelsComparator";

bool pathOrderWith(const LocalizedTextOrder& texts, const OrderableDuplicate& a, const OrderableDuplicate& b) {
    return isPathOrderKeyBefore(texts, a.pathOrderKey(), b.pathOrderKey());
}

// The state one comparator shares between its copies (std::sort copies predicates).
struct FactorOrderState {
    EquivalenceDifference difference;
    LocalizedTextOrder texts;
    // Held by reference, so the logger must outlive every copy of the predicate.
    Logger& logger;
    bool reportedDamage = false;

    std::optional<DuplicateFactor> rankableValue(const OrderableDuplicate& duplicate) {
        auto factor = duplicate.orderingFactor(difference);
        // An absent value returns here too, so only a damaged one is reported.
        if (!factor || isRankableFactor(difference, *factor)) return factor;
        // One damaged value can be met in many comparisons of a sort; the flag limits the log to
        // one entry per comparator.
        if (!reportedDamage) {
            reportedDamage = true;
            logger.log("A stored " + difference.identifier() + " value of a copy cannot be ranked; it is ordered as missing",
                       kComparatorLogAuthor);
        }
        return std::nullopt;
    }

    // Copies with a value come before those without, and two without fall back to the path. A tie,
    // such as two equal ratings, is also settled by path.
    bool isBefore(const OrderableDuplicate& a, const OrderableDuplicate& b) {
        const auto first = rankableValue(a);
        const auto second = rankableValue(b);
        if (!first && !second) return pathOrderWith(texts, a, b);
        if (!first) return false;
        if (!second) return true;
        const int order = compareRankableFactors(difference, *first, *second, texts);
        if (order != 0) return order < 0;
        return pathOrderWith(texts, a, b);
    }
};

}  // namespace

DuplicateOrderPredicate duplicateViewModelsComparator(std::optional<EquivalenceDifference> difference, bool reorderingEnabled,
                                                      Logger& logger) {
    // With reordering disabled a chosen difference is ignored.
    if (!difference || !reorderingEnabled) {
        auto texts = std::make_shared<const LocalizedTextOrder>();
        return [texts](const OrderableDuplicate& a, const OrderableDuplicate& b) { return pathOrderWith(*texts, a, b); };
    }
    auto state = std::make_shared<FactorOrderState>(FactorOrderState{*difference, LocalizedTextOrder(), logger, false});
    return [state](const OrderableDuplicate& a, const OrderableDuplicate& b) { return state->isBefore(a, b); };
}

// Makes a new text order on each call; for sorting, the comparator above reuses one.
bool isPathOrderedBefore(const OrderableDuplicate& a, const OrderableDuplicate& b) {
    return pathOrderWith(LocalizedTextOrder(), a, b);
}

// Copies without a path (their entity went away while listed) come last, equal among themselves:
// were they equal to every copy, the order would not be transitive and sorting undefined.
bool isPathOrderKeyBefore(const LocalizedTextOrder& texts, const std::optional<PathOrderKey>& a, const std::optional<PathOrderKey>& b) {
    // Testing `a` first makes two missing keys return false both ways, as a strict order requires.
    if (!a) return false;
    if (!b) return true;
    return texts.isPathBefore(*a, *b);
}

}  // namespace quorin
