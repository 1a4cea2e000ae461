/*
 * Ties the launcher's identifier and program path to an autostart entry and passes reads and
 * switches on to it. An empty base identifier leaves the entry unset, which the other methods
 * check before using it.
 */
#include "PreferencesWorkflow/Sources/LoginItem/LoginItem.h"

#include <iostream>
#include <system_error>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"

namespace quorin {

std::shared_ptr<LoginItem> LoginItem::makeDefault() {
    return std::make_shared<LoginItem>(Globals::baseIdentifier(), xdg::Directories::current(), launcherProgram(), TZAppName());
}

LoginItem::LoginItem(const std::string& baseIdentifier, std::shared_ptr<const xdg::Directories> directories,
                     std::filesystem::path launcher, std::string displayName) {
    if (baseIdentifier.empty()) return;
    bundleIdentifier_ = baseIdentifier + kBundleIdentifierSuffix;
    // The file name builds on the identifier set just above: "org.example.app" gives
    // "org.example.app.LoginItem.desktop".
    entry_.emplace(std::move(directories), *bundleIdentifier_ + ".desktop", std::move(launcher), std::move(displayName));
}

bool LoginItem::isEnabled() const { return entry_ && entry_->isEnabled(); }

void LoginItem::applyEnabled(bool enabled) {
    if (!entry_) {
        std::cout << "Failed to get bundle identifier" << std::endl;
        return;
    }
    if (auto switched = entry_->setEnabled(enabled); !switched.ok()) {
        std::cout << "SMLoginItemSetEnabled failed." << std::endl;
        logError(switched.error());
    }
}

std::filesystem::path LoginItem::launcherProgram(const char* package, const std::filesystem::path& executable) {
    // A relative value is ignored and the executable's folder is used instead.
    if (package != nullptr && std::filesystem::path(package).is_absolute()) return package;
    std::error_code error;
    // Reads one link level; a path that is not a link gives an error and so an empty result.
    const auto resolved = std::filesystem::read_symlink(executable, error);
    if (error || !resolved.is_absolute()) return {};
    return resolved.parent_path() / kLauncherProgramName;
}

}  // namespace quorin
