#include "FileModel/Sources/CoreData/QNEquivalence.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <unordered_set>
#include <utility>

#include "FileModel/Sources/CoreData/AvailableConfigurationsFacts.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "base/Sources/SystemLog.h"
#include "platform/objectstore/ObjectCast.h"

namespace quorin {

namespace {

// Whether two transformable attributes of `object` store their values through the same transformer.
bool sameTransformer(const objectstore::ManagedObject& object, std::string_view key, std::string_view otherKey) {
    const auto* attribute = object.entity().attribute(key);
    const auto* other = object.entity().attribute(otherKey);
    return attribute && other && attribute->type == objectstore::AttributeType::transformable &&
           other->type == objectstore::AttributeType::transformable && attribute->valueTransformerName == other->valueTransformerName;
}

const std::map<std::string, std::set<std::string>, std::less<>>& equivalenceDependentKeyPaths() {
    static const std::map<std::string, std::set<std::string>, std::less<>> table = {
        {QNEquivalence::kOriginalDuplicateKey,
         {QNEquivalence::kCurrentSelectionConfigurationKey, QNEquivalence::kDuplicatesKey}},
        {QNEquivalence::kSelectedDuplicatesKey,
         {QNEquivalence::kCurrentSelectionConfigurationKey, QNEquivalence::kDuplicatesKey}},
        {QNEquivalence::kCurrentSelectionStrategyIDKey, {QNEquivalence::kCurrentSelectionConfigurationKey}},
        {QNEquivalence::kSelectedDifferenceKey, {QNEquivalence::kRawSelectedDifferenceKey}},
    };
    return table;
}

// The members' keys that follow a key of their group, asked at every change of a group's value
// (undo and redo included): worked out once per key and thread, as groups live on their
// context's queue.
const std::vector<std::string>& memberKeysFollowingEquivalenceKey(std::string_view key) {
    thread_local std::map<std::string, std::vector<std::string>, std::less<>> followingKeys;
    auto found = followingKeys.find(key);
    if (found == followingKeys.end()) {
        found = followingKeys.emplace(std::string(key), QNDuplicate::keysAffectedByEquivalenceKey(key)).first;
    }
    return found->second;
}

// Each identifier is read once, not at every comparison: reading one is a lookup of the stored
// value, and the members are sorted at every read of a group's members. The sort compares the same
// keys in the same way, so it orders the members as sorting them by their identifiers did. Most
// groups hold a few copies: their keys are then kept on the stack, not in a list of their own.
void sortByIdentifier(QNEquivalence::Duplicates& duplicates) {
    if (duplicates.size() < 2) return;
    using Keyed = std::pair<std::int64_t, std::shared_ptr<QNDuplicate>>;
    constexpr std::size_t kKeptOnStack = 8;
    std::array<Keyed, kKeptOnStack> few;
    std::vector<Keyed> many;
    if (duplicates.size() > kKeptOnStack) many.resize(duplicates.size());
    const std::span<Keyed> keyed = many.empty() ? std::span<Keyed>(few.data(), duplicates.size()) : std::span<Keyed>(many);
    for (std::size_t i = 0; i < duplicates.size(); ++i) keyed[i] = {duplicates[i]->identifier(), std::move(duplicates[i])};
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) duplicates[i] = std::move(keyed[i].second);
}

// Keeps beside a group's list archive what it holds, so that a reader need not decode it, or
// clears facts of earlier bytes when none can be made. They change with the list in one undo step:
// undo restores the facts of the bytes it restores.
void storeAvailableConfigurationsFacts(objectstore::ManagedObject& group, const QNEquivalence::Configurations& configurations,
                                       const objectstore::Value& archivedList) {
    const std::string_view key = kAvailableConfigurationsFactsKey;
    // A store of a model from before the facts has nowhere to keep them.
    if (!group.entity().attribute(key)) return;
    const auto* list = std::get_if<objectstore::Bytes>(&archivedList);
    auto facts = list ? storedConfigurationsFacts(configurations, *list) : std::nullopt;
    if (facts) {
        group.setValue(key, std::move(*facts));
    } else if (!objectstore::isNull(group.valueReference(key))) {
        // They would no longer match anyway; none keeps the store from holding dead bytes.
        group.setValue(key, objectstore::Value());
    }
}

}  // namespace

