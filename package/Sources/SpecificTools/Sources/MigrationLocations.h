#pragma once
// Where earlier installations of the product keep their files, below one set of XDG folders: the
// first generation's property lists, and another edition's settings file and persistent-content
// folder (laid out as this edition lays out its own: "<config home>/<bundle id>/UserDefaults.json"
// and "<data home>/<bundle id>/"). Every migration from another installation reads through this
// table, so a test points them all into a temporary root.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/xdg/Directories.h"

namespace quorin {

class MigrationLocations {
public:
    static constexpr const char* kSiteQuorin1Identifier = "com.tervex.site.Quorin";
    static constexpr const char* kStoreQuorin1Identifier = "com.tervex.Quorin";

    explicit MigrationLocations(std::shared_ptr<const xdg::Directories> directories) : directories_(std::move(directories)) {}
    // Over xdg::Directories::current().
    static MigrationLocations current() { return MigrationLocations(xdg::Directories::current()); }

    // The first generation's property lists in the order they are tried; the directly distributed
    // edition's own file first, and only for that edition.
    std::vector<std::filesystem::path> quorin1PreferenceFiles(bool isDirectlyDistributedEdition) const;
    // "<config home>/<bundle id>/UserDefaults.json".
    std::filesystem::path preferencesFile(const std::string& bundleID) const;
    // "<data home>/<bundle id>".
    std::filesystem::path persistentContentFolder(const std::string& bundleID) const;

private:
    std::shared_ptr<const xdg::Directories> directories_;
};

}  // namespace quorin
