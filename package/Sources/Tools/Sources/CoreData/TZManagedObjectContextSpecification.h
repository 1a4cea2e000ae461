#pragma once
// How a request obtains the context it works in: hand out a given context, or make a new one on a
// coordinator. Every context a specification makes has an undo manager. Specifications are
// immutable and shared; "copying" one gives the same object.
//
// Parent-based (child) contexts are not offered: nothing in the system makes them.

#include <memory>

#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

enum class ManagedObjectContextConcurrencyType { mainQueue, privateQueue };

class TZManagedObjectContextSpecification : public std::enable_shared_from_this<TZManagedObjectContextSpecification> {
public:
    // A specification that makes a bare new context each time (no coordinator).
    static std::shared_ptr<const TZManagedObjectContextSpecification> make();
    // Hands out this very context whatever the concurrency type; it is changed in no way.
    static std::shared_ptr<const TZManagedObjectContextSpecification> specificationWithManagedObjectContextToUse(
        std::shared_ptr<objectstore::ManagedObjectContext> context);
    // Makes a new context on the coordinator at each call.
    static std::shared_ptr<const TZManagedObjectContextSpecification> specificationWithPersistentStoreCoordinator(
        std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator);

    virtual ~TZManagedObjectContextSpecification() = default;

    virtual std::shared_ptr<objectstore::ManagedObjectContext> buildManagedObjectContext(
        ManagedObjectContextConcurrencyType concurrencyType) const;
    std::shared_ptr<const TZManagedObjectContextSpecification> copy() const { return shared_from_this(); }

protected:
    TZManagedObjectContextSpecification() = default;
    // A new context on the queue of the type, with an undo manager grouping by that queue's turns.
    static std::shared_ptr<objectstore::ManagedObjectContext> makeContext(
        std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, ManagedObjectContextConcurrencyType type);
};

}  // namespace quorin
