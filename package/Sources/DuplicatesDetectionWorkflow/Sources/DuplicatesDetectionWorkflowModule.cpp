/*
 * Builds the window's identifier from the module's on the first call and keeps it for later ones.
 */
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"

namespace quorin {

const std::string& DuplicatesDetectionWorkflowModule::identifierOfDuplicatesDetectionWorkflowWindow() {
    static const std::string identifier = instance().identifier("window");
    return identifier;
}

}  // namespace quorin
