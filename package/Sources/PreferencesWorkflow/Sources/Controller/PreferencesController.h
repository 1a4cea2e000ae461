#pragma once
// PreferencesController: the one object through which the application reads and changes its
// preferences. It owns the restored storage (every change written back to the data source), the
// preferences store with the ignore list and the selection rules (five managers on a main-queue
// context with its own undo manager), and the extended preferences: a new Preferences bundle built
// on every change of the storage, of the store or of the managers' lists, and never while set-up
// or a manager's first fetch is under way, so set-up costs the same number of rebuilds whatever
// the lists hold.
//
// The settings file is shared with the application's other processes (a second launch while one
// runs): what another process stores reaches the storage here, on the main thread, as the data
// source hears of it, and the extended preferences follow.
//
// kv: "storage", the seven forwarded keys (developerMode, analyticsSendingEnabled,
// loggingEventsEnabled, mixedPreferences, scanRules, autoselectionRules, cleaningRules, each
// dependent on "storage.<key>"), "extendedPreferences" and the five item arrays are observable;
// remote values reach the storage through key paths of these. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesSpecification.h"
#include "PreferencesWorkflow/Sources/Managers/ExtensionIgnoreItemsGroupsManager.h"
#include "PreferencesWorkflow/Sources/Managers/NodeIgnoreItemsManager.h"
#include "PreferencesWorkflow/Sources/Managers/SelectionRulesManager.h"
#include "PreferencesWorkflow/Sources/Managers/SmartSelectionRulesManager.h"
#include "PreferencesWorkflow/Sources/Migration/Quorin1PreferencesModel.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/Sources/MigrationLocations.h"
#include "SpecificTools/Sources/QNDirectoriesProvider.h"
#include "Tools/Sources/CoreData/ManagedObjectContextSaver.h"
#include "platform/dispatch/Future.h"
#include "platform/kv/Object.h"

namespace quorin {

class PreferencesController final : public kv::Object,
                                    public PreferencesProvider,
                                    public LoggingObject,
                                    public std::enable_shared_from_this<PreferencesController> {
public:
    using Specification = PreferencesSpecification;
    using MigrationMode = PreferencesManagedItemsManagerMigrationMode;
    static constexpr const char* kPersistentStoreName = "permanent.db";

    struct Constants {
        // The shipped defaults document, read once; empty without the resource. A resource that is
        // present but unreadable is a build defect and stops the program.
        static const Value& defaultValuesInfo();
    };

    // Opens the store (in memory without a URL) and builds the controller; a new store loads in
    // reset whatever `migrationMode` says. The running version is recorded as the last migration's
    // only once the lists are saved, and never when the store file could not be used.
    static std::shared_ptr<PreferencesController> create(Specification specification,
                                                         const std::optional<std::filesystem::path>& persistentStoreURL,
                                                         MigrationMode migrationMode);
    // "permanent.db" in the persistent-content folder.
    static std::filesystem::path persistentStoreURL(const QNDirectoriesProvider& directories);
    // The migration mode the application starts with: update from the version of the last
    // migration, or from the running version when that text does not parse.
    static MigrationMode startingMigrationMode(const MixedPreferences& mixedPreferences);
    ~PreferencesController() override;

    std::string logAuthor() const override { return "PreferencesController"; }
    const kv::PropertyTable& propertyTable() const override;

    const Specification& specification() const { return *specification_; }
    const std::shared_ptr<PreferencesStorage>& storage() const { return specification_->storage; }
    const std::shared_ptr<const TZURLResolver>& resolver() const { return specification_->resolver; }
    const std::shared_ptr<objectstore::ManagedObjectContext>& managedObjectContext() const { return context_; }
    undo::UndoManager* undoManager() const { return context_->undoManager(); }
    // False when the store file could not be used and this run keeps its preferences in memory.
    bool isStoreInMemory() const { return storeInMemory_; }
    // The first error met by a manager's first fetch of its list (in the managers' order): the
    // store opened, yet a list of it cannot be read. None once every list was read.
    std::optional<Error> listsLoadFailure() const;

    // --- forwarded to the storage
    bool developerMode() const override { return storage()->developerMode(); }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return storage()->mixedPreferences(); }
    std::shared_ptr<ScanRules> scanRules() const { return storage()->scanRules(); }
    std::shared_ptr<AutoselectionRules> autoselectionRules() const { return storage()->autoselectionRules(); }
    std::shared_ptr<CleaningRules> cleaningRules() const { return storage()->cleaningRules(); }