const kv::PropertyTable& QNEquivalence::propertyTable() const {
    using Self = QNEquivalence;
    static const kv::PropertyTable table = [] {
        kv::PropertyTableBuilder<Self> builder;
        builder.computed<std::int64_t>(kUniqueIdentifierKey, &Self::uniqueIdentifier, &Self::setUniqueIdentifier)
            .computed<bool>(kExpandedKey, &Self::expanded, &Self::setExpanded)
            .computed<std::string>(kLastResortNameKey, &Self::lastResortName,
                                   [](Self& self, std::string name) { self.setLastResortName(name); })
            .computed<std::string>(kNameKey, &Self::name)
            .computed<std::string>(kRawSelectedDifferenceKey, &Self::rawSelectedDifference,
                                   [](Self& self, std::string raw) { self.setRawSelectedDifference(raw); })
            .computed<Duplicates>(kDuplicatesKey, &Self::duplicates,
                                  [](Self& self, Duplicates members) { self.setDuplicates(members); })
            .computed<SelectionConfigurationPtr>(kInitialSelectionConfigurationKey, &Self::initialSelectionConfiguration,
                                                 [](Self& self, SelectionConfigurationPtr c) { self.setInitialSelectionConfiguration(c); })
            .computed<SelectionConfigurationPtr>(kCurrentSelectionConfigurationKey, &Self::currentSelectionConfiguration,
                                                 [](Self& self, SelectionConfigurationPtr c) { self.setCurrentSelectionConfiguration(c); })
            .computed<Configurations>(kAvailableSelectionConfigurationsKey, &Self::availableSelectionConfigurations,
                                      [](Self& self, Configurations c) { self.setAvailableSelectionConfigurations(c); })
            .computed<std::int64_t>(kInitialOriginalDuplicateIDKey, &Self::initialOriginalDuplicateID,
                                    &Self::setInitialOriginalDuplicateID)
            .computed<std::shared_ptr<QNDuplicate>>(kOriginalDuplicateKey, &Self::originalDuplicate)
            .computed<std::shared_ptr<QNDuplicate>>(kInitialOriginalDuplicateKey, &Self::initialOriginalDuplicate)
            .computed<Duplicates>(kSelectedDuplicatesKey, &Self::selectedDuplicates)
            .computed<std::string>(kCurrentSelectionStrategyIDKey, &Self::currentSelectionStrategyID,
                                   [](Self& self, std::string id) { self.setCurrentSelectionStrategyID(id); })
            .computed<std::shared_ptr<QNEquivalence>>(kModelKey, &Self::model);
        for (const auto& [key, paths] : equivalenceDependentKeyPaths()) builder.dependent(key, {paths.begin(), paths.end()});
        return builder.build();
    }();
    return table;
}

std::set<std::string> QNEquivalence::keyPathsForValuesAffectingValue(std::string_view key) {
    const auto& table = equivalenceDependentKeyPaths();
    auto it = table.find(key);
    return it == table.end() ? std::set<std::string>() : it->second;
}

std::int64_t QNEquivalence::uniqueIdentifier() const { return get<std::int64_t>(kUniqueIdentifierKey).value_or(0); }
void QNEquivalence::setUniqueIdentifier(std::int64_t identifier) { setObservedValue(kUniqueIdentifierKey, identifier); }
bool QNEquivalence::expanded() const { return get<bool>(kExpandedKey).value_or(false); }
void QNEquivalence::setExpanded(bool expanded) { setObservedValue(kExpandedKey, expanded); }
std::string QNEquivalence::lastResortName() const { return get<std::string>(kLastResortNameKey).value_or(std::string()); }
void QNEquivalence::setLastResortName(const std::string& name) { setObservedValue(kLastResortNameKey, name); }

