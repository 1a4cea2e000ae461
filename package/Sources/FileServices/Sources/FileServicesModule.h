#pragma once
// The module object of the file services: its identifier, its resource bundle and the localised
// texts of every user-facing string of the module (FileServicesLocalizedString).
//
// The shared object is made on first use and may be replaced by assignment (setInstance), for
// instance by tests; reading and replacing it are safe from any thread, and a caller that got the
// old object keeps it alive for as long as it holds it.
//
// The bundle "quorin-package_FileServices.bundle" is looked for in a list of folders, the first
// folder holding it winning: the program's compiled-in resources, then the program's shared data
// folder ("<program folder>/../share/quorin2"), then the program's own folder. When none holds it,
// the program stops with "unable to find bundle named quorin-package_FileServices". Making a module
// also registers the module's archived classes (FileServicesArchiveClasses.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "SpecificTools/Sources/Module/BaseModule.h"

namespace quorin {

class FileServicesModule final : public BaseModule {
public:
    static constexpr const char* kBundleName = "quorin-package_FileServices";

    static std::shared_ptr<FileServicesModule> instance();
    static void setInstance(std::shared_ptr<FileServicesModule> module);

    // A module whose bundle is looked for in `bundleFolders`, in order.
    static std::shared_ptr<FileServicesModule> make(std::vector<QString> bundleFolders = defaultBundleFolders());
    static std::vector<QString> defaultBundleFolders();

    // The application's base identifier, ".", "file-services-module".
    std::string identifier() const override;
    using BaseModule::identifier;

    std::string logAuthor() const override { return "FileServicesModule"; }

private:
    explicit FileServicesModule(std::vector<QString> bundleFolders) : bundleFolders_(std::move(bundleFolders)) {}
    std::string bundleName() const override { return kBundleName; }
    std::optional<ModuleBundle> fetchBundle() const override;

    std::vector<QString> bundleFolders_;
};

// The text of `key` in the shared module's bundle (the default table when none is named), or the
// key itself when the bundle has no text for it.
std::string FileServicesLocalizedString(std::string_view key, std::optional<std::string_view> tableName = std::nullopt,
                                        std::string_view comment = {});

}  // namespace quorin