    // --- extended preferences
    PreferencesPtr extendedPreferences() const override { return extendedPreferences_; }
    // Completes with the first extended preferences.
    dispatch::Future<PreferencesPtr> extendedPreferencesFuture() const { return extendedPreferencesPromise_.future(); }
    void updateExtendedPreferences();
    // How many times the extended preferences were built.
    std::int64_t rebuildCount() const { return rebuildCount_; }

    // --- managers and their items
    ExtensionIgnoreItemsGroupsManager& extensionIgnoreItemsGroupsManager() const { return *extensionManager_; }
    NodeIgnoreItemsManager& nodeIgnoreItemsManager() const { return *nodeManager_; }
    SmartSelectionRulesManager& smartSelectionRulesManager() const { return *smartManager_; }
    AlwaysSelectionRulesManager& alwaysSelectionRulesManager() const { return *alwaysManager_; }
    NeverSelectionRulesManager& neverSelectionRulesManager() const { return *neverManager_; }
    const std::vector<std::shared_ptr<QNExtensionIgnoreItemGroup>>& extensionIgnoreItemGroups() const { return extensionIgnoreItemGroups_; }
    const std::vector<std::shared_ptr<QNNodeIgnoreItem>>& nodeIgnoreItems() const { return nodeIgnoreItems_; }
    const std::vector<std::shared_ptr<QNSmartSelectionRule>>& smartSelectionRules() const { return smartSelectionRules_; }
    const std::vector<std::shared_ptr<QNAlwaysSelectionRule>>& alwaysSelectionRules() const { return alwaysSelectionRules_; }
    const std::vector<std::shared_ptr<QNNeverSelectionRule>>& neverSelectionRules() const { return neverSelectionRules_; }

    // --- PreferencesProvider
    bool canAddNodeToIgnoreList(const FileUrl& url) const override;
    void addNodesToIgnoreList(const std::vector<FileUrl>& urls, bool enableUndo) override;
    bool canRemoveNodeToIgnoreList(const FileUrl& url) const override;
    void removeNodesFromIgnoreList(const std::vector<FileUrl>& urls, bool enableUndo) override;
    bool canAddExtensionToIgnoreList(const FileUrl& url) const override;
    void addExtensionToIgnoreList(const FileUrl& url) override;
    void addSmartSelectionRuleInfo(const SmartSelectionRuleInfo& info) override;
    void alwaysSelectLocation(const FileUrl& url) override { alwaysManager_->alwaysSelectLocationURLs({url}); }
    void neverSelectLocation(const FileUrl& url) override { neverManager_->neverSelectLocationURLs({url}); }
    void alwaysSelectLocationURLs(const std::vector<FileUrl>& urls) { alwaysManager_->alwaysSelectLocationURLs(urls); }
    void neverSelectLocationURLs(const std::vector<FileUrl>& urls) { neverManager_->neverSelectLocationURLs(urls); }

    // --- the defaults document (PreferencesDocument.cpp)
    // The document of the current preferences (six members); an item whose export fails is left out.
    Value buildDefaultValuesInfo() const;
    // Reads a document; anything but a readable JSON object fails with 41002.
    static Result<Value> fetchDefaultValuesInfo(const std::string& path);
    void restoreDefaultPropertyValues();
    // Each resets its lists to the document as one named undoable action and saves; a failed save
    // is logged and returned, and the restored items stay.
    Result<void> restoreDefaultIgnoreItems();
    Result<void> restoreDefaultSelectionRules();
    // Applies the remote configuration's values whose key path is allowed and whose value has the
    // allowed type, shape and range; everything else is logged and skipped.
    void applyValuesFromRemoteConfig(const Value& values);

    // Saves the store's context now when it has changes.
    Result<void> save();

    // --- taking over another installed edition's preferences (PreferencesMigration.cpp)
    // Once the extended preferences exist: the first other installed edition (in the editions'
    // order) whose settings file reads is migrated, and no later one. Its store is read from a
    // private copy; the ignore list and the selection rules become exactly that edition's, the
    // settings objects take its values of the properties marked for migration, and all of it is
    // saved at once, only after the source has loaded. An edition whose folders are this
    // edition's own is passed over. An unreadable, damaged or newer store migrates nothing.
    // `callback` runs once on the main queue when done, whatever the outcome.
    void migrateQuorin2Preferences(std::function<void()> callback, MigrationLocations locations = MigrationLocations::current());

