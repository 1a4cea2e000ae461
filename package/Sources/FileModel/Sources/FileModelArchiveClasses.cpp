#include "FileModel/Sources/FileModelArchiveClasses.h"

#include "FileModel/Sources/Archiving/ArchivedArray.h"
#include "FileModel/Sources/CoreData/FileURLSetTransformer.h"
#include "FileModel/Sources/Node/NodeArchiveClasses.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Preferences/RulesArchiveClasses.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"

namespace quorin {

void registerFileModelArchiveClasses(archive::ClassRegistry& registry) {
    registry.add<ScanLocation>(ScanLocation::kArchiveClassName);
    registry.add<NodeLocation>(NodeLocation::kArchiveClassName);
    registry.add<ArchivedArray>(ArchivedArray::kArchiveClassName);
    FileURLSetTransformer::registerArchiveClass(registry);
    registerNodeArchiveClasses(registry);
    registerRulesArchiveClasses(registry);
}

}  // namespace quorin