std::int64_t QNEquivalence::initialOriginalDuplicateID() const {
    return get<std::int64_t>(kInitialOriginalDuplicateIDKey).value_or(0);
}

void QNEquivalence::setInitialOriginalDuplicateID(std::int64_t identifier) {
    setObservedValue(kInitialOriginalDuplicateIDKey, identifier);
}

std::optional<std::string> QNEquivalence::privateEquivalenceKind() const { return get<std::string>(kPrivateEquivalenceKindKey); }

void QNEquivalence::setPrivateEquivalenceKind(const std::optional<std::string>& rawValue) {
    setValue(kPrivateEquivalenceKindKey, rawValue ? objectstore::Value(*rawValue) : objectstore::Value());
}

std::string QNEquivalence::rawSelectedDifference() const {
    return get<std::string>(kRawSelectedDifferenceKey).value_or(std::string());
}

void QNEquivalence::setRawSelectedDifference(const std::string& rawValue) {
    setObservedValue(kRawSelectedDifferenceKey, rawValue);
}

QNEquivalence::Duplicates QNEquivalence::duplicates() const {
    auto objects = toMany(kDuplicatesKey);
    Duplicates members;
    members.reserve(objects.size());
    for (auto& object : objects) {
        if (auto member = objectstore::objectAs<QNDuplicate>(std::move(object))) members.push_back(std::move(member));
    }
    sortByIdentifier(members);
    return members;
}

void QNEquivalence::addDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) {
    if (duplicate) duplicate->setEquivalence(model());
}

void QNEquivalence::removeDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) {
    if (duplicate && duplicate->equivalence().get() == this) duplicate->setEquivalence(nullptr);
}

void QNEquivalence::setDuplicates(const Duplicates& members) {
    if (!takesChanges()) return;
    // One notice of "duplicates" around all the moves: a notice per member made observers (and
    // the old value of every observed dependent key) read all members each time, O(n²).
    const std::unordered_set<const QNDuplicate*> wanted = [&] {
        std::unordered_set<const QNDuplicate*> set;
        for (const auto& member : members) set.insert(member.get());
        return set;
    }();
    const auto self = model();
    changeOwnValue(kDuplicatesKey, {}, [&] {
        for (const auto& current : duplicates()) {
            if (!wanted.count(current.get())) current->moveToGroup(nullptr, this);
        }
        for (const auto& member : members) {
            if (member) member->moveToGroup(self, this);
        }
    });
}

std::shared_ptr<QNDuplicateMonitorState> QNEquivalence::duplicatesMonitorState() const {
    return std::dynamic_pointer_cast<QNDuplicateMonitorState>(toOne(kDuplicatesMonitorStateKey));
}

void QNEquivalence::setDuplicatesMonitorState(const std::shared_ptr<QNDuplicateMonitorState>& state) {
    setToOne(kDuplicatesMonitorStateKey, state);
}

SelectionConfigurationPtr QNEquivalence::decodedConfiguration(std::string_view key,
                                                              const DecodedAttributeCache<SelectionConfigurationPtr>& cache) const {
    return cache.get(*this, key, [&] { return archivedObjectAs<SelectionConfiguration>(transformableValue(*this, key)); });
}

SelectionConfigurationPtr QNEquivalence::initialSelectionConfiguration() const {
    return decodedConfiguration(kInitialSelectionConfigurationKey, initialConfiguration_);
}

void QNEquivalence::setInitialSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    setConfiguration(kInitialSelectionConfigurationKey, initialConfiguration_, configuration);
}

SelectionConfigurationPtr QNEquivalence::currentSelectionConfiguration() const {
    return decodedConfiguration(kCurrentSelectionConfigurationKey, currentConfiguration_);
}

