#pragma once
// Registers the classes this module archives, so that decodes which admit them can find them:
// "QNScanLocation", "NodeLocation", "NSArray" (lists of objects), "QNFileURLSet",
// "QNSelectionConfiguration" and "QNMonitoredLocationInfo".

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerFileModelArchiveClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
