#pragma once
// An entity that is also a key-value object: its properties are readable, writable and observable
// by key (kv::Object), and its observed writes behave like key-value compliant setters.
//
// An observed write sends will/did-change notices for the key (and, through the class's table, for
// the keys that depend on it) and for the keys of other objects that depend on it through a
// relationship (relatedNotices). It registers on the context's undo manager one action that makes
// the same observed write with the old value, in place of the context's own registration, so undo
// and redo send the same notices and are undone again by redo.
//
// Values changed past these setters (merged from another context, written with plain setValue, put
// back by the context's own undo) are noticed when the context posts its objects-did-change at the
// end of the turn: a class that can tell what changed (postChangesMadeElsewhere) sends the notices
// then, with the values from before and after.
//
// Used only on the queue of the object's context, like every managed object.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/undo/UndoManager.h"

namespace quorin {

class ObservableManagedObject : public objectstore::ManagedObject, public kv::Object {
public:
    // A key of an object whose value depends on a change made here.
    struct KeyOfObject {
        std::shared_ptr<kv::Object> object;
        std::string key;
    };
    using KeysOfObjects = std::vector<KeyOfObject>;

    using objectstore::ManagedObject::value;

    // Sends will-change for every entry in order, runs `change`, then did-change in reverse order.
    // A template, not a std::function: a scan's writer makes millions of changes, and wrapping each
    // one cost an allocation.
    template <typename Change>
    static void changeValues(const KeysOfObjects& keys, Change&& change) {
        for (const auto& entry : keys) entry.object->willChangeValueForKey(entry.key);
        std::forward<Change>(change)();
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) it->object->didChangeValueForKey(it->key);
    }

    // Whether a change may be made to the object now; a fault is loaded first. An object reached
    // through a relationship, or refreshed, is a fault until something reads it, and a change made
    // to it before any read (an undo's included) was dropped without a word.
    bool takesChanges() const;

protected:
    // An observed write of an attribute; nothing for an object that is deleted or cannot be used.
    void setObservedValue(std::string_view key, objectstore::Value value);
    // changeValues with `key` of this object first (its did-change comes last), then `related`.
    // This object is told directly: an object nobody observes answers its own notices at once,
    // without the cast and the list entry its notices as a key of an object took.
    template <typename Change>
    void changeOwnValue(std::string_view key, const KeysOfObjects& related, Change&& change) {
        const auto keepAlive = shared_from_this();
        willChangeValueForKey(key);
        changeValues(related, std::forward<Change>(change));
        didChangeValueForKey(key);
    }
    // The keys of other objects that depend on `key` of this one (the base has none).
    virtual KeysOfObjects relatedNotices(std::string_view key) const;
    // Called inside an observed write, after the value was stored.
    virtual void observedValueDidChange(std::string_view /*key*/) {}
    // Called when the context posted a change of this object (the base does nothing).
    virtual void postChangesMadeElsewhere() {}

    void awakeFromInsert() override;
    void awakeFromFetch() override;

    // Runs `change` with the context's own undo registration off.
    template <typename Change>
    void withoutContextUndo(Change&& change) {
        auto* undoManager = contextUndoManager();
        if (undoManager) undoManager->disableUndoRegistration();
        std::forward<Change>(change)();
        if (undoManager) undoManager->enableUndoRegistration();
    }
    // Registers `action` (called with this object as a Self&) as the undo of the change being
    // made, when the context has an undo manager that takes registrations; skipped once the object
    // is gone. Without one the action is never wrapped, so it costs nothing.
    template <typename Self, typename Action>
    void registerUndoAction(Action&& action) {
        auto* undoManager = contextUndoManager();
        if (!undoManager || !undoManager->isUndoRegistrationEnabled()) return;
        registerUndoOnSelf(*undoManager, [action = std::forward<Action>(action)](ObservableManagedObject& self) {
            action(static_cast<Self&>(self));
        });
    }

private:
    // The undo manager of the object's context; none without a context or a manager.
    undo::UndoManager* contextUndoManager() const;
    // Makes sure the context relays its objects-did-change to postChangesMadeElsewhere.
    void attachChangeRelay();
    void registerUndoOnSelf(undo::UndoManager& undoManager, std::function<void(ObservableManagedObject&)> action);
};

}  // namespace quorin