void QNEquivalence::setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    setConfiguration(kCurrentSelectionConfigurationKey, currentConfiguration_, configuration);
}

void QNEquivalence::setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration, ArchivedValue archived) {
    setConfiguration(kCurrentSelectionConfigurationKey, currentConfiguration_, configuration, std::move(archived));
}

QNEquivalence::Configurations QNEquivalence::availableSelectionConfigurations() const { return decodedAvailableConfigurations(); }

const QNEquivalence::Configurations& QNEquivalence::decodedAvailableConfigurations() const {
    const std::string_view key = kAvailableSelectionConfigurationsKey;
    return availableConfigurations_.get(*this, key, [&] {
        const auto* archived = std::get_if<objectstore::Bytes>(&valueReference(key));
        const auto* facts = std::get_if<objectstore::Bytes>(&valueReference(kAvailableConfigurationsFactsKey));
        if (archived && facts) {
            if (auto configurations = readStoredConfigurationsFacts(*facts, *archived)) return std::move(*configurations);
        }
        Configurations configurations;
        auto value = transformableValue(*this, key);
        const auto* objects = value.get<std::vector<archive::CodablePtr>>();
        if (!objects) return configurations;
        for (const auto& object : *objects) {
            if (auto configuration = std::dynamic_pointer_cast<const SelectionConfiguration>(object)) {
                configurations.push_back(std::move(configuration));
            } else if (object) {
                systemLog("An available selection configuration of group %lld is a %s; it is left out",
                          static_cast<long long>(uniqueIdentifier()), object->archiveClassName().c_str());
            }
        }
        return configurations;
    });
}

void QNEquivalence::setAvailableSelectionConfigurations(const Configurations& configurations) {
    setAvailableSelectionConfigurations(configurations, std::nullopt);
}

void QNEquivalence::setAvailableSelectionConfigurations(const Configurations& configurations, ArchivedValue archived) {
    const std::string_view key = kAvailableSelectionConfigurationsKey;
    // An empty element would make an archive that does not decode as a list at all: the group would
    // read back none of its configurations once reopened. So the list is stored without them.
    Configurations kept = configurations;
    std::erase(kept, nullptr);
    auto bytes = archived ? std::optional(objectstore::Value(std::move(*archived)))
                          : archivedConfigurationBytes(key, std::vector<archive::CodablePtr>(kept.begin(), kept.end()));
    if (!bytes) return;
    storeAvailableConfigurationsFacts(*this, kept, *bytes);
    availableConfigurations_.remember(*bytes, std::move(kept));
    setObservedValue(key, std::move(*bytes));
}

void QNEquivalence::setConfiguration(std::string_view key, const DecodedAttributeCache<SelectionConfigurationPtr>& cache,
                                     const SelectionConfigurationPtr& configuration, ArchivedValue archived) {
    if (!configuration) {
        setObservedValue(key, objectstore::Value());
        return;
    }
    if (const auto* kept = cache.bytesOf(configuration)) {
        setObservedValue(key, *kept);
        return;
    }
    // A scan makes a group's initial configuration the current one it has just stored: the same
    // object under the same transformer has the same bytes, and archiving it again was a good part
    // of writing each group.
    const bool initial = &cache == &initialConfiguration_;
    const auto& sibling = initial ? currentConfiguration_ : initialConfiguration_;
    const std::string_view siblingKey = initial ? kCurrentSelectionConfigurationKey : kInitialSelectionConfigurationKey;
    if (const auto* kept = sibling.bytesOf(configuration); kept && sameTransformer(*this, key, siblingKey)) {
        // Copied before the change notices run: a reader of the sibling may replace what it keeps.
        objectstore::Value bytes = *kept;
        cache.remember(bytes, configuration);
        setObservedValue(key, std::move(bytes));
        return;
    }
    auto bytes = archived ? std::optional(objectstore::Value(std::move(*archived)))
                          : archivedConfigurationBytes(key, archive::CodablePtr(configuration));
    if (!bytes) return;
    cache.remember(*bytes, configuration);
    setObservedValue(key, std::move(*bytes));
}

