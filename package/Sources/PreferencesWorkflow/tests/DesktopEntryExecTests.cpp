/*
 * Checks the writer and the reader of a desktop entry's Exec value. The first test sends awkward
 * paths through desktopEntryExecValue() and back through desktopEntryExecArguments(); the second
 * gives handwritten values to the reader alone, which answers nullopt for malformed ones.
 */
#include "PreferencesWorkflow/Sources/LoginItem/DesktopEntryExec.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(DesktopEntryExecTests, PathsWithReservedCharactersParseBackUnchanged) {
    const std::vector<std::string> paths{
        "/opt/Quorin/QuorinMenuLauncher",
        "/home/ann/My Apps/Quorin \"2\"/100% it's `x` $HOME\\bin/QuorinMenuLauncher",
        "/tmp/tab\tand\nline/QuorinMenuLauncher",
        "/tmp/%f %%u/;rm -rf ~ &/QuorinMenuLauncher",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto value = desktopEntryExecValue({path});
        EXPECT_EQ(value.find('\n'), std::string::npos) << "a line break would end the key";
        const auto parsed = desktopEntryExecArguments(value);
        ASSERT_TRUE(parsed.has_value()) << value;
        EXPECT_EQ(*parsed, std::vector<std::string>{path});
    }
}

TEST(DesktopEntryExecTests, ValuesWrittenByOthersAreReadAfterTheRules) {
    struct Case {
        const char* value;
        std::optional<std::vector<std::string>> arguments;
    };
    // Escapes are undone in two layers. Four backslashes inside quotes become two, then one,
    // giving x\y; \s turns into a space in the first layer and therefore separates two arguments
    // in the second.
    const Case cases[] = {
        {"/usr/bin/app --flag %U", std::vector<std::string>{"/usr/bin/app", "--flag", "%U"}},
        {R"("/a b/app"  "x\\\\y")", std::vector<std::string>{"/a b/app", "x\\y"}},
        {R"(/usr/bin/app\sx)", std::vector<std::string>{"/usr/bin/app", "x"}},
        {"\"/unclosed", std::nullopt},
        {"/dangling\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(desktopEntryExecArguments(c.value), c.arguments);
    }
}
