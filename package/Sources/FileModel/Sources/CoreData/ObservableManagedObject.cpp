#include "FileModel/Sources/CoreData/ObservableManagedObject.h"

#include <optional>

#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

// A string made once: every object fetched looks the relay up, and a key made from the literal each
// time cost an allocation per row of a large fetch.
const std::string kChangeRelayKey = "FileModel.ObservableManagedObject.changeRelay";

}  // namespace

bool ObservableManagedObject::takesChanges() const {
    // Reading a value is what loads a fault from outside the object store.
    if (isFault() && managedObjectContext() && !entity().attributes().empty()) (void)valueReference(entity().attributes().front().name);
    return canBeUsed() && !isDeleted();
}

void ObservableManagedObject::setObservedValue(std::string_view key, objectstore::Value newValue) {
    if (!takesChanges()) return;
    // What an undo writes back, kept only where an undo manager takes it: a scan's writer has none
    // and writes millions of values, and a command that registers its own undo turns it off.
    std::optional<objectstore::Value> undoValue;
    const auto* undoManager = contextUndoManager();
    if (undoManager && undoManager->isUndoRegistrationEnabled() && valueReference(key) != newValue) undoValue = valueReference(key);
    changeOwnValue(key, relatedNotices(key), [&] {
        withoutContextUndo([&] { ManagedObject::setValue(key, std::move(newValue)); });
        observedValueDidChange(key);
        if (undoValue) {
            registerUndoAction<ObservableManagedObject>([key = std::string(key), old = std::move(*undoValue)](ObservableManagedObject& self) {
                self.setObservedValue(key, old);
            });
        }
    });
}

ObservableManagedObject::KeysOfObjects ObservableManagedObject::relatedNotices(std::string_view /*key*/) const {
    return {};
}

void ObservableManagedObject::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    attachChangeRelay();
}

void ObservableManagedObject::awakeFromFetch() {
    ManagedObject::awakeFromFetch();
    attachChangeRelay();
}

void ObservableManagedObject::attachChangeRelay() {
    auto* context = managedObjectContext();
    if (!context) return;
    // Every object a fetch wakes asks, and finding the key among the context's long string keys
    // cost more than the rest of waking it: the context found relaying last answers at once. Held
    // weakly, as a context made later may take the address of one gone.
    thread_local std::weak_ptr<objectstore::ManagedObjectContext> relayingLast;
    if (relayingLast.lock().get() == context) return;
    relayingLast = context->weak_from_this();
    if (context->userInfo().count(kChangeRelayKey)) return;
    auto relay = context->onObjectsDidChange([](const objectstore::ObjectsDidChange& notice) {
        for (const auto* objects : {&notice.updated, &notice.refreshed}) {
            for (const auto& object : *objects) {
                if (auto* observable = dynamic_cast<ObservableManagedObject*>(object.get())) observable->postChangesMadeElsewhere();
            }
        }
    });
    context->userInfo()[kChangeRelayKey] = std::move(relay);
}

undo::UndoManager* ObservableManagedObject::contextUndoManager() const {
    auto* context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

void ObservableManagedObject::registerUndoOnSelf(undo::UndoManager& undoManager, std::function<void(ObservableManagedObject&)> action) {
    std::weak_ptr<ManagedObject> weakSelf = shared_from_this();
    undoManager.registerUndo(std::weak_ptr<const void>(weakSelf), [weakSelf, action = std::move(action)] {
        auto self = std::dynamic_pointer_cast<ObservableManagedObject>(weakSelf.lock());
        if (self && self->takesChanges()) action(*self);
    });
}

}  // namespace quorin
