/*
 * Stores cleaning sessions as raw-data records and reads them back as typed objects. Both ways
 * register the archive classes before they archive or ask for models.
 */
#include "CleaningService/Sources/Model/CleaningRecords.h"

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

Result<void> addCleaningSession(RawDataStorage& storage, const CleaningSessionPtr& session) {
    registerCleaningServiceArchiveClasses();
    auto context = storage.managedObjectContext();
    if (!context) return Error("CleaningService.CleaningRecords", 1, "The results store is gone");
    // Archived before the record is inserted, so a session that fails here leaves the context
    // unchanged.
    auto data = archive::archive(session);
    if (!data.ok()) return data.error();

    auto records = storage.rawCleaningSessions();
    auto record = context->insertNewObject<QNRawData>();
    setKind(*record, RawDataKind::CleaningSession);
    // The size is read before the new record is appended: with two sessions stored, the third gets
    // index 2.
    record->setIndex(static_cast<std::int64_t>(records.size()));
    record->setData(*data);
    record->setModel(session);
    records.push_back(record);
    storage.setRawCleaningSessions(std::move(records));
    return context->save();
}

std::vector<CleaningSessionPtr> cleaningSessions(RawDataStorage& storage) {
    registerCleaningServiceArchiveClasses();
    std::vector<CleaningSessionPtr> sessions;
    for (const auto& model : storage.models(RawDataKind::CleaningSession)) {
        // The cast gives null for a null model or one of another class, and such entries are
        // skipped, so positions in the result can differ from record indexes.
        if (auto session = std::dynamic_pointer_cast<const CleaningSession>(model)) sessions.push_back(std::move(session));
    }
    return sessions;
}

std::vector<CleaningSessionPtr> cleaningSessions(objectstore::ManagedObjectContext& context) {
    auto storage = ResultsStoreContext(context).rawDataStorage();
    // A context without a storage gives an empty list, not an error.
    return storage ? cleaningSessions(*storage) : std::vector<CleaningSessionPtr>{};
}

}  // namespace quorin
