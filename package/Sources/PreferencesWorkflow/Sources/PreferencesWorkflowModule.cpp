/*
 * Forms a resource's path by joining the bundle root and the name with a slash.
 */
#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"

namespace quorin {

std::string PreferencesWorkflowModule::resourcePath(std::string_view name) const {
    return bundle().root().toStdString() + "/" + std::string(name);
}

}  // namespace quorin
