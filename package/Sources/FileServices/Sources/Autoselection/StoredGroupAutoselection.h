#pragma once
// The automatic and smart selection worked out again for a stored group, from its copies' stored
// facts and differences. The run marks the copies' differences (random picks): they are stored
// back on the copies. The caller decides what of the outcome to keep and sets it up on the group.
// On the group's context queue.

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Autoselection/Autoselector.h"

namespace quorin {

DetectedSelectonConfigurations detectStoredSelectionConfigurations(Autoselector& autoselector, QNEquivalence& equivalence);

}  // namespace quorin
