#pragma once
// The sessions of a results store: each session a clean works in is stored once as a raw-data
// record of kind "CleaningSession" (RawDataKind.h), numbered in the order the sessions were stored;
// the clean-results screen reads the rules of the latest one.
//
// Used on the storage's context queue.

#include <vector>

#include "CleaningService/Sources/Model/CleaningSession.h"
#include "platform/error/Result.h"

namespace quorin {

class RawDataStorage;
namespace objectstore {
class ManagedObjectContext;
}

// Inserts a record whose index is the number of sessions stored before it, whose data is the
// session's archive (the session in full) and whose decoded model is the session itself; appends it
// to the storage's list and saves the context. An error when the storage has no context, the
// session does not archive or the save fails (the record then stays a pending change).
Result<void> addCleaningSession(RawDataStorage& storage, const CleaningSessionPtr& session);
// The stored sessions in order; records that do not decode are left out.
std::vector<CleaningSessionPtr> cleaningSessions(RawDataStorage& storage);
// The sessions of the context's own storage.
std::vector<CleaningSessionPtr> cleaningSessions(objectstore::ManagedObjectContext& context);

}  // namespace quorin
