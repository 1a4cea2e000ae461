// Taking over another installed edition's preferences (PreferencesController.h).

#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/Migration/OtherEditionSource.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Takes over the preferences of another edition installed on the same machine. Once this
// controller's extended preferences are ready, the installed editions are tried in turn until one
// has defaults that can be read. Its values and its store are then opened as a second controller,
// created without migration, from which the lists and settings are copied into this one. The lists
// are saved before the settings are touched. Whether or not anything was taken over, the step that
// ends the run calls the caller's callback.
constexpr const char* kMigratedKeyPrefix = "preferences-workflow-module.";

// Removes every object of the list from the context.
template <typename Item>
Result<void> deleteAllOf(objectstore::ManagedObjectContext& context, std::vector<std::shared_ptr<Item>> items) {
    // The items arrive by value, so the loop keeps walking its own copy even if a deletion changes
    // the controller's list. The first failure ends it with the earlier deletions still pending in
    // the context, which takeOverPreferences then resets.
    for (const auto& item : items) {
        if (auto deleted = context.deleteObject(item); !deleted.ok()) return deleted;
    }
    return {};
}

// Inserts new rules into the given context instead of reusing the source's objects, which belong
// to the other controller. Nothing is saved here.
template <typename Rule>
void copySelectionRules(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<Rule>>& rules) {
    for (const auto& rule : rules) {
        auto copy = context.insertNewObject<Rule>();
        copy->setEnabled(rule->enabled());
        copy->setHidden(rule->hidden());
        copy->setOrder(rule->order());
        copy->setPath(rule->path());
    }
}

}  // namespace

// Waits for the extended preferences, so the lists to be replaced have been dealt with before the
// takeover starts. The captured self keeps the controller alive until then.
void PreferencesController::migrateQuorin2Preferences(std::function<void()> callback, MigrationLocations locations) {
    extendedPreferencesFuture().onComplete(
        dispatch::mainExecutor(), [self = shared_from_this(), callback = std::move(callback), locations = std::move(locations)](const auto&) {
            self->migrateFromOtherEdition(locations, callback);
        });
}

void PreferencesController::migrateFromOtherEdition(const MigrationLocations& locations, const std::function<void()>& done) {
    // The first edition whose defaults can be read is the only one used. If the first does not
    // read and the second does, a third is not looked at, even if the second's store then fails to
    // open.
    for (const auto& edition : TargetKind::current().findOtherInstalledTargets()) {
        const auto installation = edition.urlOfInstance();
        if (!installation) continue;
        const std::string bundleID = edition.bundleID();
        // With an equal identifier the folders looked up below would be this installation's own,
        // and it would be migrating from itself.
        if (bundleID == Globals::baseIdentifier()) {
            log("Not migrating preferences from " + bundleID + ": its folders are this installation's own");
            continue;
        }
        const auto preferencesFile = locations.preferencesFile(bundleID);
        auto values = readOtherEditionDefaults(preferencesFile);
        if (!values.ok()) {
            logError(values.error(), std::optional<std::string>("Reading another edition's preferences"), preferencesFile);
            continue;
        }
        log("Will migrate preferences from app installed at " + installation->string() + " from preferences at " +
            preferencesFile.string());
        migrateFromEditionFiles(*values, locations.persistentContentFolder(bundleID) / kPersistentStoreName, done);
        return;
    }
    done();
}

