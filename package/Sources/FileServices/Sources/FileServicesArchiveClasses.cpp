/*
 * Passes the given registry on to both registration functions, the equivalence infos first and the
 * differences info after them.
 */
#include "FileServices/Sources/FileServicesArchiveClasses.h"

#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"

namespace quorin {

void registerFileServicesArchiveClasses(archive::ClassRegistry& registry) {
    registerEquivalenceInfoArchiveClasses(registry);
    registerEquivalenceDifferencesInfoArchiveClass(registry);
}

}  // namespace quorin
