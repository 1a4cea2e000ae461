#pragma once
// Registers the classes this module archives, so that decodes which admit them can find them: the
// legacy equivalence infos kept in stored groups and duplicates, and the differences info.
// Called when the module object is made; calling it again only registers the same decoders again.

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerFileServicesArchiveClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
