/*
 * Checks how the command line is read: which switches are recognised, what is kept as a document
 * path, and how the launch is labelled from both. The tests build LaunchArguments from a list or
 * from argv and compare its answers.
 */
#include "app/Sources/Application/LaunchArguments.h"

#include <gtest/gtest.h>

namespace quorin::app {
namespace {

// The first element is taken as the program's name, so a switch standing there alone does not
// count, and an empty list is accepted. A suffix, a value, a single dash or another case makes it
// a different argument.
TEST(LaunchArgumentsTests, OnlyAnExactElementAfterTheProgramsNameCounts) {
    const struct {
        std::vector<std::string> arguments;
        bool avoidsAlerts;
    } cases[] = {
        {{"quorin2", "--avoid-alerts"}, true},
        {{"quorin2", "-platform", "offscreen", "--menu-mode-on", "--avoid-alerts", "/home/u/Pictures"}, true},
        {{"quorin2", "--avoid-alerts=1"}, false},
        {{"quorin2", "--avoid-alerts-please", "-avoid-alerts", "--AVOID-ALERTS"}, false},
        {{"--avoid-alerts"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        const LaunchArguments arguments(c.arguments);
        EXPECT_EQ(arguments.avoidsAlerts(), c.avoidsAlerts) << ::testing::PrintToString(c.arguments);
    }
    EXPECT_TRUE(LaunchArguments({"quorin2", "--reset-duplicates-detection-workflow"}).suppressesRestoration());
    EXPECT_FALSE(LaunchArguments({"quorin2", "--reset-duplicates-detection-workflow=yes"}).suppressesRestoration());
}

TEST(LaunchArgumentsTests, MainRecordsTheArgumentsAsGiven) {
    // The byte E9 on its own is not valid UTF-8, so any decoding on the way would change the path.
    // The count of 3 leaves out the closing null.
    const char* argv[] = {"quorin2", "--avoid-alerts", "/a/caf\xE9", nullptr};
    const auto arguments = LaunchArguments::fromArgv(3, argv);
    EXPECT_EQ(arguments.all(), (std::vector<std::string>{"quorin2", "--avoid-alerts", "/a/caf\xE9"}));
    EXPECT_EQ(arguments.documentPaths(), std::vector<std::filesystem::path>{"/a/caf\xE9"}) << "the path's bytes as they are";
}

// Menu mode wins over everything else, even when a folder is given. Without it, a path makes the
// launch Documents, and so does a dashed name after "--", while --avoid-alerts alone leaves it
// Regular.
TEST(LaunchArgumentsTests, TheLaunchTypeTellsLoginItemDocumentsOrRegular) {
    const struct {
        std::vector<std::string> arguments;
        bool menuMode;
        const char* label;
    } cases[] = {
        {{"quorin2"}, false, "Regular"},
        {{"quorin2", "--avoid-alerts"}, false, "Regular"},
        {{"quorin2", "/home/u/Pictures"}, false, "Documents"},
        {{"quorin2", "--scan-folders"}, false, "Documents"},
        {{"quorin2", "--", "-odd-name"}, false, "Documents"},
        {{"quorin2"}, true, "Login Item"},
        {{"quorin2", "--menu-mode-on", "/home/u/Pictures"}, true, "Login Item"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchTypeLabel(LaunchArguments(c.arguments), c.menuMode), c.label) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace quorin::app
