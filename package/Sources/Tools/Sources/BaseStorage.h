#pragma once
// BaseStorage: the base of every persisted settings object. A subclass keeps its settings as kv
// properties and lists each once as a PropertyMetainfo; from that list the base builds storages of
// defaults, copies, keyed archives (one value per listed property under its name), JSON objects
// (one member per property whose value is not none, in list order), restores defaults, migrates,
// and posts "storage.property-values-changed" for every real change, changes inside nested storages
// (substorages) bubbling up to every ancestor.
//
// Rules every storage keeps:
// - A value read from an archive or from JSON that is absent, none, not of one of the property's
//   classes, or refused by the property, gives that property its default; the other properties are
//   read as usual. A default that is itself a storage is cloned (deeply) when assigned, so editing
//   a storage never edits the shared defaults.
// - Setting a property to a value equal to its current one posts nothing.
// - Change handling is synchronous on the thread that changed the property; a storage is used from
//   one thread at a time.
//
// Subclasses derive through StorageClass<Derived> (StorageClass.h) and are made with its factories.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tools/Sources/ObjectAcceptingMissingKeyPaths.h"
#include "Tools/Sources/PropertyMetainfo.h"
#include "Tools/Sources/StorageValues.h"
#include "base/Sources/TZReceptionist.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"
#include "platform/kv/NotificationCenter.h"

namespace quorin {

class BaseStorage : public ObjectAcceptingMissingKeyPaths, public archive::Codable {
public:
    struct Constants {
        static constexpr const char* propertyValuesChangedNotification = "storage.property-values-changed";
        static constexpr const char* propertyValuesChangedKeyKey = "key";
        static constexpr const char* propertyValuesChangedValueKey = "value";  // none when the new value is none
    };

    ~BaseStorage() override;

    // --- the class's list
    virtual const std::vector<PropertyMetainfo>& propertyMetainfos() const;  // empty for the base
    // Built afresh on every call; a name listed twice maps to its last entry.
    std::map<std::string, const PropertyMetainfo*, std::less<>> propertyNameToMetaInfosMapping() const;
    const PropertyMetainfo* propertyMetaInfo(std::string_view name) const;

    // True when the values came from an archive or JSON.
    bool isRestored() const { return isRestored_; }
    TZReceptionist& receptionist() { return receptionist_; }

    // A new storage of the same class with the same values (objects, substorages included, shared).
    virtual std::shared_ptr<BaseStorage> copy() const = 0;
    // A copy whose substorages are deep copies in turn.
    std::shared_ptr<BaseStorage> deepCopy() const;

    // --- archive and JSON
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails only when a value (after its transformer) is one JSON cannot hold.
    Result<Value> exportJSON() const;

    // --- defaults and migration
    void restoreAllDefaultValues();
    void restoreDefaultValueForKey(std::string_view key);
    void migrate(const BaseStorage& fromStorage);
    void migrate(const std::map<std::string, kv::AnyValue>& fromDictionary);
    // Takes every listed property's value from `source`, a storage of the same class, keeping this
    // object (whoever holds it sees the values); a changed property posts its notice as any set
    // does. Substorages are taken by reference.
    void takeValuesOf(const BaseStorage& source);

    // --- change handling (overridable)
    virtual void didChangeProperty(const std::string& key, const kv::AnyValue& newValue, const kv::AnyValue& oldValue);
    virtual void didChangeSubstorageContent(const std::string& key, const kv::AnyValue& substorage);

    std::string description() const override;
    // The description, " {", a line per listed property ("\t<name> = <value>") and "}".
    std::string debugDescription() const;

    // None given to a listed property that cannot be empty sets its default.
    Result<void> setNilValueForKey(std::string_view key) override;

protected:
    BaseStorage() = default;

    // The steps of the creation roads; StorageClass runs them in order, observation last.
    void fillFromPrototype(const BaseStorage& prototype);
    void fillFromDecoder(const archive::Decoder& decoder);
    Result<void> fillFromJSON(const Value& json);
    void fillWithDefaults();
    void setRestored(bool restored) { isRestored_ = restored; }
    void subscribeForChanges();
    void unsubscribeForChanges();

private:
    kv::AnyValue defaultFor(const PropertyMetainfo& metainfo) const;
    // Sets a value read from outside; see the rules above.
    void assignRead(const PropertyMetainfo& metainfo, kv::AnyValue value);
    void set(const std::string& key, const kv::AnyValue& value);
    void subscribeForChangesOfSubstorage(const kv::AnyValue& substorage, const std::string& key);
    void unsubscribeForChangesOfSubstorage(const std::string& key);
    void postChange(const std::string& key, const kv::AnyValue& value);

    bool isRestored_ = false;
    TZReceptionist receptionist_;
    std::map<std::string, kv::Subscription, std::less<>> registeredNotificationTokesByKeys_;
};

// The storage a value links to, if any.
std::shared_ptr<BaseStorage> storageIn(const kv::AnyValue& value);

}  // namespace quorin
