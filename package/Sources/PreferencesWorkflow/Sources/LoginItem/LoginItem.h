#pragma once
// LoginItem: the menu launcher registered to start at login through its XDG autostart entry,
// "<bundle identifier>.desktop" in the autostart folder, whose Exec runs the launcher program
// beside the application's own executable. The bundle identifier is the base identifier with
// ".LoginItem" appended; without a base identifier there is no item: it reads as not enabled and a
// change writes "Failed to get bundle identifier" to standard output. A registration that fails
// writes "SMLoginItemSetEnabled failed." to standard output and the error to the log; no error
// reaches the caller, and later reads tell what the autostart folder holds.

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

    // The item of this process: its base identifier, the current folders, the launcher beside the
    // resolved /proc/self/exe.
    static std::shared_ptr<LoginItem> makeDefault();
    // `baseIdentifier` empty: no bundle identifier.
    LoginItem(const std::string& baseIdentifier, std::shared_ptr<const xdg::Directories> directories,
              std::filesystem::path launcher, std::string displayName);

    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
    // The entry the item writes; none without a bundle identifier.
    const std::optional<AutostartEntry>& autostartEntry() const { return entry_; }

    bool isEnabled() const override;

    // The launcher program beside the executable that `/proc/self/exe` resolves to; empty when it
    // cannot be resolved.
    static std::filesystem::path launcherBesideExecutable();

protected:
    void applyEnabled(bool enabled) override;

private:
    std::string logAuthor() const override { return "LoginItem"; }

    std::optional<std::string> bundleIdentifier_;
    std::optional<AutostartEntry> entry_;
};

}  // namespace quorin
