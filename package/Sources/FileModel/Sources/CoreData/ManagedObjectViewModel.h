#pragma once
// What an entity's view model is told by the entity: that the entity is about to turn into a
// fault, so the view model lets go of what it read from it.

namespace quorin {

namespace objectstore {
class ManagedObject;
}

class ManagedObjectViewModel {
public:
    virtual ~ManagedObjectViewModel() = default;
    virtual void willTurnIntoFault(objectstore::ManagedObject& entity) = 0;
};

}  // namespace quorin
