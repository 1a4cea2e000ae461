/*
 * Fills the shared class registry with the types that a saved session can contain, so that they
 * can be found by their archive names. Types that expose a class name are added directly, others
 * register themselves through a static method, and the file model adds its own set last.
 */
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"

#include <mutex>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResultsState.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStateFile.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerDuplicatesDetectionWorkflowArchiveClasses() {
    static std::once_flag once;
    // Threads that call at the same time wait here until the first one has registered everything.
    // If a registration throws, the flag stays unset and the next call runs the whole list again.
    std::call_once(once, [] {
        auto& registry = archive::ClassRegistry::shared();
        registry.add<FilteringCriterionBox>(FilteringCriterionBox::kArchiveClassName);
        registry.add<OrderingCriterionBox>(OrderingCriterionBox::kArchiveClassName);
        DuplicatesDetectionResultsState::registerArchiveClass(registry);
        DuplicatesDetectionSessionStateFile::registerArchiveClass(registry);
        PresentersState::registerArchiveClass(registry);
        registry.add<QNScanLocationViewModel>(QNScanLocationViewModel::kArchiveClassName);
        registry.add<ScanLocationSpecification>(ScanLocationSpecification::kArchiveClassName);
        registerFileModelArchiveClasses(registry);
    });
}

}  // namespace quorin
