#include "FileModel/Sources/CoreData/ObservableManagedObject.h"

#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

// A string made once: every object fetched looks the relay up, and a key made from the literal each
// time cost an allocation per row of a large fetch.
const std::string kChangeRelayKey = "FileModel.ObservableManagedObject.changeRelay";

}  // namespace

void ObservableManagedObject::changeValues(const KeysOfObjects& keys, const std::function<void()>& change) {
    for (const auto& entry : keys) entry.object->willChangeValueForKey(entry.key);
    change();
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) it->object->didChangeValueForKey(it->key);
}

void ObservableManagedObject::setObservedValue(std::string_view key, objectstore::Value newValue) {
    if (!canBeUsed() || isDeleted()) return;
    objectstore::Value old = ManagedObject::value(key);
    const bool changed = old != newValue;
    KeysOfObjects notices{{selfObject(), std::string(key)}};
    auto related = relatedNotices(key);
    notices.insert(notices.end(), related.begin(), related.end());
    changeValues(notices, [&] {
        withoutContextUndo([&] { ManagedObject::setValue(key, std::move(newValue)); });
        observedValueDidChange(key);
        if (changed) {
            registerUndoAction<ObservableManagedObject>([key = std::string(key), old = std::move(old)](ObservableManagedObject& self) {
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
    if (!context || context->userInfo().count(kChangeRelayKey)) return;
    auto relay = context->onObjectsDidChange([](const objectstore::ObjectsDidChange& notice) {
        for (const auto* objects : {&notice.updated, &notice.refreshed}) {
            for (const auto& object : *objects) {
                if (auto* observable = dynamic_cast<ObservableManagedObject*>(object.get())) observable->postChangesMadeElsewhere();
            }
        }
    });
    context->userInfo()[kChangeRelayKey] = std::move(relay);
}

void ObservableManagedObject::withoutContextUndo(const std::function<void()>& change) {
    auto* context = managedObjectContext();
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (undoManager) undoManager->disableUndoRegistration();
    change();
    if (undoManager) undoManager->enableUndoRegistration();
}

void ObservableManagedObject::registerUndoOnSelf(std::function<void(ObservableManagedObject&)> action) {
    auto* context = managedObjectContext();
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (!undoManager || !undoManager->isUndoRegistrationEnabled()) return;
    std::weak_ptr<ManagedObject> weakSelf = shared_from_this();
    undoManager->registerUndo(std::weak_ptr<const void>(weakSelf), [weakSelf, action = std::move(action)] {
        auto self = std::dynamic_pointer_cast<ObservableManagedObject>(weakSelf.lock());
        if (self && self->canBeUsed()) action(*self);
    });
}

std::shared_ptr<kv::Object> ObservableManagedObject::selfObject() {
    return std::dynamic_pointer_cast<kv::Object>(shared_from_this());
}

}  // namespace quorin
