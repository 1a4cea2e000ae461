#pragma once
// The view-model factory as a group's view model sees it: it hands out the view model of each copy
// and hears when the group's children are about to be, and have been, rearranged.

#include <memory>

namespace quorin {

class DuplicateViewModel;
class EquivalenceViewModel;
class QNDuplicate;

class QNEquivalenceViewModelDelegate {
public:
    virtual ~QNEquivalenceViewModelDelegate() = default;

    // None when the copy gets no view model.
    virtual std::shared_ptr<DuplicateViewModel> viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate,
                                                                      EquivalenceViewModel& equivalenceViewModel) = 0;
    virtual void willRearrangeChildrenOfEquivalence(EquivalenceViewModel& equivalenceViewModel) = 0;
    virtual void didRearrangeChildrenOfEquivalence(EquivalenceViewModel& equivalenceViewModel) = 0;
};

}  // namespace quorin