    // --- the first generation's preferences (Quorin1Import.cpp)
    // Once the extended preferences exist, unless already done: the first of the first
    // generation's property lists that reads as a dictionary is applied, and
    // alreadyMigratedFromQ1 says whether one was found (so a later launch tries again when none
    // was).
    void migrateQuorin1Preferences(MigrationLocations locations = MigrationLocations::current());
    // Adds the model's lists to the current ones (keeping what is there) and sets the minimum size
    // and the removal of emptied folders from it.
    void applyQuorin1Preferences(const Quorin1PreferencesModel& model);

private:
    PreferencesController(std::shared_ptr<const Specification> specification, std::shared_ptr<objectstore::ManagedObjectContext> context,
                          bool storeInMemory);
    void setUp(const MigrationMode& migrationMode);
    // Records the running version as the one the store's lists were last migrated at.
    void recordMigrationVersion();
    void migrateFromOtherEdition(const MigrationLocations& locations, const std::function<void()>& done);
    void migrateFromEditionFiles(const std::map<std::string, Value>& values, const std::filesystem::path& storeFile,
                                 const std::function<void()>& done);
    // Replaces this controller's lists by the source's and saves them, then takes the source's
    // settings; on any failure the context goes back to its saved state and nothing is taken over.
    Result<void> takeOverPreferences(const PreferencesController& source);
    // Deletes and inserts in the context only, unsaved.
    Result<void> replaceListsWith(const PreferencesController& source);
    void didChangeStorageValue(const kv::Notification& notification);
    // Hears the data source's changes on any thread and takes them on the main thread, every key
    // heard until then in one turn.
    void observeDataSource();
    void reloadStoredValues();
    void buildExtendedPreferences();
    Result<void> resetAndSave(const std::string& actionNameKey, const std::vector<PreferencesManagedItemsManager*>& managers);

    template <typename Item>
    void setItems(const char* key, std::vector<std::shared_ptr<Item>>& field, const std::vector<std::shared_ptr<Item>>& items) {
        assign(key, field, items);
        updateExtendedPreferences();
    }

    std::shared_ptr<const Specification> specification_;
    std::shared_ptr<objectstore::ManagedObjectContext> context_;
    bool storeInMemory_;
    ManagedObjectContextSaver saver_;
    PreferencesPtr extendedPreferences_;
    dispatch::Promise<PreferencesPtr> extendedPreferencesPromise_;
    std::unique_ptr<ExtensionIgnoreItemsGroupsManager> extensionManager_;
    std::unique_ptr<NodeIgnoreItemsManager> nodeManager_;
    std::unique_ptr<SmartSelectionRulesManager> smartManager_;
    std::unique_ptr<AlwaysSelectionRulesManager> alwaysManager_;
    std::unique_ptr<NeverSelectionRulesManager> neverManager_;
    std::vector<std::shared_ptr<QNExtensionIgnoreItemGroup>> extensionIgnoreItemGroups_;
    std::vector<std::shared_ptr<QNNodeIgnoreItem>> nodeIgnoreItems_;
    std::vector<std::shared_ptr<QNSmartSelectionRule>> smartSelectionRules_;
    std::vector<std::shared_ptr<QNAlwaysSelectionRule>> alwaysSelectionRules_;
    std::vector<std::shared_ptr<QNNeverSelectionRule>> neverSelectionRules_;
    std::int64_t updateExtendedPreferencesSupressionCounter_ = 0;
    std::int64_t rebuildCount_ = 0;
    objectstore::ManagedObjectContext::Subscription contextChanges_;
    kv::Subscription storageChanges_;
    // The keys the data source said changed, not taken yet; shared with its observer.
    struct ChangedKeys {
        std::mutex mutex;
        std::set<std::string> keys;
        bool takingScheduled = false;
    };
    std::shared_ptr<ChangedKeys> changedKeys_ = std::make_shared<ChangedKeys>();
    defaults::Subscription dataSourceChanges_;
};

}  // namespace quorin
