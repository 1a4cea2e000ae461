/*
 * Describes where a context comes from and builds it on request. The factory methods choose among
 * three kinds of specification: one hands back a context it was given, one creates contexts over a
 * given coordinator, and the bare one creates them with no coordinator. Both creating kinds end in
 * makeContext(), which picks the queue, creates the context and equips it with an undo manager
 * before returning it.
 */
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"

#include "platform/objectstore/DispatchContextQueues.h"

namespace quorin {

namespace {

// The requested concurrency type is ignored: the context keeps the queue it came with, and
// repeated builds return the same object. The specification shares ownership, so the context lives
// at least as long as it does.
class TZManagedObjectContextWithContextToUseSpecification final : public TZManagedObjectContextSpecification {
public:
    explicit TZManagedObjectContextWithContextToUseSpecification(std::shared_ptr<objectstore::ManagedObjectContext> context)
        : managedObjectContextToUse_(std::move(context)) {}
    std::shared_ptr<objectstore::ManagedObjectContext> buildManagedObjectContext(ManagedObjectContextConcurrencyType) const override {
        return managedObjectContextToUse_;
    }

private:
    std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContextToUse_;
};

class TZManagedObjectContextPersistentStoreCoordinatorBasedSpecification final : public TZManagedObjectContextSpecification {
public:
    explicit TZManagedObjectContextPersistentStoreCoordinatorBasedSpecification(
        std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator)
        : persistentStoreCoordinator_(std::move(coordinator)) {}
    // Each call creates another context, and all of them share this one coordinator.
    std::shared_ptr<objectstore::ManagedObjectContext> buildManagedObjectContext(ManagedObjectContextConcurrencyType type) const override {
        return makeContext(persistentStoreCoordinator_, type);
    }

private:
    std::shared_ptr<objectstore::PersistentStoreCoordinator> persistentStoreCoordinator_;
};

// Overrides nothing, so building falls through to the base class version.
class BareSpecification final : public TZManagedObjectContextSpecification {};

}  // namespace

std::shared_ptr<const TZManagedObjectContextSpecification> TZManagedObjectContextSpecification::make() {
    return std::make_shared<BareSpecification>();
}

std::shared_ptr<const TZManagedObjectContextSpecification> TZManagedObjectContextSpecification::specificationWithManagedObjectContextToUse(
    std::shared_ptr<objectstore::ManagedObjectContext> context) {
    return std::make_shared<TZManagedObjectContextWithContextToUseSpecification>(std::move(context));
}

std::shared_ptr<const TZManagedObjectContextSpecification> TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator) {
    return std::make_shared<TZManagedObjectContextPersistentStoreCoordinatorBasedSpecification>(std::move(coordinator));
}

// The default for specifications that do not override it: the context is created with a null
// coordinator.
std::shared_ptr<objectstore::ManagedObjectContext> TZManagedObjectContextSpecification::buildManagedObjectContext(
    ManagedObjectContextConcurrencyType type) const {
    return makeContext(nullptr, type);
}

std::shared_ptr<objectstore::ManagedObjectContext> TZManagedObjectContextSpecification::makeContext(
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator, ManagedObjectContextConcurrencyType type) {
    // Only mainQueue selects the main queue; any other type gets a private one.
    auto queue = type == ManagedObjectContextConcurrencyType::mainQueue ? objectstore::mainContextQueue()
                                                                        : objectstore::privateContextQueue("com.tervex.tools.managed-object-context");
    auto context = objectstore::ManagedObjectContext::create(std::move(coordinator), queue);
    // The undo manager is set up on the context's own queue. Capturing locals by reference is
    // sound because the call returns only after the block has finished.
    context->performAndWait([&] {
        auto undoManager = std::make_shared<undo::UndoManager>();
        // A main-queue context's event groups close at the end of each main-loop turn; a private
        // one's after each block.
        undoManager->setEndOfTurnScheduler([weakQueue = std::weak_ptr<objectstore::ContextQueue>(queue)](std::function<void()> work) {
            // The context owns the undo manager, which owns this callback, so a strong queue
            // reference here would tie the queue's life to the manager's. Once the queue is gone,
            // the end-of-turn work is dropped.
            if (auto q = weakQueue.lock()) q->atEndOfTurn(std::move(work));
        });
        // Installed last, so the context never holds a manager that lacks its end-of-turn
        // scheduler.
        context->setUndoManager(std::move(undoManager));
    });
    return context;
}

}  // namespace quorin
