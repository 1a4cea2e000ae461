#pragma once
// The duplicates monitor's one state record: watched locations and what it found.
// Stored under the entity "DuplicateMonitorState" of the file model.

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNDuplicateMonitorState : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNDuplicateMonitorState";
};

}  // namespace quorin
