#pragma once
// The facts a results context holds for the scan as a whole, reached from the context itself: the
// auto-selection rules of the preferences at scan time (global) and of this result (local), kept
// in memory in the context's userInfo; the scan locations that were scanned, the scan rules,
// smart-selection rule infos, always-select and never-select paths and path resolver, persisted as
// raw-data records through the context's RawDataStorage (the scan locations also bound in the
// userInfo once read or set).
//
// userInfo entries: "rawDataStorage" (the storage, made on first use), "scanLocations" (list of
// ScanLocationPtr), "globalAutoselectionRules" and "localAutoselectionRules"
// (ExtendedAutoselectionRules). An entry of another type reads as absent (an empty list of
// locations; a new storage replaces it).
//
// Order of use: scan locations and the storage's values (scan rules, rule infos, paths, resolver,
// media-library nodes) are set on a context before any node is written into it, since node
// archives name these shared objects by their position (RawDataStorage.h). A new context over an
// existing store reads them from the store: its scan locations are the store's list, each rebound
// through its bookmark data, whatever the preferences list now. A store that holds nodes keeps the
// list its scan used (rebindScanLocations): a location removed from the session since the scan stays
// in it, so the copies inside it still have it, and a location added to the session since is not
// added, as no copy is inside it. (Setting another list would leave the nodes of locations it lacks
// absent, never bound to another folder.) The auto-selection rules are not persisted: every new
// context needs them set again.
//
// A wrapper over a context reference, used only on the context's queue; the userInfo is not locked.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}
class ExtendedScanRules;
class RawDataStorage;

class ResultsStoreContext {
public:
    static constexpr const char* kRawDataStorageKey = "rawDataStorage";
    static constexpr const char* kScanLocationsKey = "scanLocations";
    static constexpr const char* kGlobalAutoselectionRulesKey = "globalAutoselectionRules";
    static constexpr const char* kLocalAutoselectionRulesKey = "localAutoselectionRules";

    using RulesPtr = std::shared_ptr<const ExtendedAutoselectionRules>;

    explicit ResultsStoreContext(objectstore::ManagedObjectContext& context) : context_(context) {}

    // The context's storage; made (loading the records) and then the local rules refreshed on first use.
    std::shared_ptr<RawDataStorage> rawDataStorage() const;
    // Fetches the records again (the cleaning service writes through its own context).
    void reloadRawDataStorage() const;

    std::shared_ptr<const ExtendedScanRules> scanRules() const;
    void setScanRules(const std::shared_ptr<const ExtendedScanRules>& rules) const;
    std::vector<SmartSelectionRuleInfoPtr> smartSelectionRuleInfos() const;
    std::vector<std::string> alwaysSelectionRules() const;
    std::vector<std::string> neverSelectionRules() const;
    std::shared_ptr<const TZURLResolver> resolver() const;
    void setResolver(const std::shared_ptr<const TZURLResolver>& resolver) const;
    // Stores one more rule info (after the others) and makes it part of the local rules at once.
    void addSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info) const;

    // The list bound to this context; on first read, the store's list.
    std::vector<ScanLocationPtr> scanLocations() const;
    // Binds the list to this context and stores it with the store: for a store a scan is written
    // into, before any node.
    void setScanLocations(std::vector<ScanLocationPtr> locations) const;
    // The store's list, each location of it that `locations` holds (an equal one) taken from
    // `locations`, with the access that one holds; bound, and stored when one was taken. The others
    // of `locations` are left out: no scan of the store used them. For a context over a store that
    // holds nodes (a restored session, a clean): its list keeps every location its copies name,
    // each at its position.
    void rebindScanLocations(const std::vector<ScanLocationPtr>& locations) const;
    void modifyScanLocations(const std::function<void(std::vector<ScanLocationPtr>&)>& change) const;

    RulesPtr globalAutoselectionRules() const;
    // Stores the rules (none removes them) and refreshes the local rules from them.
    void setGlobalAutoselectionRules(const RulesPtr& rules) const;
    RulesPtr localAutoselectionRules() const;
    void setLocalAutoselectionRules(const RulesPtr& rules) const;
    // Local rules = a copy of the global ones with this store's rule infos and paths (also when
    // those lists are empty). Without global rules the local ones stay as they are.
    void updateLocalAutoselectionRules() const;

private:
    template <typename T>
    T entry(const char* key) const;
    void setEntry(const char* key, std::any value) const;

    objectstore::ManagedObjectContext& context_;
};

}  // namespace quorin
