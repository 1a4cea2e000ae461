#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"

namespace quorin {

namespace {

Result<std::shared_ptr<RawDataStorage>> storageOf(const QNDuplicate& duplicate) {
    auto* context = duplicate.managedObjectContext();
    if (!context) return Error("FileServices.ResultsStoreNodeCoder", 1, "A duplicate outside any context has no node storage");
    return ResultsStoreContext(*context).rawDataStorage();
}

}  // namespace

DuplicateNodeCoder resultsStoreNodeCoder() {
    DuplicateNodeCoder coder;
    coder.decode = [](const QNDuplicate& duplicate) -> Result<std::shared_ptr<QNBaseNode>> {
        auto storage = storageOf(duplicate);
        if (!storage.ok()) return storage.error();
        return unarchiveNode(duplicate.nodeData(), (*storage)->nodeDecodeOptions());
    };
    coder.encode = [](const QNDuplicate& duplicate, const QNBaseNode& node) -> Result<objectstore::Bytes> {
        auto storage = storageOf(duplicate);
        if (!storage.ok()) return storage.error();
        return archiveNode(node, (*storage)->nodeEncodeOptions());
    };
    return coder;
}

void registerResultsStoreNodeCoder() { setDuplicateNodeCoder(resultsStoreNodeCoder()); }

}  // namespace quorin
