#pragma once
// One change of a group's selection, kept for the activity log.
// Stored under the entity "ActivityLogItem" of the file model.

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNActivityLogItem : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNActivityLogItem";
};

}  // namespace quorin
