#pragma once
// What a context tells its listeners.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/objectstore/ObjectID.h"

namespace quorin::objectstore {

class ManagedObject;
class ManagedObjectContext;

// Posted by processPendingChanges on the context's queue.
struct ObjectsDidChange {
    ManagedObjectContext* context = nullptr;
    std::vector<std::shared_ptr<ManagedObject>> inserted;
    std::vector<std::shared_ptr<ManagedObject>> updated;
    std::vector<std::shared_ptr<ManagedObject>> deleted;
    std::vector<std::shared_ptr<ManagedObject>> refreshed;
    bool invalidatedAll = false;  // the context was reset
};

// Posted after a save; carries identities only, so it may cross to other queues.
struct DidSaveNotice {
    std::vector<ObjectID> inserted;
    std::vector<ObjectID> updated;
    std::vector<ObjectID> deleted;
    std::map<ObjectID, std::set<std::string>> changedKeys;  // of the updated objects
};

}  // namespace quorin::objectstore
