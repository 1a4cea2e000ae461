#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"

#include "FileServices/Sources/ResultsStore/ArchivedString.h"
#include "FileServices/Sources/ResultsStore/RawDataKind.h"
#include "FileServices/Sources/ResultsStore/RawDataSubstitution.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/ScanGap.h"
#include "FileServices/Sources/ResultsStore/ScanLocationSubstitution.h"

namespace quorin {

void registerResultsStoreArchiveClasses(archive::ClassRegistry& registry) {
    registry.add<RawDataSubstitution>(RawDataSubstitution::kArchiveClassName);
    registry.add<ScanLocationSubstitution>(ScanLocationSubstitution::kArchiveClassName);
    ArchivedString::registerArchiveClass(registry);
    ScanGap::registerArchiveClass(registry);
    registerRawDataModelClasses();
    registerResultsStoreNodeCoder();
}

}  // namespace quorin
