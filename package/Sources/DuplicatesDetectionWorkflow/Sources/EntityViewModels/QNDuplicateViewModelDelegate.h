#pragma once
// The view-model factory as a copy's view model sees it: it hands out the group view model of a
// group, keeps the latest smart-rule suggestion resolver and asks the session to put a file back.
// The first operation keeps its historical spelling ("eqivalence"): bindings and selectors name it.

#include <functional>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/SmartSelectionRuleSuggestion.h"

namespace quorin {

class DuplicateViewModel;
class EquivalenceViewModelInterface;
class QNEquivalence;

// Given a suggestion and the group it came from, answers what to do with the user's answer.
using SmartRuleSuggestionHandler = std::function<void(const SmartSelectionRuleSuggestionPtr&)>;
using SmartRuleSuggestionResolver =
    std::function<SmartRuleSuggestionHandler(const SmartSelectionRuleSuggestionPtr&, const std::shared_ptr<QNEquivalence>&)>;

class QNDuplicateViewModelDelegate {
public:
    virtual ~QNDuplicateViewModelDelegate() = default;

    virtual std::shared_ptr<EquivalenceViewModelInterface> eqivalenceViewModelForEquivalence(
        const std::shared_ptr<QNEquivalence>& equivalence, DuplicateViewModel& duplicateViewModel) = 0;
    virtual void populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver& resolver,
                                                     DuplicateViewModel& duplicateViewModel) = 0;
    virtual void putBackWithDuplicateViewModel(DuplicateViewModel& duplicateViewModel) = 0;
};

}  // namespace quorin
