/*
 * Runs blocks against a context and decides how their changes reach its undo manager.
 * performBlockSync is the chooser: a named action gets an undo group, any other option goes to
 * performBlockWithoutUndoAndWait. A context with no undo manager takes a shorter path in which the
 * block runs and pending changes are processed.
 */
#include "Tools/Sources/CoreData/CoreData.h"

#include <QtCore/QDebug>

namespace quorin {

void logFetchFailure(const std::string& entityName, const Error& error) {
    qWarning().noquote() << QString::fromStdString("Fetch of " + entityName + " failed: " + describe(error));
}

void performBlock(objectstore::ManagedObjectContext& context, Execution execution, std::function<void()> block) {
    switch (execution) {
        case Execution::sync: context.performAndWait(block); break;
        case Execution::async: context.perform(std::move(block)); break;
        case Execution::immediate: block(); break;
    }
}

Result<void> performBlockWithoutUndoAndWait(objectstore::ManagedObjectContext& context, const std::function<Result<void>()>& block) {
    undo::UndoManager* undoManager = context.undoManager();
    if (!undoManager) {
        auto result = block();
        context.processPendingChanges();
        return result;
    }
    struct Restore {
        objectstore::ManagedObjectContext& context;
        undo::UndoManager& undoManager;
        ~Restore() {
            undoManager.enableUndoRegistration();
            context.processPendingChanges();
        }
    };
    undoManager->disableUndoRegistration();
    // Built only after registration is off, so its destructor pairs one enable with one disable.
    // It runs once the block's result is in hand, and also if the block throws.
    Restore restore{context, *undoManager};
    return block();
}

void performBlockWithoutUndo(objectstore::ManagedObjectContext& context, std::function<void()> block) {
    // The queued block owns the context, which therefore outlives the wait. The context must
    // already be held by a shared_ptr, or shared_from_this() throws.
    auto self = context.shared_from_this();
    context.perform([self, block = std::move(block)] {
        undo::UndoManager* undoManager = self->undoManager();
        if (!undoManager) {
            block();
            self->processPendingChanges();
            return;
        }
        undo::ScopedUndoRegistrationDisabled disabled(*undoManager);
        block();
        self->processPendingChanges();
    });
}

Result<void> performBlockSync(objectstore::ManagedObjectContext& context, const undo::BlockPerformingOptions& options,
                              const std::function<Result<void>()>& block) {
    undo::UndoManager* undoManager = context.undoManager();
    // With no undo manager the options are ignored, so an action's name goes unused.
    if (!undoManager) {
        auto result = block();
        context.processPendingChanges();
        return result;
    }
    if (const auto* action = std::get_if<undo::UndoAction>(&options)) {
        undo::ScopedUndoGroup group(*undoManager, action->name);
        return block();
    }
    return performBlockWithoutUndoAndWait(context, block);
}

}  // namespace quorin
