#pragma once
// What a group's view model asks of the factory that made it: the view model of one of its copies
// (one per copy, shared with everyone else who asks), and that the window keeps its scroll
// position while the group rearranges its copies.

#include <memory>

namespace quorin {

class DuplicateViewModel;
class EquivalenceViewModelInterface;
class QNDuplicate;

class QNEquivalenceViewModelDelegate {
public:
    virtual ~QNEquivalenceViewModelDelegate() = default;

    // `equivalenceViewModel` may be null: the answer does not depend on it.
    virtual std::shared_ptr<DuplicateViewModel> viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate,
                                                                      EquivalenceViewModelInterface* equivalenceViewModel) = 0;
    virtual void willRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface& equivalenceViewModel) = 0;
    virtual void didRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface& equivalenceViewModel) = 0;
};

}  // namespace quorin
