#pragma once
// One group of equal or similar items, with its members and its selection configurations: the one
// found when the group was made, the one in force now and the ones offered by strategy. Stored under
// the entity "Equivalence" of the file model.
//
// Members are found by identifier through a cache built from `duplicates`. A cached entry is
// checked on use (still a member, still usable, same identifier) and the cache is built again when
// a check fails or an identifier is not found, so members added or removed by any path (the
// monitor, undo, a merge) are seen; it is also dropped whenever the group turns into a fault or is
// refreshed. Cost: a found member is O(1); a miss rebuilds once, O(n).
//
// Configurations are decoded at most once per stored value. A configuration that is missing or does
// not decode reads as none: no original, no selected members, no strategy id. A configuration that
// changed past the setters (a merge from another context, a plain write) is announced with the
// same notices when the context posts the change, as long as the group is not a fault by then.
//
// Key-value keys: "uniqueIdentifier", "expanded", "lastResortName", "name", "duplicates",
// "initialSelectionConfiguration", "currentSelectionConfiguration",
// "availableSelectionConfigurations", "initialOriginalDuplicateID", "originalDuplicate",
// "initialOriginalDuplicate", "selectedDuplicates", "currentSelectionStrategyID", "model".
// "originalDuplicate" and "selectedDuplicates" depend on "currentSelectionConfiguration" and
// "duplicates", "currentSelectionStrategyID" on "currentSelectionConfiguration". The configurations are written through observed setters, so a write is one undo
// action and undo and redo send the same notices (to members' "selected" and "wasAutoselected" too).

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FileModel/Sources/CoreData/DecodedAttributeCache.h"
#include "FileModel/Sources/CoreData/ManagedObjectViewModel.h"
#include "FileModel/Sources/CoreData/ObservableManagedObject.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"

namespace quorin {

class QNDuplicate;
class QNDuplicateMonitorState;

class QNEquivalence : public ObservableManagedObject {
public:
    using Duplicates = std::vector<std::shared_ptr<QNDuplicate>>;
    using Configurations = std::vector<SelectionConfigurationPtr>;

    static constexpr const char* className = "QNEquivalence";
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifier";
    static constexpr const char* kExpandedKey = "expanded";
    static constexpr const char* kLastResortNameKey = "lastResortName";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kDuplicatesKey = "duplicates";
    static constexpr const char* kDuplicatesMonitorStateKey = "duplicatesMonitorState";
    static constexpr const char* kInitialSelectionConfigurationKey = "initialSelectionConfiguration";
    static constexpr const char* kCurrentSelectionConfigurationKey = "currentSelectionConfiguration";
    static constexpr const char* kAvailableSelectionConfigurationsKey = "availableSelectionConfigurations";
    static constexpr const char* kInitialOriginalDuplicateIDKey = "initialOriginalDuplicateID";
    static constexpr const char* kPrivateEquivalenceKindKey = "privateEquivalenceKind";
    static constexpr const char* kRawSelectedDifferenceKey = "rawSelectedDifference";
    // The file services read the highlighted difference from `rawSelectedDifference`; observers of
    // this key are told when the stored text changes (the notice carries no value: read it again).
    static constexpr const char* kSelectedDifferenceKey = "selectedDifference";
    static constexpr const char* kOriginalDuplicateKey = "originalDuplicate";
    static constexpr const char* kInitialOriginalDuplicateKey = "initialOriginalDuplicate";
    static constexpr const char* kSelectedDuplicatesKey = "selectedDuplicates";
    static constexpr const char* kCurrentSelectionStrategyIDKey = "currentSelectionStrategyID";
    static constexpr const char* kModelKey = "model";

    const kv::PropertyTable& propertyTable() const override;
    // The stored key paths a derived key depends on; empty for every other key.
    static std::set<std::string> keyPathsForValuesAffectingValue(std::string_view key);

    std::int64_t uniqueIdentifier() const;
    void setUniqueIdentifier(std::int64_t identifier);
    bool expanded() const;
    void setExpanded(bool expanded);
    std::string lastResortName() const;
    void setLastResortName(const std::string& name);
    std::string name() const { return lastResortName(); }
    std::int64_t initialOriginalDuplicateID() const;
    void setInitialOriginalDuplicateID(std::int64_t identifier);
    std::optional<std::string> privateEquivalenceKind() const;
    void setPrivateEquivalenceKind(const std::optional<std::string>& rawValue);
    std::string rawSelectedDifference() const;
    // An observed write: observers of `rawSelectedDifference` and `selectedDifference` are told.
    void setRawSelectedDifference(const std::string& rawValue);

