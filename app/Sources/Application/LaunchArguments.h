#pragma once
// The arguments the process was started with, exactly as they came: main records them before the
// toolkit takes its own options out. Only exact elements count: "--avoid-alerts=1" is not
// "--avoid-alerts".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::app {

class LaunchArguments {
public:
    // Starts in menu mode (the login item's launcher passes none; the login-item service reads it).
    static constexpr const char* kMenuModeOn = "--menu-mode-on";
    // No start-up alerts.
    static constexpr const char* kAvoidAlerts = "--avoid-alerts";
    // The main detection workflow starts empty instead of restoring the last session.
    static constexpr const char* kResetDetectionWorkflow = "--reset-duplicates-detection-workflow";
    // The desktop entry's scan-folders action: the paths that follow are folders to scan.
    static constexpr const char* kScanFolders = "--scan-folders";

    LaunchArguments() = default;
    // The program's name first, as in argv.
    explicit LaunchArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    static LaunchArguments fromArgv(int argc, const char* const* argv);

    // The process's, as main recorded them; empty before.
    static const LaunchArguments& process();
    static void setProcess(LaunchArguments arguments);

    const std::vector<std::string>& all() const { return arguments_; }
    // Whether an element after the program's name is exactly `argument`.
    bool contains(std::string_view argument) const;
    bool avoidsAlerts() const { return contains(kAvoidAlerts); }
    bool suppressesRestoration() const { return contains(kResetDetectionWorkflow); }
    // The elements after the program's name that are no option, and every element after "--",
    // their bytes as they are.
    std::vector<std::filesystem::path> documentPaths() const;

private:
    std::vector<std::string> arguments_;
};

// How this launch is counted in analytics: "Login Item" when the process started in menu mode,
// "Documents" when it was given paths or the scan-folders action, else "Regular".
std::string launchTypeLabel(const LaunchArguments& arguments, bool startedInMenuMode);

}  // namespace quorin::app
