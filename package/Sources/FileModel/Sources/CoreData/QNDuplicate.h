#pragma once
// One found copy of a group: its node, cleaning note and selection state.
// Stored under the entity "Duplicate" of the file model.

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNDuplicate : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNDuplicate";
};

}  // namespace quorin