    // Members, ascending by identifier.
    Duplicates duplicates() const;
    void addDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);
    void removeDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);
    // Makes `duplicates` the members: others leave the group, these join it, inside one notice of
    // "duplicates" (copies coming from another group notify that group each). Linear in the
    // members, whoever observes.
    void setDuplicates(const Duplicates& duplicates);
    std::shared_ptr<QNDuplicateMonitorState> duplicatesMonitorState() const;
    void setDuplicatesMonitorState(const std::shared_ptr<QNDuplicateMonitorState>& state);

    SelectionConfigurationPtr initialSelectionConfiguration() const;
    void setInitialSelectionConfiguration(const SelectionConfigurationPtr& configuration);
    SelectionConfigurationPtr currentSelectionConfiguration() const;
    void setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration);
    // Elements that are not selection configurations are left out.
    Configurations availableSelectionConfigurations() const;
    void setAvailableSelectionConfigurations(const Configurations& configurations);
    // As the two setters above, where the value would be archived, with `archived`: the bytes the
    // attribute's transformer made of the value elsewhere (transformedBytes). None archives here.
    // A writer of many new groups archives their configurations ahead on other threads.
    using ArchivedValue = std::optional<objectstore::Bytes>;
    void setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration, ArchivedValue archived);
    void setAvailableSelectionConfigurations(const Configurations& configurations, ArchivedValue archived);

    // The first available configuration of `strategy`; none when there is none.
    SelectionConfigurationPtr configuration(SelectionStrategy strategy) const;
    // The id of the current configuration's strategy; "" without a current configuration.
    std::string currentSelectionStrategyID() const;
    // Makes the first available configuration of the strategy with that id current. An id of no
    // strategy, or of a strategy no available configuration has, changes nothing and is logged.
    void setCurrentSelectionStrategyID(const std::string& strategyID);

    // Identifier → member. With two members of one identifier, one of them.
    std::unordered_map<std::int64_t, std::shared_ptr<QNDuplicate>> duplicatesByID() const;
    std::shared_ptr<QNDuplicate> duplicateWithIdentifier(std::int64_t identifier) const;
    // The members with these identifiers, in the identifiers' order; unknown identifiers skipped.
    Duplicates duplicatesWithIdentifiers(const IdentifierSet& identifiers) const;

    std::shared_ptr<QNDuplicate> originalDuplicate() const;
    std::shared_ptr<QNDuplicate> initialOriginalDuplicate() const;
    Duplicates selectedDuplicates() const;
    std::shared_ptr<QNEquivalence> model() const;

    // Cache slots, filled and read by the subsystems that own them; emptied at a turn into a fault
    // without notices. The view model is held weakly.
    const std::any& privateDifferencesInfo() const { return privateDifferencesInfo_; }
    void setPrivateDifferencesInfo(std::any info) { privateDifferencesInfo_ = std::move(info); }
    std::shared_ptr<ManagedObjectViewModel> privateViewModel() const { return privateViewModel_.lock(); }
    void setPrivateViewModel(const std::shared_ptr<ManagedObjectViewModel>& viewModel) { privateViewModel_ = viewModel; }

protected:
    KeysOfObjects relatedNotices(std::string_view key) const override;
    void observedValueDidChange(std::string_view key) override;
    void postChangesMadeElsewhere() override;
    void awakeFromFetch() override;
    void willTurnIntoFault() override;
    void didTurnIntoFault() override;

private:
    friend class QNDuplicate;
    using Cache = std::unordered_map<std::int64_t, std::weak_ptr<QNDuplicate>>;

    void invalidateDuplicatesByID() const;
    void rebuildDuplicatesByID() const;
    // The cached member under `identifier` when it is still a usable member with that identifier.
    std::shared_ptr<QNDuplicate> cachedMember(std::int64_t identifier) const;
    SelectionConfigurationPtr decodedConfiguration(std::string_view key, const DecodedAttributeCache<SelectionConfigurationPtr>& cache) const;
    // The cached list itself: asking each copy whether the automatic selection chose it copied the
    // whole list every time. Valid until the attribute changes.
    const Configurations& decodedAvailableConfigurations() const;
    // Stores the configuration's bytes (those it was read from when the cache holds it, else its
    // archive) and tells the cache what they read as; none clears the attribute.
    void setConfiguration(std::string_view key, const DecodedAttributeCache<SelectionConfigurationPtr>& cache,
                          const SelectionConfigurationPtr& configuration, ArchivedValue archived = std::nullopt);
    // The bytes `value` archives to under `key`; none, logged, when it cannot be stored.
    std::optional<objectstore::Value> archivedConfigurationBytes(std::string_view key, const kv::AnyValue& value) const;
    // Decodes the stored value of a configuration key into its cache.
    void readConfigurationKey(std::string_view key) const;

    mutable Cache duplicatesByID_;
    mutable bool duplicatesByIDBuilt_ = false;
    DecodedAttributeCache<SelectionConfigurationPtr> initialConfiguration_;
    DecodedAttributeCache<SelectionConfigurationPtr> currentConfiguration_;
    DecodedAttributeCache<Configurations> availableConfigurations_;
    std::any privateDifferencesInfo_;
    std::weak_ptr<ManagedObjectViewModel> privateViewModel_;
};

}  // namespace quorin
