/*
 * Records the process's arguments and sorts them into exact options and paths, from which the kind
 * of launch is derived.
 */
#include "app/Sources/Application/LaunchArguments.h"

#include <algorithm>

namespace quorin::app {

namespace {

LaunchArguments& processArguments() {
    static LaunchArguments arguments;
    return arguments;
}

}  // namespace

LaunchArguments LaunchArguments::fromArgv(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i]; ++i) arguments.emplace_back(argv[i]);
    return LaunchArguments(std::move(arguments));
}

const LaunchArguments& LaunchArguments::process() { return processArguments(); }

void LaunchArguments::setProcess(LaunchArguments arguments) { processArguments() = std::move(arguments); }

bool LaunchArguments::contains(std::string_view argument) const {
    // The size check comes first: begin() + 1 is not valid on the empty list that stands before
    // main records one.
    return arguments_.size() > 1 && std::find(arguments_.begin() + 1, arguments_.end(), argument) != arguments_.end();
}

std::vector<std::filesystem::path> LaunchArguments::documentPaths() const {
    std::vector<std::filesystem::path> paths;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
        const auto& argument = arguments_[i];
        // With "quorin --avoid-alerts a.txt -- -b" the result is "a.txt" and "-b". A second "--"
        // is a path like any other element after the first.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (optionsEnded || (!argument.empty() && argument.front() != '-')) {
            paths.emplace_back(argument);
        }
    }
    return paths;
}

std::string launchTypeLabel(const LaunchArguments& arguments, bool startedInMenuMode) {
    // The order decides: a start in menu mode counts as "Login Item" even when paths were given.
    if (startedInMenuMode) return "Login Item";
    if (!arguments.documentPaths().empty() || arguments.contains(LaunchArguments::kScanFolders)) return "Documents";
    return "Regular";
}

}  // namespace quorin::app
