#pragma once
// One group of equal or similar items, with its selection configurations.
// Stored under the entity "Equivalence" of the file model.

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNEquivalence : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNEquivalence";
};

}  // namespace quorin
