#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"

#include <variant>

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
        // The stored bytes themselves, not a copy of them: resolving the node's stand-ins reads the
        // context's scan locations and raw data, never this copy's values.
        static const objectstore::Bytes kNoBytes;
        const auto* data = std::get_if<objectstore::Bytes>(&duplicate.valueReference(QNDuplicate::kNodeDataKey));
        return unarchiveNode(data ? *data : kNoBytes, (*storage)->nodeDecodeOptions());
    };
    coder.encode = [](const QNDuplicate& duplicate, const QNBaseNode& node) -> Result<objectstore::Bytes> {
        auto storage = storageOf(duplicate);
        if (!storage.ok()) return storage.error();
        return archiveNode(node, (*storage)->nodeEncodeOptions());
    };
    coder.detachedEncoder = [](objectstore::ManagedObjectContext& context) -> DetachedNodeEncoder {
        return ResultsStoreContext(context).rawDataStorage()->detachedNodeEncoder();
    };
    coder.countingFacts.make = &NodeCountingFacts::of;
    coder.countingFacts.decodingStamp = [](objectstore::ManagedObjectContext& context) -> std::optional<std::uint64_t> {
        return ResultsStoreContext(context).rawDataStorage()->nodeDecodingStamp();
    };
    return coder;
}

void registerResultsStoreNodeCoder() { setDuplicateNodeCoder(resultsStoreNodeCoder()); }

}  // namespace quorin
