#pragma once
// LoginItem: the menu launcher registered to start at login through its XDG autostart entry,
// "<bundle identifier>.desktop" in the autostart folder, whose Exec runs the launcher program
// beside the application's own executable, or, inside a single-file package, the package itself
// (launcherProgram). The bundle identifier is the base identifier with ".LoginItem" appended;
// without a base identifier there is no item: it reads as not enabled and a change writes
// "Failed to get bundle identifier" to standard output. A registration that fails (a launcher that
// is missing or that a desktop would not start among the reasons, see AutostartEntry.h) writes
// "SMLoginItemSetEnabled failed." to standard output and the error to the log; no error reaches
// the caller, and later reads tell what the autostart folder holds.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "PreferencesWorkflow/Sources/LoginItem/AutostartEntry.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemProtocol.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"

namespace quorin {

class LoginItem final : public LoginItemProtocol, private LoggingObject {
public:
    static constexpr const char* kLauncherProgramName = "QuorinMenuLauncher";
    static constexpr const char* kBundleIdentifierSuffix = ".LoginItem";

    // The item of this process: its base identifier, the current folders, launcherProgram().
    static std::shared_ptr<LoginItem> makeDefault();
    // `baseIdentifier` empty: no bundle identifier.
    LoginItem(const std::string& baseIdentifier, std::shared_ptr<const xdg::Directories> directories,
              std::filesystem::path launcher, std::string displayName);

    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    // The entry the item writes; none without a bundle identifier.
    const std::optional<AutostartEntry>& autostartEntry() const { return entry_; }

    bool isEnabled() const override;

    // What the autostart entry runs. Inside a single-file package (`package`, the APPIMAGE
    // variable's value, an absolute path) the package: the folder it is mounted at is a temporary
    // one that changes with every run. Otherwise the launcher program beside the executable that
    // `executable` (a link such as /proc/self/exe) resolves to; empty when it cannot be resolved.
    static std::filesystem::path launcherProgram(const char* package = std::getenv("APPIMAGE"),
                                                 const std::filesystem::path& executable = "/proc/self/exe");

protected:
    void applyEnabled(bool enabled) override;

private:
    std::string logAuthor() const override { return "LoginItem"; }

    std::optional<std::string> bundleIdentifier_;
    std::optional<AutostartEntry> entry_;
};

}  // namespace quorin
