#include "FileServices/Sources/FileServicesArchiveClasses.h"

#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"

namespace quorin {

void registerFileServicesArchiveClasses(archive::ClassRegistry& registry) {
    registerEquivalenceInfoArchiveClasses(registry);
    registerEquivalenceDifferencesInfoArchiveClass(registry);
    registerResultsStoreArchiveClasses(registry);
}

}  // namespace quorin
