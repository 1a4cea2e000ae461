#pragma once
// Registers the classes this module archives, so that decodes which admit them can find them:
// "QNScanLocation", "NodeLocation", "NSArray" (lists of objects), "QNFileURLSet",
// "QNSelectionConfiguration", "QNMonitoredLocationInfo", the classes of nodes, library item
// identifiers and item infos (NodeArchiveClasses.h), the audio, Music and Photos item infos ("AudioInfo", "QNITunesItemInfo",
// "PhotosItemInfo") and the value classes they hold ("NSDate", "NSURL", ...), and the rule sets
// (RulesArchiveClasses.h).

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerFileModelArchiveClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
