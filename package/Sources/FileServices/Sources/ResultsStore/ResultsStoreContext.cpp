#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"

#include <algorithm>
#include <any>

#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

template <typename T>
T ResultsStoreContext::entry(const char* key) const {
    auto& userInfo = context_.userInfo();
    auto it = userInfo.find(key);
    if (it == userInfo.end()) return T();
    const T* value = std::any_cast<T>(&it->second);
    return value ? *value : T();
}

void ResultsStoreContext::setEntry(const char* key, std::any value) const { context_.userInfo()[key] = std::move(value); }

std::shared_ptr<RawDataStorage> ResultsStoreContext::rawDataStorage() const {
    if (auto storage = entry<std::shared_ptr<RawDataStorage>>(kRawDataStorageKey)) return storage;
    auto storage = std::make_shared<RawDataStorage>(context_.shared_from_this());
    // Stored before the refresh, so that the refresh reads this storage.
    setEntry(kRawDataStorageKey, storage);
    updateLocalAutoselectionRules();
    return storage;
}

void ResultsStoreContext::reloadRawDataStorage() const { rawDataStorage()->reload(); }

std::shared_ptr<const ExtendedScanRules> ResultsStoreContext::scanRules() const { return rawDataStorage()->scanRules(); }

void ResultsStoreContext::setScanRules(const std::shared_ptr<const ExtendedScanRules>& rules) const {
    rawDataStorage()->setScanRules(rules);
}

std::vector<SmartSelectionRuleInfoPtr> ResultsStoreContext::smartSelectionRuleInfos() const {
    return rawDataStorage()->smartSelectionRuleInfos();
}

std::vector<std::string> ResultsStoreContext::alwaysSelectionRules() const { return rawDataStorage()->alwaysSelectionRules(); }

std::vector<std::string> ResultsStoreContext::neverSelectionRules() const { return rawDataStorage()->neverSelectionRules(); }

std::shared_ptr<const TZURLResolver> ResultsStoreContext::resolver() const { return rawDataStorage()->URLResolver(); }

void ResultsStoreContext::setResolver(const std::shared_ptr<const TZURLResolver>& resolver) const {
    rawDataStorage()->setURLResolver(resolver);
}

void ResultsStoreContext::addSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info) const {
    rawDataStorage()->appendSmartSelectionRuleInfo(info);
    updateLocalAutoselectionRules();
}

std::vector<ScanLocationPtr> ResultsStoreContext::scanLocations() const {
    const auto& userInfo = context_.userInfo();
    if (auto bound = userInfo.find(kScanLocationsKey); bound != userInfo.end()) {
        if (const auto* locations = std::any_cast<std::vector<ScanLocationPtr>>(&bound->second)) return *locations;
    }
    // The store's own list, not the preferences' (which may have lost a location since): the
    // nodes name their locations by position in it.
    auto stored = rawDataStorage()->scanLocations();
    setEntry(kScanLocationsKey, stored);
    return stored;
}

void ResultsStoreContext::setScanLocations(std::vector<ScanLocationPtr> locations) const {
    rawDataStorage()->setScanLocations(locations);
    setEntry(kScanLocationsKey, std::move(locations));
}

void ResultsStoreContext::rebindScanLocations(const std::vector<ScanLocationPtr>& locations) const {
    auto stored = scanLocations();
    bool taken = false;
    for (const auto& location : locations) {
        if (!location) continue;
        auto known = std::find_if(stored.begin(), stored.end(), [&](const ScanLocationPtr& own) { return own && *own == *location; });
        if (known == stored.end() || *known == location) continue;
        *known = location;  // the caller's own, with the access it holds, in the stored one's place
        taken = true;
    }
    if (taken) setScanLocations(std::move(stored));
}

void ResultsStoreContext::modifyScanLocations(const std::function<void(std::vector<ScanLocationPtr>&)>& change) const {
    auto locations = scanLocations();
    change(locations);
    setScanLocations(std::move(locations));
}

ResultsStoreContext::RulesPtr ResultsStoreContext::globalAutoselectionRules() const {
    return entry<RulesPtr>(kGlobalAutoselectionRulesKey);
}

void ResultsStoreContext::setGlobalAutoselectionRules(const RulesPtr& rules) const {
    setEntry(kGlobalAutoselectionRulesKey, rules);
    updateLocalAutoselectionRules();
}

ResultsStoreContext::RulesPtr ResultsStoreContext::localAutoselectionRules() const {
    return entry<RulesPtr>(kLocalAutoselectionRulesKey);
}

void ResultsStoreContext::setLocalAutoselectionRules(const RulesPtr& rules) const { setEntry(kLocalAutoselectionRulesKey, rules); }

void ResultsStoreContext::updateLocalAutoselectionRules() const {
    const auto global = globalAutoselectionRules();
    if (!global) return;
    auto local = std::dynamic_pointer_cast<ExtendedAutoselectionRules>(global->copy());
    if (!local) return;
    local->setSmartSelectionRuleInfos(smartSelectionRuleInfos());
    local->setAlwaysSelectPaths(alwaysSelectionRules());
    local->setNeverSelectPaths(neverSelectionRules());
    setLocalAutoselectionRules(local);
}

}  // namespace quorin
