#pragma once
// A copy the duplicates monitor found, with when it was found and how far the user was told.
// Stored under the entity "RecentDuplicate" of the file model.

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNRecentDuplicate : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNRecentDuplicate";
};

}  // namespace quorin
