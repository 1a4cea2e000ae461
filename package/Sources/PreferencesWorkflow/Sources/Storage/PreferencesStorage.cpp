/*
 * Moves the preference properties between memory and a data source. A restore picks a value for
 * each property, sets it by name and records its serialized form in storedForms_; storeValue() and
 * reloadValue() compare against that record to find out what really changed, and refresh it
 * afterwards. While values are being set from the source, storeSuppressionCounter_ is above zero
 * and storeValue() returns without writing. The property names double as the keys in the data
 * source.
 */
#include "PreferencesWorkflow/Sources/Storage/PreferencesStorage.h"

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/JSONValueTransformers.h"

namespace quorin {

namespace {

PropertyMetainfo switchEntry(const char* name, bool defaultValue) {
    auto check = booleanCheck(name);
    return PropertyMetainfo(name, ValueClass::number(), defaultValue, nullptr, check, true);
}

// The entry holds the shared default object itself, not a copy, which is why restoredValue()
// copies it before handing it out.
template <typename S>
PropertyMetainfo storageEntry(const char* name, const std::shared_ptr<S>& defaultValue) {
    return PropertyMetainfo(name, ValueClass::storage<S>(), kv::AnyValue(defaultValue), nullptr,
                            std::make_shared<TZObjectToJSONTransformer<std::shared_ptr<S>>>(), true);
}

// The property's value as the data source keeps it; none when it cannot be written.
Value storedFormOf(const PropertyMetainfo& metainfo, const kv::AnyValue& value) {
    auto json = jsonFromStorageValue(metainfo.serializableValue(value, true));
    return json.ok() ? std::move(*json) : Value();
}

// The members of the object `now` that differ from the object `before` (or that only one has); none
// when either is no object.
std::optional<std::vector<std::string>> changedMembers(const Value& before, const Value& now) {
    // No list and an empty list mean different things to storeValue(): without a list it writes
    // the whole value, with an empty one it writes nothing.
    if (!before.isObject() || !now.isObject()) return std::nullopt;
    // From {a: 1, b: 2} to {a: 1, c: 3}, the first loop adds c and the second adds b, which only
    // the older object has. Without the second loop a removed member would stay in the store.
    std::vector<std::string> changed;
    for (const auto& member : now.keys()) {
        if (!(before[member] == now[member])) changed.push_back(member);
    }
    for (const auto& member : before.keys()) {
        if (!now.contains(member)) changed.push_back(member);
    }
    return changed;
}

}  // namespace

const kv::PropertyTable& PreferencesStorage::table() {
    using P = PreferencesStorage;
    // These names must match those in metainfos(): a restore walks the metainfos and sets each
    // property by name.
    static const auto t = kv::PropertyTableBuilder<P>()
                              .stored("developerMode", &P::developerMode_)
                              .stored("analyticsSendingEnabled", &P::analyticsSendingEnabled_)
                              .stored("loggingEventsEnabled", &P::loggingEventsEnabled_)
                              .stored("mixedPreferences", &P::mixedPreferences_)
                              .stored("scanRules", &P::scanRules_)
                              .stored("autoselectionRules", &P::autoselectionRules_)
                              .stored("cleaningRules", &P::cleaningRules_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& PreferencesStorage::metainfos() {
    // Each name is also the key the value is stored under, so renaming a property here leaves its
    // stored value behind under the old key.
    static const std::vector<PropertyMetainfo> list{
        switchEntry("developerMode", false),
        switchEntry("analyticsSendingEnabled", true),
        switchEntry("loggingEventsEnabled", false),
        storageEntry("mixedPreferences", MixedPreferences::defaultRules()),
        storageEntry("scanRules", ScanRules::defaultRules()),
        storageEntry("autoselectionRules", AutoselectionRules::defaultRules()),
        storageEntry("cleaningRules", CleaningRules::defaultRules()),
    };
    return list;
}

kv::AnyValue PreferencesStorage::restoredValue(const PropertyMetainfo& metainfo, const PreferencesDataSource& dataSource,
                                               const Value& defaultValuesInfo, const KeyTransformer& keyTransformer) const {
    const auto& name = metainfo.name();
    const Value documentDefault = defaultValuesInfo[kPreferenceValuesKey].isObject() ? defaultValuesInfo[kPreferenceValuesKey][name] : Value();
    const Value stored = dataSource.restoreValue(keyTransformer(name), *this);
    for (const auto& [raw, source] : {std::pair{stored, "the stored value"}, std::pair{documentDefault, "the defaults document"}}) {
        // A source without a value is passed over silently; only one whose value is unusable gets
        // a line in the log.
        if (raw.isNone()) continue;
        auto value = metainfo.modelValue(storageValueFromJSON(raw), false);
        // The value has to convert and also pass the property's own check; failing either moves on
        // to the next source.
        if (!value.isNone() && metainfo.accepts(value)) return value;
        logRuleProblem(std::string("Did skip ") + source + " of " + name + ": it cannot be read back");
    }
    // Without the copy, editing the restored object would edit the shared default, and later
    // restores would hand out the edited values.
    if (auto shared = storageIn(metainfo.defaultValue())) return kv::AnyValue(shared->deepCopy());
    return metainfo.defaultValue();
}

void PreferencesStorage::restoreAllValues(const PreferencesDataSource& dataSource, const Value& defaultValuesInfo,
                                          const KeyTransformer& keyTransformer) {
    // Raised so that a storeValue() call made in response to the sets below writes nothing back. A
    // count also stays above zero when one suppressed stretch runs inside another. Each path has
    // to reach the matching decrement, since an early return would leave storing switched off.
    ++storeSuppressionCounter_;
    for (const auto& metainfo : propertyMetainfos()) {
        auto value = restoredValue(metainfo, dataSource, defaultValuesInfo, keyTransformer);
        if (auto set = setValueForKey(metainfo.name(), value); !set.ok()) {
            logRuleProblem("Did fail to restore " + metainfo.name() + ": " + set.error().description());
        }
        // The form is taken from the property as it now stands, not from `value`, so the record
        // stays true even when the set failed.
        storedForms_.insert_or_assign(metainfo.name(), storedFormOf(metainfo, valueForKey(metainfo.name())));
    }
    --storeSuppressionCounter_;
}

bool PreferencesStorage::reloadValue(const std::string& name, const PreferencesDataSource& dataSource, const Value& defaultValuesInfo) {
    const auto* metainfo = propertyMetaInfo(name);
    if (!metainfo) return false;
    const auto value = restoredValue(*metainfo, dataSource, defaultValuesInfo, [](const std::string& key) { return key; });
    // After this process stores a property, its recorded form equals what the source returns, so
    // the notice of its own write ends here. Both sides go through the same serialization, which
    // makes them comparable.
    if (auto known = storedForms_.find(name); known != storedForms_.end() && known->second == storedFormOf(*metainfo, value)) return false;
    ++storeSuppressionCounter_;
    const auto current = storageIn(valueForKey(name));
    const auto restored = storageIn(value);
    // Objects take the new values in place and keep their pointer. Booleans hold no storage, so
    // they go through setValueForKey().
    if (current && restored) {
        current->takeValuesOf(*restored);
    } else if (auto set = setValueForKey(name, value); !set.ok()) {
        logRuleProblem("Did fail to take " + name + " as stored by another process: " + set.error().description());
    }
    --storeSuppressionCounter_;
    storedForms_.insert_or_assign(name, storedFormOf(*metainfo, valueForKey(name)));
    return true;
}

void PreferencesStorage::restoreAllValues(const PreferencesDataSource& dataSource, const Value& defaultValuesInfo,
                                          const std::string& keyPrefix) {
    restoreAllValues(dataSource, defaultValuesInfo, [&keyPrefix](const std::string& name) { return keyPrefix + name; });
}

Result<void> PreferencesStorage::storeValue(const kv::AnyValue& value, const PropertyMetainfo& metainfo,
                                            PreferencesDataSource& dataSource) {
    // Suppressed storing counts as success, so callers see no error during a restore.
    if (storeSuppressionCounter_ > 0) return {};
    auto json = jsonFromStorageValue(metainfo.serializableValue(value, true));
    if (!json.ok()) return json.error();
    const auto known = storedForms_.find(metainfo.name());
    // With {a: 1, b: 2} recorded and {a: 1, b: 3} now, only b is passed to storeMembers(). A
    // Boolean, or a property with no record yet, gives no list and is written whole.
    const auto members = known != storedForms_.end() ? changedMembers(known->second, *json) : std::nullopt;
    if (members && members->empty()) return {};
    auto stored = members ? dataSource.storeMembers(*json, *members, metainfo.name(), *this) : dataSource.storeValue(*json, metainfo.name(), *this);
    // Recorded only after a successful write: after a failure the old form stays, so the next call
    // finds the same members changed and tries them again.
    if (stored.ok()) storedForms_.insert_or_assign(metainfo.name(), std::move(*json));
    return stored;
}

void PreferencesStorage::restoreDefaultPropertyValues(PreferencesDataSource& dataSource, const Value& defaultValuesInfo) {
    for (const auto& metainfo : propertyMetainfos()) {
        // A failed removal is logged and does not keep the other properties from being removed.
        if (auto removed = dataSource.removeValue(metainfo.name(), *this); !removed.ok()) {
            logRuleProblem("Did fail to remove the stored " + metainfo.name() + ": " + removed.error().description());
        }
    }
    // Has to follow the removals, because a value still in the source would win over the defaults
    // document.
    restoreAllValues(dataSource, defaultValuesInfo, [](const std::string& name) { return name; });
}

}  // namespace quorin
