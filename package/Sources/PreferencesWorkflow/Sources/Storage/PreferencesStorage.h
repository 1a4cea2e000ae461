#pragma once
// PreferencesStorage: the plain preference values (developer mode, analytics sending, event
// logging), the mixed preferences and the three rule sets, restored from a data source and written
// back to it one changed property at a time. The four objects are substorages: a change inside one
// is a change of the property. A settings storage archived as
// "PreferencesWorkflow.PreferencesStorage"; each property's stored form is its JSON value (a
// Boolean or the object's JSON object).
//
// Restoring takes each property from the first of: the data source, the "preference values" entry
// of the defaults document, the property's default; a stored value that cannot be read back (of
// the wrong type, or an object whose JSON is no object) is skipped with a line in the settings log,
// so the next source applies. Restoring writes nothing back. Main thread only.
//
// Other processes share the data source: a changed object (the mixed preferences, a rule set) is
// stored member by member, only the members that changed since it was last restored or stored, so
// that what another process changed in the others stays; and what another process stored is taken
// by reloadValue(), into the objects in place.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/ScanRules.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "PreferencesWorkflow/Sources/Storage/PreferencesDataSource.h"

namespace quorin {

// A storage of its own holding the values of `shared`: editing it never edits the shared one.
template <typename S>
std::shared_ptr<S> ownCopy(const std::shared_ptr<S>& shared) {
    return std::static_pointer_cast<S>(shared->deepCopy());
}

class PreferencesStorage : public StorageClass<PreferencesStorage> {
public:
    static constexpr const char* kArchiveClassName = "PreferencesWorkflow.PreferencesStorage";
    // The section of the defaults document that holds the property values.
    static constexpr const char* kPreferenceValuesKey = "preference values";
    using KeyTransformer = std::function<std::string(const std::string&)>;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    bool developerMode() const { return developerMode_; }
    void setDeveloperMode(bool v) { assign("developerMode", developerMode_, v); }
    bool analyticsSendingEnabled() const { return analyticsSendingEnabled_; }
    void setAnalyticsSendingEnabled(bool v) { assign("analyticsSendingEnabled", analyticsSendingEnabled_, v); }
    bool loggingEventsEnabled() const { return loggingEventsEnabled_; }
    void setLoggingEventsEnabled(bool v) { assign("loggingEventsEnabled", loggingEventsEnabled_, v); }
    const std::shared_ptr<MixedPreferences>& mixedPreferences() const { return mixedPreferences_; }
    const std::shared_ptr<ScanRules>& scanRules() const { return scanRules_; }
    const std::shared_ptr<AutoselectionRules>& autoselectionRules() const { return autoselectionRules_; }
    const std::shared_ptr<CleaningRules>& cleaningRules() const { return cleaningRules_; }

    // --- data sources
    void restoreAllValues(const PreferencesDataSource& dataSource, const Value& defaultValuesInfo,
                          const KeyTransformer& keyTransformer);
    void restoreAllValues(const PreferencesDataSource& dataSource, const Value& defaultValuesInfo, const std::string& keyPrefix);
    // The value one property would get from a restore.
    kv::AnyValue restoredValue(const PropertyMetainfo& metainfo, const PreferencesDataSource& dataSource,
                               const Value& defaultValuesInfo, const KeyTransformer& keyTransformer) const;
    // Writes one changed property in its stored form, unless storing is suppressed (while restoring):
    // an object only with the members that changed since it was last restored, reloaded or stored.
    Result<void> storeValue(const kv::AnyValue& value, const PropertyMetainfo& metainfo, PreferencesDataSource& dataSource);
    // Takes what the data source now holds for the property `name` (another process changed it),
    // without writing it back: an object keeps its identity and takes the values, so whoever holds
    // it sees them, and the change notices go out as for any change. False when the property already
    // has that value (this process's own change, say) or there is no such property.
    bool reloadValue(const std::string& name, const PreferencesDataSource& dataSource, const Value& defaultValuesInfo);
    // Removes every property's value from the data source, then restores all from the document.
    void restoreDefaultPropertyValues(PreferencesDataSource& dataSource, const Value& defaultValuesInfo);

    std::int64_t storeSuppressionCounter() const { return storeSuppressionCounter_; }

private:
    bool developerMode_ = false;
    bool analyticsSendingEnabled_ = true;
    bool loggingEventsEnabled_ = false;
    std::shared_ptr<MixedPreferences> mixedPreferences_ = ownCopy(MixedPreferences::defaultRules());
    std::shared_ptr<ScanRules> scanRules_ = ownCopy(ScanRules::defaultRules());
    std::shared_ptr<AutoselectionRules> autoselectionRules_ = ownCopy(AutoselectionRules::defaultRules());
    std::shared_ptr<CleaningRules> cleaningRules_ = ownCopy(CleaningRules::defaultRules());
    std::int64_t storeSuppressionCounter_ = 0;
    // Each property's stored form as this process last restored, reloaded or stored it: what a
    // change is told apart from, member by member.
    std::map<std::string, Value, std::less<>> storedForms_;
};

}  // namespace quorin
