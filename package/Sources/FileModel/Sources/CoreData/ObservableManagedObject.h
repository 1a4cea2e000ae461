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
    static void changeValues(const KeysOfObjects& keys, const std::function<void()>& change);

protected:
    // An observed write of an attribute; nothing for an object that is deleted or cannot be used.
    void setObservedValue(std::string_view key, objectstore::Value value);
    // The keys of other objects that depend on `key` of this one (the base has none).
    virtual KeysOfObjects relatedNotices(std::string_view key) const;
    // Called inside an observed write, after the value was stored.
    virtual void observedValueDidChange(std::string_view /*key*/) {}
    // Called when the context posted a change of this object (the base does nothing).
    virtual void postChangesMadeElsewhere() {}

    void awakeFromInsert() override;
    void awakeFromFetch() override;

    // Runs `change` with the context's own undo registration off.
    void withoutContextUndo(const std::function<void()>& change);
    // Registers `action` (run with this object) as the undo of the change being made, when the
    // context has an undo manager that takes registrations; skipped once the object is gone.
    template <typename Self>
    void registerUndoAction(std::function<void(Self&)> action) {
        registerUndoOnSelf([action = std::move(action)](ObservableManagedObject& self) {
            action(static_cast<Self&>(self));
        });
    }

    // This object as a key-value object that stays alive during a change.
    std::shared_ptr<kv::Object> selfObject();

private:
    // Makes sure the context relays its objects-did-change to postChangesMadeElsewhere.
    void attachChangeRelay();
    void registerUndoOnSelf(std::function<void(ObservableManagedObject&)> action);
};

}  // namespace quorin
