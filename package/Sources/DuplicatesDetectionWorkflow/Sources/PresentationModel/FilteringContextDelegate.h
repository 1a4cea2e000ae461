#pragma once
// Where a filtering context gets the view models it arranges: the scan results phase answers from
// the view-model factory, so repeated requests give the same cached objects.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"

namespace quorin {

class FilteringContext;
class QNDuplicate;
class QNEquivalence;

class FilteringContextDelegate {
public:
    virtual ~FilteringContextDelegate() = default;
    virtual EquivalenceViewModelPtr viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence,
                                                            FilteringContext& filteringContext) = 0;
    virtual DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate,
                                                        FilteringContext& filteringContext) = 0;
};

}  // namespace quorin
