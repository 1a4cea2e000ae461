/*
 * Drives a storage object from its list of property metainfos: filling, copying, archiving, JSON
 * export, migration and change notices all walk that list. Values read from an archive or JSON
 * pass through the metainfo's modelValue() and then assignRead(), which falls back on the default.
 * After subscribeForChanges(), a changed property is posted as a notification with its key and
 * value. A holder listens to its substorages and posts their changes under its own key, so a
 * change deep inside travels outwards through each subscribed holder.
 */
#include "Tools/Sources/BaseStorage.h"

#include "Tools/Sources/JSON.h"
#include "Tools/Sources/JSONError.h"
#include "Tools/Sources/StorageArchiveSnapshot.h"

namespace quorin {

// Gives null when the value's object is not a storage, so callers use it as a test as well as a
// cast.
std::shared_ptr<BaseStorage> storageIn(const kv::AnyValue& value) {
    return std::dynamic_pointer_cast<BaseStorage>(value.object());
}

// The derived part is already gone at this point. The call still works because it touches only the
// hub and the token map, never the virtual property list.
BaseStorage::~BaseStorage() { unsubscribeForChanges(); }

const std::vector<PropertyMetainfo>& BaseStorage::propertyMetainfos() const {
    // The list is returned by reference, so the empty one has to be static to outlive the call.
    static const std::vector<PropertyMetainfo> none;
    return none;
}

// Built anew on each call. The pointers lead into the list propertyMetainfos() returns and stay
// valid only as long as that list does; if a name occurs twice, the later entry wins.
std::map<std::string, const PropertyMetainfo*, std::less<>> BaseStorage::propertyNameToMetaInfosMapping() const {
    std::map<std::string, const PropertyMetainfo*, std::less<>> mapping;
    for (const auto& metainfo : propertyMetainfos()) mapping[metainfo.name()] = &metainfo;
    return mapping;
}

const PropertyMetainfo* BaseStorage::propertyMetaInfo(std::string_view name) const {
    auto mapping = propertyNameToMetaInfosMapping();
    auto it = mapping.find(name);
    // The pointer may leave this method although the map is local, since it points to the metainfo
    // in the property list and not into the map.
    return it == mapping.end() ? nullptr : it->second;
}

std::shared_ptr<BaseStorage> BaseStorage::deepCopy() const {
    auto clone = copy();
    for (const auto& metainfo : clone->propertyMetainfos()) {
        if (!metainfo.isSubstorage()) continue;
        // Each substorage in the clone is replaced by a deep copy of itself, level by level, so
        // that later changes to the clone's substorages do not reach the original's.
        if (auto substorage = storageIn(clone->valueForKey(metainfo.name()))) {
            clone->set(metainfo.name(), kv::AnyValue(substorage->deepCopy()));
        }
    }
    return clone;
}

kv::AnyValue BaseStorage::defaultFor(const PropertyMetainfo& metainfo) const {
    const auto& value = metainfo.defaultValue();
    // The metainfo keeps one default object for all storages that use it. Handing out that object
    // itself would make them share one substorage, and a change in one would show in the others.
    if (auto shared = storageIn(value)) return kv::AnyValue(shared->deepCopy());
    return value;
}

void BaseStorage::set(const std::string& key, const kv::AnyValue& value) {
    auto result = setValueForKeyPath(key, value);
    // A refusal is logged and not returned, so the loops that call this go on with the next
    // property.
    if (!result.ok()) log("Did fail to set value " + value.description() + " for key " + key + " for " + description() + ": " + describe(result.error()));
}

// The default steps in for three reasons: the value is of a class the metainfo does not accept,
// there is no value, or the setter refuses it. The last retry goes through set(), which only logs,
// so a refused default ends there.
void BaseStorage::assignRead(const PropertyMetainfo& metainfo, kv::AnyValue value) {
    if (!value.isNone() && !metainfo.accepts(value)) {
        log("Value " + value.description() + " read for key " + metainfo.name() + " of " + description() +
            " has none of its classes; the default is kept");
        value = {};
    }
    if (value.isNone()) value = defaultFor(metainfo);
    auto result = setValueForKeyPath(metainfo.name(), value);
    if (result.ok()) return;
    log("Value " + value.description() + " read for key " + metainfo.name() + " of " + description() +
        " was refused (" + describe(result.error()) + "); the default is kept");
    set(metainfo.name(), defaultFor(metainfo));
}

// --- creation roads

void BaseStorage::fillFromPrototype(const BaseStorage& prototype) {
    // The walk follows the prototype's property list, not this storage's own.
    for (const auto& metainfo : prototype.propertyMetainfos()) {
        set(metainfo.name(), prototype.valueForKeyPath(metainfo.name()));
    }
}

void BaseStorage::fillFromDecoder(const archive::Decoder& decoder) {
    for (const auto& metainfo : propertyMetainfos()) {
        const auto names = metainfo.archiveClassNames();
        // The decoder is told which classes this key may hold, as listed by its metainfo.
        auto item = decoder.decodeItem(metainfo.name(), archive::AllowedClasses(names.begin(), names.end()));
        kv::AnyValue stored;
        // A key that fails to decode leaves `stored` empty, so this property gets its default and
        // the remaining ones are still read.
        if (!item.ok()) {
            log("Did fail to decode key " + metainfo.name() + " of " + description() + ": " + describe(item.error()));
        } else if (item->has_value()) {
            stored = storageValueFromItem(**item);
        }
        // The flag is true for the archive and false for JSON; exportJSON() passes false too, so
        // both directions of JSON use the same form.
        assignRead(metainfo, metainfo.modelValue(stored, true));
    }
}

Result<void> BaseStorage::fillFromJSON(const Value& json) {
    // The only failure reported to the caller, and it comes before any property is touched. A bad
    // member inside the object just gets its default.
    if (!json.isObject()) return JSONError::mustBeJSONObject(json);
    for (const auto& metainfo : propertyMetainfos()) {
        const Value member = json[metainfo.name()];
        kv::AnyValue stored = storageValueFromJSON(member);
        if (metainfo.isSubstorage() && !metainfo.valueTransformerForPlistTransformation() && member.isObject()) {
            // A substorage without a transformer exports as its JSON object; read it back the same way.
            stored = metainfo.substorageFromJSON(member);
        }
        assignRead(metainfo, metainfo.modelValue(stored, false));
    }
    return {};
}

void BaseStorage::fillWithDefaults() {
    for (const auto& metainfo : propertyMetainfos()) set(metainfo.name(), defaultFor(metainfo));
}

// --- archive and JSON

Result<void> BaseStorage::encode(archive::Encoder& encoder) const {
    auto values = archivedStorageValues(*this);
    // Values are converted before the first one is handed over, so an error leaves the encoder
    // untouched.
    if (!values.ok()) return values.error();
    for (const auto& [key, item] : *values) encoder.encodeItem(key, item);
    return {};
}

Result<Value> BaseStorage::exportJSON() const {
    JSONObject object;
    for (const auto& metainfo : propertyMetainfos()) {
        auto value = metainfo.serializableValue(valueForKeyPath(metainfo.name()), false);
        // A property without a value is left out of the object, not written as null.
        if (value.isNone()) continue;
        auto json = jsonFromStorageValue(value);
        if (!json.ok()) return json.error();
        object.set(metainfo.name(), std::move(*json));
    }
    return static_cast<Value&&>(std::move(object));
}

// --- defaults and migration

void BaseStorage::restoreAllDefaultValues() {
    for (const auto& metainfo : propertyMetainfos()) set(metainfo.name(), defaultFor(metainfo));
}

// A key that has no metainfo is set to no value.
void BaseStorage::restoreDefaultValueForKey(std::string_view key) {
    const auto* metainfo = propertyMetaInfo(key);
    set(std::string(key), metainfo ? defaultFor(*metainfo) : kv::AnyValue());
}

void BaseStorage::migrate(const BaseStorage& fromStorage) {
    for (const auto& metainfo : propertyMetainfos()) {
        // The source is asked for each enabled property, so whatever it answers replaces the value
        // here. The dictionary overload differs: a key the dictionary lacks leaves the current
        // value alone.
        if (metainfo.isMigrationEnabled()) set(metainfo.name(), fromStorage.valueForKeyPath(metainfo.name()));
    }
}

void BaseStorage::migrate(const std::map<std::string, kv::AnyValue>& fromDictionary) {
    for (const auto& metainfo : propertyMetainfos()) {
        if (!metainfo.isMigrationEnabled()) continue;
        if (auto it = fromDictionary.find(metainfo.name()); it != fromDictionary.end()) set(metainfo.name(), it->second);
    }
}

void BaseStorage::takeValuesOf(const BaseStorage& source) { fillFromPrototype(source); }

Result<void> BaseStorage::setNilValueForKey(std::string_view key) {
    const auto* metainfo = propertyMetaInfo(key);
    // Setting nil restores a property that has a default, instead of clearing it. Properties
    // without one, and unknown keys, are left to the base class.
    if (metainfo && !metainfo->defaultValue().isNone()) return setValueForKey(key, defaultFor(*metainfo));
    return ObjectAcceptingMissingKeyPaths::setNilValueForKey(key);
}

// --- change machinery

void BaseStorage::subscribeForChanges() {
    std::vector<std::string> names;
    for (const auto& metainfo : propertyMetainfos()) names.push_back(metainfo.name());
    // The hub has no queues and is destroyed with this storage, so the block never outlives it.
    receptionist_.performRequest(TZReceptionistSubscriptionRequest::requestWithObjectsInfo({this}, names)
                                      .buildStartRequest(0, [this](const TZReceptionistChangeInfo& change) {
                                          // Setting a property to the value it already has must
                                          // not send a notice.
                                          if (!change.isChanged()) return;
                                          didChangeProperty(change.keyPath, change.newValue, change.oldValue);
                                      }));
    // The hub reports only property changes, so substorages already in place need their own
    // subscription here; those set later get it in didChangeProperty().
    for (const auto& metainfo : propertyMetainfos()) {
        if (!metainfo.isSubstorage()) continue;
        auto value = valueForKey(metainfo.name());
        if (storageIn(value)) subscribeForChangesOfSubstorage(value, metainfo.name());
    }
}

void BaseStorage::unsubscribeForChanges() {
    receptionist_.stopAllObservations();
    registeredNotificationTokesByKeys_.clear();  // each token ends its registration
}

// Listens only to notices sent by this one substorage. Storing the token under a key in use
// replaces the older token and so ends its registration. The handler looks up the value when the
// notice arrives.
void BaseStorage::subscribeForChangesOfSubstorage(const kv::AnyValue& substorage, const std::string& key) {
    auto storage = storageIn(substorage);
    if (!storage) return;
    // The token is owned by this storage, so the handler never runs after it is gone.
    registeredNotificationTokesByKeys_[key] = kv::NotificationCenter::defaultCenter().addObserver(
        Constants::propertyValuesChangedNotification, storage.get(),
        [this, key](const kv::Notification&) { didChangeSubstorageContent(key, valueForKey(key)); });
}

void BaseStorage::unsubscribeForChangesOfSubstorage(const std::string& key) {
    if (auto it = registeredNotificationTokesByKeys_.find(key); it != registeredNotificationTokesByKeys_.end()) {
        registeredNotificationTokesByKeys_.erase(it);
    }
}

void BaseStorage::didChangeProperty(const std::string& key, const kv::AnyValue& newValue, const kv::AnyValue& oldValue) {
    const auto* metainfo = propertyMetaInfo(key);
    if (metainfo && metainfo->isSubstorage()) {
        // The old substorage has to be dropped before the new one is added. Both use the same key
        // in the token map, so the reverse order would erase the new token.
        if (!oldValue.isNone()) unsubscribeForChangesOfSubstorage(key);
        if (!newValue.isNone()) subscribeForChangesOfSubstorage(newValue, key);
    }
    postChange(key, newValue);
}

// Observers get the holder's key and the whole substorage, not the inner property that changed.
void BaseStorage::didChangeSubstorageContent(const std::string& key, const kv::AnyValue& substorage) {
    postChange(key, substorage);
}

void BaseStorage::postChange(const std::string& key, const kv::AnyValue& value) {
    // The sender must be this storage, since a holder's subscription is matched by the
    // substorage's address.
    kv::NotificationCenter::defaultCenter().post(Constants::propertyValuesChangedNotification, this,
                                                 {{Constants::propertyValuesChangedKeyKey, key},
                                                  {Constants::propertyValuesChangedValueKey, value}});
}

std::string BaseStorage::description() const {
    // The identity number tells apart storages of the same class in the log.
    return "<" + archiveClassName() + " #" + std::to_string(identity()) + ">";
}

std::string BaseStorage::debugDescription() const {
    std::string text = description() + " {\n";
    for (const auto& metainfo : propertyMetainfos()) {
        text += "\t" + metainfo.name() + " = " + valueForKeyPath(metainfo.name()).description() + "\n";
    }
    return text + "}";
}

}  // namespace quorin