void PreferencesController::migrateFromEditionFiles(const std::map<std::string, Value>& values, const std::filesystem::path& storeFile,
                                                    const std::function<void()>& done) {
    auto opened = openOtherEditionStore(storeFile);
    if (!opened.ok()) {
        logError(opened.error(), std::optional<std::string>("Opening another edition's preferences store"), storeFile);
        done();
        return;
    }
    // Holds the private copy until the copy of the preferences has run.
    std::shared_ptr<objectstore::ForeignDatabase> store(std::move(*opened));

    Specification specification;
    // The second controller gets a storage of its own and a data source over the values just read.
    // It shares only the defaults document and the resolver with this one, which keeps its work
    // apart from the current settings.
    specification.storage = PreferencesStorage::make();
    specification.dataSource = std::make_shared<DictionaryPreferencesDataSource>(values);
    specification.defaultValuesInfo = specification_->defaultValuesInfo;
    specification.resolver = specification_->resolver;
    // This has to come before create, which takes the specification over and expects its storage
    // to be restored already.
    specification.storage->restoreAllValues(*specification.dataSource, specification.defaultValuesInfo, kMigratedKeyPrefix);
    auto source = PreferencesController::create(std::move(specification), store->openedFile(), MigrationMode::noMigration());
    // A store in memory would not hold the other edition's lists, and copying from it would
    // replace this installation's lists all the same.
    if (source->isStoreInMemory()) {
        log("Not migrating preferences: the other edition's store could not be used: " + storeFile.string());
        done();
        return;
    }
    // Both source and store are captured because the lists are read only when this callback runs.
    // The callback calls done after a failure as well as after a success.
    source->extendedPreferencesFuture().onComplete(dispatch::mainExecutor(), [self = shared_from_this(), source, store, storeFile, done](const auto&) {
        // A list that cannot be read would replace this installation's with nothing.
        if (auto failure = source->listsLoadFailure()) {
            self->logError(*failure, std::optional<std::string>("Reading another edition's preferences store"), storeFile);
        } else if (auto taken = self->takeOverPreferences(*source); !taken.ok()) {
            self->logError(taken.error());
        }
        done();
    });
}

Result<void> PreferencesController::takeOverPreferences(const PreferencesController& source) {
    auto& context = *context_;
    // Earlier edits are written first, so that going back to the saved state below drops only
    // what this step changed.
    if (auto saved = context.save(); !saved.ok()) return saved;
    // All five lists share one save. If the node items cannot be deleted after the extension
    // groups were replaced, the save is skipped and the reset drops the changes to both.
    auto replaced = replaceListsWith(source);
    if (replaced.ok()) replaced = context.save();
    if (!replaced.ok()) {
        // A half-replaced ignore list left in the context would be written by the next save; the
        // managers' lists fetch the saved ones again.
        context.reset();
        return replaced;
    }
    // The settings follow only once the lists are stored, so a failure takes over nothing.
    mixedPreferences()->migrate(*source.mixedPreferences());
    scanRules()->migrate(*source.scanRules());
    autoselectionRules()->migrate(*source.autoselectionRules());
    cleaningRules()->migrate(*source.cleaningRules());
    return {};
}

// Handles each list in the same order: first the current items are deleted, then copies of the
// source's are inserted, so that no new copy is among the items deleted. It returns at the first
// failure with the context half changed, and the caller has to save or reset it.
Result<void> PreferencesController::replaceListsWith(const PreferencesController& source) {
    auto& context = *context_;
    if (auto removed = deleteAllOf(context, extensionIgnoreItemGroups_); !removed.ok()) return removed;
    for (const auto& group : source.extensionIgnoreItemGroups()) {
        auto copy = context.insertNewObject<QNExtensionIgnoreItemGroup>();
        copy->setupWithProto(*group);
        copy->setPathExtensions(group->pathExtensions());
    }
    if (auto removed = deleteAllOf(context, nodeIgnoreItems_); !removed.ok()) return removed;
    for (const auto& node : source.nodeIgnoreItems()) {
        auto copy = context.insertNewObject<QNNodeIgnoreItem>();
        copy->setupWithProto(*node);
        copy->setPath(node->path());
        copy->setForceWhitelistedPaths(node->forceWhitelistedPaths());
    }
    if (auto removed = deleteAllOf(context, smartSelectionRules_); !removed.ok()) return removed;
    for (const auto& rule : source.smartSelectionRules()) {
        auto copy = context.insertNewObject<QNSmartSelectionRule>();
        copy->setIsEnabled(rule->isEnabled());
        copy->setOrder(rule->order());
        // The stored value is passed on as it is, without going through the rule info, so the copy
        // does not depend on the rule being readable here.
        copy->setValue("privateData", rule->value("privateData"));
    }
    if (auto removed = deleteAllOf(context, alwaysSelectionRules_); !removed.ok()) return removed;
    copySelectionRules(context, source.alwaysSelectionRules());
    if (auto removed = deleteAllOf(context, neverSelectionRules_); !removed.ok()) return removed;
    copySelectionRules(context, source.neverSelectionRules());
    return {};
}

}  // namespace quorin