std::optional<objectstore::Value> QNEquivalence::archivedConfigurationBytes(std::string_view key, const kv::AnyValue& value) const {
    auto bytes = transformedBytes(*this, key, value);
    if (!bytes) {
        systemLog("The %s of group %lld is not stored: %s", std::string(key).c_str(), static_cast<long long>(uniqueIdentifier()),
                  describe(bytes.error()).c_str());
        return std::nullopt;
    }
    return objectstore::Value(std::move(*bytes));
}

SelectionConfigurationPtr QNEquivalence::configuration(SelectionStrategy strategy) const {
    for (const auto& configuration : decodedAvailableConfigurations()) {
        if (configuration->strategy() == strategy) return configuration;
    }
    return nullptr;
}

std::string QNEquivalence::currentSelectionStrategyID() const {
    auto configuration = currentSelectionConfiguration();
    return configuration ? configuration->strategyID() : std::string();
}

void QNEquivalence::setCurrentSelectionStrategyID(const std::string& strategyID) {
    auto strategy = selectionStrategyWithID(strategyID);
    auto configuration = strategy ? this->configuration(*strategy) : nullptr;
    if (!configuration) {
        systemLog("Group %lld offers no selection of strategy \"%s\"; the selection stays as it is",
                  static_cast<long long>(uniqueIdentifier()), strategyID.c_str());
        return;
    }
    setCurrentSelectionConfiguration(configuration);
}

std::unordered_map<std::int64_t, std::shared_ptr<QNDuplicate>> QNEquivalence::duplicatesByID() const {
    // Reading the whole map costs O(n) anyway, so it is always built from the current members.
    rebuildDuplicatesByID();
    std::unordered_map<std::int64_t, std::shared_ptr<QNDuplicate>> byID;
    for (const auto& [identifier, weak] : duplicatesByID_) {
        if (auto member = weak.lock()) byID.emplace(identifier, std::move(member));
    }
    return byID;
}

std::shared_ptr<QNDuplicate> QNEquivalence::duplicateWithIdentifier(std::int64_t identifier) const {
    // Asked for every group whenever the results are counted: no set and no list for one member.
    if (auto member = cachedMember(identifier)) return member;
    rebuildDuplicatesByID();
    return cachedMember(identifier);
}

QNEquivalence::Duplicates QNEquivalence::duplicatesWithIdentifiers(const IdentifierSet& identifiers) const {
    bool rebuilt = false;
    Duplicates found;
    for (auto identifier : identifiers) {
        auto member = cachedMember(identifier);
        if (!member && !rebuilt) {
            rebuildDuplicatesByID();
            rebuilt = true;
            member = cachedMember(identifier);
        }
        if (member) found.push_back(std::move(member));
    }
    return found;
}

std::shared_ptr<QNDuplicate> QNEquivalence::cachedMember(std::int64_t identifier) const {
    if (!duplicatesByIDBuilt_) return nullptr;
    auto it = duplicatesByID_.find(identifier);
    if (it == duplicatesByID_.end()) return nullptr;
    auto member = it->second.lock();
    if (!member || !member->canBeUsed() || member->isDeleted() || member->identifier() != identifier ||
        member->toOne(QNDuplicate::kEquivalenceKey).get() != this) {
        return nullptr;
    }
    return member;
}

void QNEquivalence::rebuildDuplicatesByID() const {
    duplicatesByID_.clear();
    for (const auto& object : toMany(kDuplicatesKey)) {
        if (auto member = std::dynamic_pointer_cast<QNDuplicate>(object)) duplicatesByID_[member->identifier()] = member;
    }
    duplicatesByIDBuilt_ = true;
}

void QNEquivalence::invalidateDuplicatesByID() const {
    duplicatesByID_.clear();
    duplicatesByIDBuilt_ = false;
}

