/*
 * Builds the paths of other installations' settings and content from the config and data homes of
 * one Directories object. Nothing here looks at the disk, so a returned path may not exist.
 */
#include "SpecificTools/Sources/MigrationLocations.h"

namespace quorin {

std::vector<std::filesystem::path> MigrationLocations::quorin1PreferenceFiles(bool isDirectlyDistributedEdition) const {
    const auto& config = directories_->configHome();
    std::vector<std::filesystem::path> files;
    if (isDirectlyDistributedEdition) files.push_back(config / (std::string(kSiteQuorin1Identifier) + ".plist"));
    // This list sits in a folder named after its identifier, whereas the one above lies directly
    // in the config home.
    files.push_back(config / kStoreQuorin1Identifier / (std::string(kStoreQuorin1Identifier) + ".plist"));
    return files;
}

std::filesystem::path MigrationLocations::preferencesFile(const std::string& bundleID) const {
    return directories_->configHome() / bundleID / "UserDefaults.json";
}

std::filesystem::path MigrationLocations::persistentContentFolder(const std::string& bundleID) const {
    return directories_->dataHome() / bundleID;
}

}  // namespace quorin
