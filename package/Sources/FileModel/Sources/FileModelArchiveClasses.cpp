/*
 * Fills a class registry with the archivable types of this module, some directly and some through
 * the helpers of the parts that own them. An entry only lets a decode find a class by its archived
 * name; which classes a decode admits is decided separately, by the allowed classes in its
 * options.
 */
#include "FileModel/Sources/FileModelArchiveClasses.h"

#include "FileModel/Sources/Archiving/ArchivedArray.h"
#include "FileModel/Sources/CoreData/FileURLSetTransformer.h"
#include "FileModel/Sources/ItemInfo/AudioInfo.h"
#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileModel/Sources/Monitor/MonitoredLocationInfo.h"
#include "FileModel/Sources/Node/NodeArchiveClasses.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Preferences/RulesArchiveClasses.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "Tools/Sources/Coding.h"

namespace quorin {

// Without an argument the entries go to the shared registry; passing another one keeps them apart
// from it.
void registerFileModelArchiveClasses(archive::ClassRegistry& registry) {
    registry.add<ScanLocation>(ScanLocation::kArchiveClassName);
    registry.add<NodeLocation>(NodeLocation::kArchiveClassName);
    // SecureUnarchiveFromDataTransformer archives lists as this class, so stored lists depend on
    // this entry to be read back.
    registry.add<ArchivedArray>(ArchivedArray::kArchiveClassName);
    FileURLSetTransformer::registerArchiveClass(registry);
    registerNodeArchiveClasses(registry);
    registry.add<AudioInfo>(AudioInfo::kArchiveClassName);
    registry.add<ITunesItemInfo>(ITunesItemInfo::kArchiveClassName);
    registerCodingClasses(registry);  // dates, URLs and resolvers inside the infos
    registerRulesArchiveClasses(registry);
    registry.add<SelectionConfiguration>(SelectionConfiguration::kArchiveClassName);
    registry.add<MonitoredLocationInfo>(MonitoredLocationInfo::kArchiveClassName);
    registry.add<PhotosItemInfo>(PhotosItemInfo::kArchiveClassName);
}

}  // namespace quorin