std::shared_ptr<QNDuplicate> QNEquivalence::originalDuplicate() const {
    auto configuration = currentSelectionConfiguration();
    return configuration ? configuration->original(*this) : nullptr;
}

std::shared_ptr<QNDuplicate> QNEquivalence::initialOriginalDuplicate() const {
    return duplicateWithIdentifier(initialOriginalDuplicateID());
}

QNEquivalence::Duplicates QNEquivalence::selectedDuplicates() const {
    auto configuration = currentSelectionConfiguration();
    return configuration ? configuration->selected(*this) : Duplicates();
}

std::shared_ptr<QNEquivalence> QNEquivalence::model() const {
    return std::dynamic_pointer_cast<QNEquivalence>(std::const_pointer_cast<ManagedObject>(shared_from_this()));
}

ObservableManagedObject::KeysOfObjects QNEquivalence::relatedNotices(std::string_view key) const {
    KeysOfObjects notices;
    const auto& memberKeys = memberKeysFollowingEquivalenceKey(key);
    if (memberKeys.empty()) return notices;
    // Only members someone observes need the notice; computing the others' old values is wasted.
    // Most groups have none (every group a scan writes): that is found without sorting the members.
    const auto observed = [&](const QNDuplicate& member) {
        return std::any_of(memberKeys.begin(), memberKeys.end(), [&](const auto& memberKey) { return member.observationCount(memberKey) > 0; });
    };
    const auto members = toMany(kDuplicatesKey);
    if (std::none_of(members.begin(), members.end(), [&](const auto& object) {
            const auto* member = dynamic_cast<const QNDuplicate*>(object.get());
            return member && observed(*member);
        })) {
        return notices;
    }
    for (const auto& member : duplicates()) {
        for (const auto& memberKey : memberKeys) {
            if (member->observationCount(memberKey) > 0) notices.push_back({member, memberKey});
        }
    }
    return notices;
}

void QNEquivalence::readConfigurationKey(std::string_view key) const {
    if (key == kInitialSelectionConfigurationKey) {
        initialSelectionConfiguration();
    } else if (key == kCurrentSelectionConfigurationKey) {
        currentSelectionConfiguration();
    } else if (key == kAvailableSelectionConfigurationsKey) {
        availableSelectionConfigurations();
    }
}

void QNEquivalence::observedValueDidChange(std::string_view key) {
    // The cache takes the new value now, so the end of the turn does not announce it a second time.
    readConfigurationKey(key);
}

void QNEquivalence::postChangesMadeElsewhere() {
    if (isFault() || !canBeUsed()) return;
    auto announce = [&](std::string_view key, auto& cache) {
        if (!cache.isStale(*this, key)) return;
        // The will-notices read the cached value from before the change; the did-notices the new one.
        cache.setFrozen(true);
        changeOwnValue(key, relatedNotices(key), [&] { cache.setFrozen(false); });
    };
    announce(kInitialSelectionConfigurationKey, initialConfiguration_);
    announce(kCurrentSelectionConfigurationKey, currentConfiguration_);
    announce(kAvailableSelectionConfigurationsKey, availableConfigurations_);
}

void QNEquivalence::awakeFromFetch() {
    ObservableManagedObject::awakeFromFetch();
    invalidateDuplicatesByID();
}

void QNEquivalence::willTurnIntoFault() {
    if (auto viewModel = privateViewModel()) viewModel->willTurnIntoFault(*this);
    ObservableManagedObject::willTurnIntoFault();
}

void QNEquivalence::didTurnIntoFault() {
    ObservableManagedObject::didTurnIntoFault();
    privateDifferencesInfo_.reset();
    privateViewModel_.reset();
    // The decoded configurations stay: the first read after the load checks them against the stored
    // bytes, and they hold the values from before a refresh for its change notices.
    invalidateDuplicatesByID();
}

}  // namespace quorin
