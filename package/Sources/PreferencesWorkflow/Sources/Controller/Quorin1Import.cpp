// Importing the first generation's preferences (PreferencesController.h).

#include <algorithm>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Imports the first generation's preferences into the current ones. The candidate files are tried
// in order, and the first that both reads and yields a model is used. Its settings overwrite the
// current ones, while its list entries are handed to the managers as additions. A flag in the
// mixed preferences keeps a completed import from running again.
std::optional<Quorin1PreferencesModel> firstQuorin1Model(const MigrationLocations& locations) {
    const bool isSite = TargetKind::currentKind() == TargetKind::Kind::site;
    for (const auto& file : locations.quorin1PreferenceFiles(isSite)) {
        auto read = readPropertyListFile(file);
        if (!read.ok()) continue;
        if (auto model = quorin1PreferencesModel(*read)) return model;
    }
    return std::nullopt;
}

}  // namespace

void PreferencesController::migrateQuorin1Preferences(MigrationLocations locations) {
    extendedPreferencesFuture().onComplete(dispatch::mainExecutor(), [self = shared_from_this(), locations = std::move(locations)](const auto&) {
        auto mixed = self->mixedPreferences();
        if (mixed->alreadyMigratedFromQ1()) return;
        const auto model = firstQuorin1Model(locations);
        if (model) self->applyQuorin1Preferences(*model);
        // Without a model the flag stays false, so a later call searches the files again.
        mixed->set_alreadyMigratedFromQ1(model.has_value());
    });
}

void PreferencesController::applyQuorin1Preferences(const Quorin1PreferencesModel& model) {
    cleaningRules()->setRemoveEmptyDirectories(model.removeEmptyFolders);
    // An absent size leaves the current threshold alone, unlike the empty-folder setting above,
    // which is overwritten by every import.
    if (model.minScanSize) scanRules()->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(*model.minScanSize));

    // The groups added here count as current for the later ones, whenever the list catches up.
    std::vector<std::string> addedNow;
    // An absent list becomes an empty one and the loop does nothing.
    for (const auto& group : model.extensionIgnoreItemsList.value_or(std::vector<PreferencesExtensionsItem>{})) {
        std::vector<std::string> remaining;
        for (const auto& extension : group.pathExtensions) {
            // If jpg is already listed and the groups are [jpg, tmp] and [tmp, bak], the first
            // adds only tmp and the second only bak. The comparison is exact, so it tells upper
            // from lower case.
            if (extension.empty() || std::find(addedNow.begin(), addedNow.end(), extension) != addedNow.end()) continue;
            const bool listed = std::any_of(extensionIgnoreItemGroups_.begin(), extensionIgnoreItemGroups_.end(), [&](const auto& current) {
                const auto extensions = current->pathExtensions();
                return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
            });
            if (!listed) remaining.push_back(extension);
        }
        // A group whose extensions are all known already is dropped, so no empty group is added.
        if (remaining.empty()) continue;
        extensionManager_->addGroup(remaining, group.enabled);
        addedNow.insert(addedNow.end(), remaining.begin(), remaining.end());
    }
    if (model.nodeIgnoreItemsList && !model.nodeIgnoreItemsList->empty()) nodeManager_->addPreferencesItems(*model.nodeIgnoreItemsList, true);
    // Only an absent list is skipped here; an empty one is still passed on, unlike the node items
    // above.
    if (model.alwaysSelectItemsList) alwaysManager_->selectLocations(*model.alwaysSelectItemsList);
    if (model.neverSelectItemsList) neverManager_->selectLocations(*model.neverSelectItemsList);
}

}  // namespace quorin
