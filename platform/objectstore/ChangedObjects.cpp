/*
 * Keeps a set of objects and a tally per entity in step, changing the tally only when membership
 * really changes.
 */
#include "platform/objectstore/ChangedObjects.h"

#include "platform/objectstore/ManagedObject.h"

namespace quorin::objectstore {

bool ChangedObjects::insert(ManagedObject* object) {
    if (!members_.insert(object).second) return false;
    ++countByEntity_[&object->entity()];
    return true;
}

bool ChangedObjects::erase(ManagedObject* object) {
    if (members_.erase(object) == 0) return false;
    auto count = countByEntity_.find(&object->entity());
    // An entry left at zero would make hasMemberOf answer true.
    if (--count->second == 0) countByEntity_.erase(count);
    return true;
}

void ChangedObjects::clear() {
    members_.clear();
    countByEntity_.clear();
}

}  // namespace quorin::objectstore
