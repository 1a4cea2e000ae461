// The defaults document of PreferencesController: reading it, building it from the current
// preferences, and restoring the defaults from it.
#include <QFile>

#include <cstdlib>

#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/Controller/RemoteConfigValues.h"
#include "PreferencesWorkflow/Sources/PreferencesWorkflowError.h"
#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"
#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

namespace {

// Reads the module's defaults document, turns the current settings and lists into one document,
// and puts defaults back. Property defaults go from the specification into the storage, while the
// lists are reloaded by their managers in reset mode, inside one named undo action followed by a
// save. Values from a remote configuration are applied here too, each after a check of its own. A
// list item that cannot be exported or a remote value that is refused is logged and passed over,
// so the others still go through.
template <typename Item, typename Export>
Value exportedItems(const std::vector<std::shared_ptr<Item>>& items, Export&& exportOne, const PreferencesController& owner) {
    auto array = Value::array();
    for (const auto& item : items) {
        auto exported = exportOne(*item);
        if (exported.ok()) {
            array.append(static_cast<const Value&>(*exported));
        } else {
            owner.logError(exported.error(), {LoggingContextTag::jobDescription("leaving an item out of the preferences document")});
        }
    }
    return array;
}

}  // namespace

// The document is read on the first call and kept for the life of the process, so later changes to
// the file have no effect and the returned reference stays valid.
const Value& PreferencesController::Constants::defaultValuesInfo() {
    static const Value document = [] {
        const auto path = PreferencesWorkflowModule::instance().resourcePath(PreferencesWorkflowModule::kDefaultsDocumentName);
        // A missing file counts as a document without entries, whereas a file that is there but
        // does not read stops the process below.
        if (!QFile::exists(QString::fromStdString(path))) return Value::object();
        auto read = fetchDefaultValuesInfo(path);
        // The document ships with the module: one that does not read is a build defect.
        if (!read.ok()) {
            Logger::instance().logError(read.error(), "PreferencesController", {});
            std::abort();
        }
        return *read;
    }();
    return document;
}

// An unopened file, contents that do not parse and a root that is not an object all give the same
// error, so the caller cannot tell them apart.
Result<Value> PreferencesController::fetchDefaultValuesInfo(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return PreferencesWorkflowError::make(PreferencesWorkflowError::didFailToImportDefaultValues);
    const QByteArray contents = file.readAll();
    // The view only borrows the bytes, so contents has to stay alive until the parse is done.
    auto parsed = Value::parse(std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
    if (!parsed.ok() || !parsed->isObject()) return PreferencesWorkflowError::make(PreferencesWorkflowError::didFailToImportDefaultValues);
    return *parsed;
}

Value PreferencesController::buildDefaultValuesInfo() const {
    auto values = Value::object();
    for (const auto& metainfo : storage()->propertyMetainfos()) {
        auto json = jsonFromStorageValue(metainfo.serializableValue(storage()->valueForKey(metainfo.name()), false));
        // A property whose value does not convert, or converts to none, is left out without a log
        // entry: its key is absent from the result rather than present with an empty value.
        if (json.ok() && !json->isNone()) values.set(metainfo.name(), std::move(*json));
    }
    auto document = Value::object();
    document.set(PreferencesStorage::kPreferenceValuesKey, std::move(values));
    const auto ignoreItem = [](const auto& item) { return item.exportJSONObject(); };
    document.set(extensionManager_->memberName(), exportedItems(extensionIgnoreItemGroups_, ignoreItem, *this));
    document.set(nodeManager_->memberName(), exportedItems(nodeIgnoreItems_, ignoreItem, *this));
    // A smart rule has to yield its rule info before it can be exported. If that fails, the error
    // goes back to exportedItems, which drops this one rule and keeps the rest of the list. The
    // return type is spelled out so that both the error and the exported value fit it.
    document.set(smartManager_->memberName(), exportedItems(smartSelectionRules_, [](const QNSmartSelectionRule& rule) -> Result<Value> {
        auto info = rule.ruleInfo();
        if (!info) return info.error();
        return (*info)->exportJSON();
    }, *this));
    document.set(alwaysManager_->memberName(), exportedItems(alwaysSelectionRules_, ignoreItem, *this));
    document.set(neverManager_->memberName(), exportedItems(neverSelectionRules_, ignoreItem, *this));
    return document;
}

void PreferencesController::restoreDefaultPropertyValues() {
    storage()->restoreDefaultPropertyValues(*specification_->dataSource, specification_->defaultValuesInfo);
}

Result<void> PreferencesController::restoreDefaultIgnoreItems() {
    return resetAndSave("Restore Default Ignore Extensions", {extensionManager_.get(), nodeManager_.get()});
}

Result<void> PreferencesController::restoreDefaultSelectionRules() {
    return resetAndSave("Restore Selection Rules", {smartManager_.get(), alwaysManager_.get(), neverManager_.get()});
}

Result<void> PreferencesController::resetAndSave(const std::string& actionNameKey, const std::vector<PreferencesManagedItemsManager*>& managers) {
    auto* undo = undoManager();
    if (!undo) return {};
    // The action below writes to this variable by reference, and it is returned after the save.
    Result<void> outcome;
    undo::performActionNamed(*undo, PreferencesWorkflowModule::localized(actionNameKey), [&](undo::UndoManager&) {
        for (auto* manager : managers) {
            // One manager's failure does not stop the others, and the first error is the one kept.
            // If the first and third of three managers fail, both errors are logged, the second is
            // still reset and the first one's error is returned.
            if (auto loaded = manager->load(MigrationMode::reset()); !loaded.ok()) {
                logError(loaded.error());
                if (outcome.ok()) outcome = loaded.error();
            }
        }
        // Done inside the action, so that the managers' changes are processed while the named undo
        // action is still open.
        context_->processPendingChanges();
    });
    // The save runs even if a manager failed to load, so the lists that were reset are still
    // stored. A save error takes precedence over an earlier load error.
    if (auto saved = context_->save(); !saved.ok()) {
        // The restored items stay in the context; the next save writes them.
        logError(saved.error(), {LoggingContextTag::jobDescription(actionNameKey)});
        return saved.error();
    }
    return outcome;
}

void PreferencesController::applyValuesFromRemoteConfig(const Value& values) {
    if (!values.isObject()) {
        log("Did skip the remote configuration: it is no dictionary");
        return;
    }
    for (const auto& keyPath : values.keys()) {
        // The key path and value set below are those the check hands back, not the raw ones
        // received. A refusal or a failed set affects only its own key, and values set earlier in
        // the loop stay set.
        auto check = checkRemoteConfigValue(keyPath, values[keyPath]);
        if (!check.accepted) {
            log("Did skip a remote configuration value: " + check.refusal);
            continue;
        }
        if (auto set = setValueForKeyPath(check.accepted->keyPath, check.accepted->value); !set.ok()) {
            logError(set.error(), {LoggingContextTag::jobDescription("applying the remote configuration to " + keyPath)});
        }
    }
}

}  // namespace quorin
