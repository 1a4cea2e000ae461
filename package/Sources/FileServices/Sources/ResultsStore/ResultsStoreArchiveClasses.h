#pragma once
// Registers what results-store records need to decode: the two stand-in classes
// ("FileServices.RawDataSubstitution", "FileServices.ScanLocationSubstitution"), the path text
// ("NSString") and each record kind's admitted root classes (RawDataKind.h); and makes the copies
// of a store archive their nodes through their context's storage (ResultsStoreNodeCoder.h).
// Repeating it only registers the same decoders again.

#include "platform/archive/ClassRegistry.h"

namespace quorin {

void registerResultsStoreArchiveClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
