/*
 * Ties three sources together into one immutable preferences bundle: the settings storage, the
 * object store behind five list managers, and the data source shared with other processes. A
 * change in any of them ends in updateExtendedPreferences, which builds a fresh bundle and
 * announces it, unless the suppression counter is raised or a manager is still loading. Storage
 * changes are first written to the data source, and changes heard from the data source are
 * gathered under a mutex and read back on the main thread. Creation has to run in order: open the
 * store, construct, set up, save, then record the version.
 */
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"

#include "PreferencesWorkflow/Sources/Controller/PreferencesStoreOpening.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/DispatchContextQueues.h"

namespace quorin {

namespace {

// The storage properties the controller forwards, each observable through "storage.<key>".
constexpr const char* kForwardedKeys[] = {"developerMode",      "analyticsSendingEnabled", "loggingEventsEnabled", "mixedPreferences",
                                          "scanRules",          "autoselectionRules",      "cleaningRules"};

}  // namespace

const kv::PropertyTable& PreferencesController::propertyTable() const {
    using C = PreferencesController;
    // Built on first use and shared by all controllers, so the accessors take the controller as an
    // argument and capture no instance.
    static const auto t = [] {
        kv::PropertyTableBuilder<C> builder;
        builder.computed<std::shared_ptr<PreferencesStorage>>("storage", [](const C& c) { return c.storage(); });
        for (const char* key : kForwardedKeys) {
            // The accessors outlive the loop, so each captures its own copy of the name.
            const std::string name = key;
            builder.computed<kv::AnyValue>(
                name, [name](const C& c) { return c.storage()->valueForKey(name); },
                [name](C& c, kv::AnyValue v) {
                    // A setter called through the table has no way to return an error, so a
                    // refused value is only logged.
                    if (auto set = c.storage()->setValueForKey(name, v); !set.ok()) c.logError(set.error());
                });
            // An observer of "scanRules" is thereby told when "storage.scanRules" changes, and the
            // controller announces nothing itself for the forwarded keys.
            builder.dependent(name, {"storage." + name});
        }
        // The cast only fits the table's value type. The bundle is the same object that
        // extendedPreferences() hands out, so readers must not modify it.
        builder.computed<std::shared_ptr<Preferences>>("extendedPreferences",
                                                       [](const C& c) { return std::const_pointer_cast<Preferences>(c.extendedPreferences_); });
        builder.computed<std::vector<std::shared_ptr<QNExtensionIgnoreItemGroup>>>("extensionIgnoreItemGroups",
                                                                                   [](const C& c) { return c.extensionIgnoreItemGroups_; });
        builder.computed<std::vector<std::shared_ptr<QNNodeIgnoreItem>>>("nodeIgnoreItems", [](const C& c) { return c.nodeIgnoreItems_; });
        builder.computed<std::vector<std::shared_ptr<QNSmartSelectionRule>>>("smartSelectionRules",
                                                                             [](const C& c) { return c.smartSelectionRules_; });
        builder.computed<std::vector<std::shared_ptr<QNAlwaysSelectionRule>>>("alwaysSelectionRules",
                                                                              [](const C& c) { return c.alwaysSelectionRules_; });
        builder.computed<std::vector<std::shared_ptr<QNNeverSelectionRule>>>("neverSelectionRules",
                                                                             [](const C& c) { return c.neverSelectionRules_; });
        return builder.build();
    }();
    return t;
}

std::filesystem::path PreferencesController::persistentStoreURL(const QNDirectoriesProvider& directories) {
    return directories.URLForPersistentContent() / kPersistentStoreName;
}

PreferencesController::MigrationMode PreferencesController::startingMigrationMode(const MixedPreferences& mixedPreferences) {
    auto version = Version::parse(mixedPreferences.lastPreferencesMigrationAtVersionString());
    return MigrationMode::update(version ? *version : Globals::applicationVersion());
}

std::shared_ptr<PreferencesController> PreferencesController::create(Specification specification,
                                                                     const std::optional<std::filesystem::path>& persistentStoreURL,
                                                                     MigrationMode migrationMode) {
    auto opened = openPreferencesStore(persistentStoreURL);
    // The managers and their lists are used on the main thread only, so the context is a
    // main-queue one for a store in memory too.
    auto queue = objectstore::mainContextQueue();
    auto context = objectstore::ManagedObjectContext::create(opened.coordinator, queue);
    auto undoManager = std::make_shared<undo::UndoManager>();
    // Edits made outside a named action form one step per main-loop turn.
    undoManager->setEndOfTurnScheduler([weakQueue = std::weak_ptr<objectstore::ContextQueue>(queue)](std::function<void()> work) {
        if (auto q = weakQueue.lock()) q->atEndOfTurn(std::move(work));
    });
    context->setUndoManager(std::move(undoManager));
    // True only when a file was asked for and the coordinator ended up without one. A caller that
    // passes no URL gets false, although its store is in memory too, and so still has the version
    // recorded.
    const bool inMemory = persistentStoreURL && !opened.coordinator->storeURL();
    // The constructor is private, out of reach of make_shared, hence the plain new.
    std::shared_ptr<PreferencesController> controller(
        new PreferencesController(std::make_shared<const Specification>(std::move(specification)), std::move(context), inMemory));
    if (opened.notice) controller->log(*opened.notice);
    // Set-up cannot move into the constructor: it calls weak_from_this, which yields an empty
    // pointer until a shared_ptr owns the controller, and every callback would then do nothing.
    controller->setUp(opened.isNew ? MigrationMode::reset() : migrationMode);
    // The version says which defaults the store has: recorded by a run whose store in memory
    // took them, the next run's real store would never get them.
    if (auto saved = controller->context_->save(); !saved.ok()) {
        // The controller is still returned and usable. The version stays as it was, so the next
        // start migrates from the older one again.
        controller->logError(saved.error());
    } else if (!inMemory) {
        controller->recordMigrationVersion();
    }
    return controller;
}

PreferencesController::PreferencesController(std::shared_ptr<const Specification> specification,
                                             std::shared_ptr<objectstore::ManagedObjectContext> context, bool storeInMemory)
    : specification_(std::move(specification)), context_(std::move(context)), storeInMemory_(storeInMemory) {
    // Uses the member, because the parameter of the same purpose has already been moved from.
    saver_.setManagedObjectContext(context_);
}

// Ends the subscriptions while the managers and lists still exist. A callback already on its way
// finds its weak pointer expired and does nothing.
PreferencesController::~PreferencesController() {
    dataSourceChanges_.cancel();
    storageChanges_.cancel();
    contextChanges_.reset();
}

void PreferencesController::setUp(const MigrationMode& migrationMode) {
    // Each list a manager delivers goes through setItems, which asks for a rebuild. With the
    // counter raised those requests return at once, and the single call at the end of set-up does
    // the work for all of them.
    ++updateExtendedPreferencesSupressionCounter_;
    // The controller owns the managers and subscriptions, and they own these callbacks. A strong
    // pointer here would form a cycle and the controller would never be destroyed.
    std::weak_ptr<PreferencesController> weak = weak_from_this();
    extensionManager_ = ExtensionIgnoreItemsGroupsManager::make(context_, specification_, [weak](const auto& items) {
        if (auto self = weak.lock()) self->setItems("extensionIgnoreItemGroups", self->extensionIgnoreItemGroups_, items);
    });
    nodeManager_ = NodeIgnoreItemsManager::make(context_, specification_, [weak](const auto& items) {
        if (auto self = weak.lock()) self->setItems("nodeIgnoreItems", self->nodeIgnoreItems_, items);
    });
    smartManager_ = SmartSelectionRulesManager::make(context_, specification_, [weak](const auto& items) {
        if (auto self = weak.lock()) self->setItems("smartSelectionRules", self->smartSelectionRules_, items);
    });
    alwaysManager_ = AlwaysSelectionRulesManager::make(context_, specification_, [weak](const auto& items) {
        if (auto self = weak.lock()) self->setItems("alwaysSelectionRules", self->alwaysSelectionRules_, items);
    });
    neverManager_ = NeverSelectionRulesManager::make(context_, specification_, [weak](const auto& items) {
        if (auto self = weak.lock()) self->setItems("neverSelectionRules", self->neverSelectionRules_, items);
    });

    contextChanges_ = context_->onObjectsDidChange([weak](const objectstore::ObjectsDidChange&) {
        if (auto self = weak.lock()) self->updateExtendedPreferences();
    });
    // Naming the storage object as the sender keeps out changes posted by another storage.
    storageChanges_ = kv::NotificationCenter::defaultCenter().addObserver(
        BaseStorage::Constants::propertyValuesChangedNotification, storage().get(), [weak](const kv::Notification& notification) {
            if (auto self = weak.lock()) self->didChangeStorageValue(notification);
        });
    observeDataSource();

    {
        // What set-up loads is where the user starts from, not an edit to undo.
        undo::ScopedUndoRegistrationDisabled noUndo(*undoManager());
        for (PreferencesManagedItemsManager* manager : std::initializer_list<PreferencesManagedItemsManager*>{
                 smartManager_.get(), alwaysManager_.get(), neverManager_.get(), extensionManager_.get(), nodeManager_.get()}) {
            // One list that fails to load is logged and the remaining managers still load theirs.
            if (auto loaded = manager->load(migrationMode); !loaded.ok()) logError(loaded.error());
        }
        // Must stay inside this block: pending changes are handled while undo registration is off
        // and the counter is raised, so they leave no undo step and cause no extra rebuild.
        context_->processPendingChanges();
    }
    --updateExtendedPreferencesSupressionCounter_;
    // If a manager is still loading, this call returns without building, and a list delivered
    // later asks again through setItems.
    updateExtendedPreferences();
}

void PreferencesController::recordMigrationVersion() {
    // The version takes no part in the extended preferences.
    ++updateExtendedPreferencesSupressionCounter_;
    // Setting the text makes the storage post its change, so didChangeStorageValue writes it to
    // the data source as for any other property; only the rebuild that follows is held back.
    mixedPreferences()->setLastPreferencesMigrationAtVersionString(Globals::applicationVersion().description());
    --updateExtendedPreferencesSupressionCounter_;
}

void PreferencesController::didChangeStorageValue(const kv::Notification& notification) {
    const auto key = notification.info(BaseStorage::Constants::propertyValuesChangedKeyKey).as<std::string>();
    // A notification without a key, or with one the storage has no description for, leaves this
    // null. Nothing is written then, but the rebuild still runs.
    const auto* metainfo = key ? storage()->propertyMetaInfo(*key) : nullptr;
    if (metainfo) {
        const auto value = notification.info(BaseStorage::Constants::propertyValuesChangedValueKey);
        // A failed write is logged and does not stop the rebuild, so the extended preferences
        // follow the storage even when the data source could not take the value.
        if (auto stored = storage()->storeValue(value, *metainfo, *specification_->dataSource); !stored.ok()) logError(stored.error());
    }
    updateExtendedPreferences();
}

void PreferencesController::observeDataSource() {
    std::weak_ptr<PreferencesController> weak = weak_from_this();
    // The observer shares ownership of the key set, so a change heard while the controller is
    // being destroyed still finds a valid mutex and set.
    dataSourceChanges_ = specification_->dataSource->observeChanges([weak, changed = changedKeys_](const std::string& key) {
        {
            std::lock_guard lock(changed->mutex);
            changed->keys.insert(key);
            // One reload serves every key heard before it runs. If "a", "b" and "a" arrive in a
            // row, the first schedules the reload, the others only join the set, and the reload
            // sees "a" and "b" once each.
            if (changed->takingScheduled) return;
            changed->takingScheduled = true;
        }
        // The lock is released by now, since reloadStoredValues takes the same mutex. The weak
        // pointer is locked only inside the posted work, so the data source's thread never holds
        // the controller alive.
        dispatch::mainExecutor()->execute([weak] {
            if (auto self = weak.lock()) self->reloadStoredValues();
        });
    });
}

void PreferencesController::reloadStoredValues() {
    std::set<std::string> keys;
    {
        std::lock_guard lock(changedKeys_->mutex);
        // Taking the keys and clearing the flag happen under one lock. A key heard afterwards
        // lands in the emptied set and schedules a new reload, so none is left behind. The
        // reloading itself runs unlocked, because a change it causes may be heard by the observer,
        // which needs this mutex.
        keys.swap(changedKeys_->keys);
        changedKeys_->takingScheduled = false;
    }
    // This process's own changes are heard too, and read back as what the storage already holds.
    for (const auto& key : keys) {
        if (storage()->reloadValue(key, *specification_->dataSource, specification_->defaultValuesInfo)) {
            log("Did take " + key + " as another process stored it");
        }
    }
}

void PreferencesController::updateExtendedPreferences() {
    // A counter and not a flag, so that suppressed sections can nest: the inner one ending does
    // not let rebuilds through while the outer one is still open.
    if (updateExtendedPreferencesSupressionCounter_ > 0) return;
    for (const PreferencesManagedItemsManager* manager : std::initializer_list<const PreferencesManagedItemsManager*>{
             nodeManager_.get(), extensionManager_.get(), smartManager_.get(), alwaysManager_.get(), neverManager_.get()}) {
        // A bundle built now would lack the rules of a list that has not arrived.
        if (!manager || manager->isLoading()) return;
    }
    // Keeps the build from re-entering itself: an observer of the new bundle that changes a
    // preference comes back here and returns at the first check.
    ++updateExtendedPreferencesSupressionCounter_;
    // Exceptions are caught so that the counter is lowered again; left raised, it would block
    // every later rebuild.
    try {
        buildExtendedPreferences();
    } catch (const std::exception& exception) {
        // The previous extended preferences stay.
        log(std::string("Did fail to build the extended preferences: ") + exception.what());
    }
    --updateExtendedPreferencesSupressionCounter_;
}

void PreferencesController::buildExtendedPreferences() {
    // The rules from the lists are added to a copy, so the storage's own object, which is what
    // gets saved, never contains them.
    auto scanRules = ExtendedScanRules::makeCopy(*storage()->scanRules());
    scanRules->setExclusionRulesByPath(nodeManager_->exclusionRulesByPath());
    scanRules->setExclusionRulesByPathExtension(extensionManager_->exclusionRulesByPathExtension());
    auto autoselectionRules = ExtendedAutoselectionRules::makeCopy(*storage()->autoselectionRules());
    std::vector<SmartSelectionRuleInfoPtr> infos;
    for (const auto& rule : smartSelectionRules_) {
        auto info = rule->ruleInfo();
        if (info) {
            infos.push_back(*info);
        } else {
            // One unreadable rule is left out and the bundle is still built from the others.
            logError(info.error(), {LoggingContextTag::jobDescription("skipping an unreadable smart selection rule")});
        }
    }
    autoselectionRules->setSmartSelectionRuleInfos(std::move(infos));
    autoselectionRules->setAlwaysSelectPaths(alwaysManager_->enabledPaths());
    autoselectionRules->setNeverSelectPaths(neverManager_->enabledPaths());
    // The cleaning rules take nothing from the managers' lists, so they go in as the storage holds
    // them.
    auto built = std::make_shared<const Preferences>(resolver(), std::move(scanRules), std::move(autoselectionRules), storage()->cleaningRules());
    // The two calls must enclose the assignment, so that observers are told both before and after
    // the pointer changes. Each build makes a new object, and a holder of the earlier bundle keeps
    // it unchanged.
    willChangeValueForKey("extendedPreferences");
    extendedPreferences_ = built;
    didChangeValueForKey("extendedPreferences");
    ++rebuildCount_;
    (void)extendedPreferencesPromise_.complete(built);  // only the first completes the future
}

bool PreferencesController::canAddNodeToIgnoreList(const FileUrl& url) const {
    // Only asks whether the manager would accept the URL; nothing is added.
    return nodeManager_->canAcceptItemURL(url).has_value();
}

void PreferencesController::addNodesToIgnoreList(const std::vector<FileUrl>& urls, bool enableUndo) {
    nodeManager_->addItems(urls, enableUndo);
}

bool PreferencesController::canRemoveNodeToIgnoreList(const FileUrl& url) const {
    // Items are looked up by abbreviated path, not by URL. A URL without such a path counts as not
    // removable, as does a path with no editable item.
    auto path = resolver()->abbreviatedPathForURL(url);
    return path && nodeManager_->editableItem(*path) != nullptr;
}

void PreferencesController::removeNodesFromIgnoreList(const std::vector<FileUrl>& urls, bool /*enableUndo*/) {
    (void)nodeManager_->removeItems(urls);
}

bool PreferencesController::canAddExtensionToIgnoreList(const FileUrl& url) const {
    return extensionManager_->canAddPathExtension(foldedPathExtension(url));
}

void PreferencesController::addExtensionToIgnoreList(const FileUrl& url) { extensionManager_->importItems({url}); }

void PreferencesController::addSmartSelectionRuleInfo(const SmartSelectionRuleInfo& info) { smartManager_->addRule(info); }

Result<void> PreferencesController::save() { return context_->save(); }

std::optional<Error> PreferencesController::listsLoadFailure() const {
    for (const PreferencesManagedItemsManager* manager : std::initializer_list<const PreferencesManagedItemsManager*>{
             nodeManager_.get(), extensionManager_.get(), smartManager_.get(), alwaysManager_.get(), neverManager_.get()}) {
        // Managers are asked in a fixed order, so if both the extension list and the never-select
        // list failed, the extension list's error is returned. A manager not yet created is passed
        // over.
        if (manager && manager->firstFetchFailure()) return manager->firstFetchFailure();
    }
    return std::nullopt;
}

}  // namespace quorin
