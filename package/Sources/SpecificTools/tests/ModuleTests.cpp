/*
 * Checks the module singleton, the version text built from an info dictionary, string lookup in a
 * language bundle, placeholder filling, and small size and error helpers. The first test works on
 * the shared module instance and the shared log file, while the bundle test writes its own folder
 * tree and opens it once per table row. The common rule is that bad or absent data degrades to
 * visible text, such as the key itself or an untouched placeholder.
 */
#include "SpecificTools/Sources/SpecificToolsModule.h"

#include "SpecificTools/Sources/Logging/Logger.h"
#include "SpecificTools/Sources/Module/LocalizedFormat.h"
#include "platform/xdg/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using quorin::ModuleBundle;
using quorin::SpecificToolsModule;

namespace {

// Parent folders come first because an ofstream does not create them. The temporary stream closes
// at the end of its statement, so the file is complete before anything opens it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

TEST(ModuleTests, SpecificToolsModuleIdentityVersionAndStrings) {
    auto& module = SpecificToolsModule::instance();
    EXPECT_EQ(&module, &SpecificToolsModule::instance());
    EXPECT_EQ(module.identifier(), "com.tervex.site.Quorin2.specific-tools-module");
    EXPECT_EQ(module.identifier("lastScan"), "com.tervex.site.Quorin2.specific-tools-module.lastScan");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that leaves the text after the slash open.
    EXPECT_EQ(module.version().rfind("2.9.8 (396/", 0), 0u) << module.version();
    EXPECT_EQ(module.bundle().language(), "en");
    EXPECT_EQ(SpecificToolsModule::localized("SpecificTools_GenericError_Description"), "The operation could not be completed.");
    EXPECT_EQ(SpecificToolsModule::localized("SpecificTools_No_Such_Key"), "SpecificTools_No_Such_Key");

    // Creating the module wrote its entry to the shared log.
    quorin::Logger::instance().flush();
    // The flush has to come before this read, since the check below needs the module's entry to be
    // in the file already.
    std::ifstream in(*quorin::Logger::instance().logFileURL());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("] SpecificToolsModule:  Initalizing module " + module.version() + "\n"), std::string::npos);
}

TEST(ModuleTests, VersionTextFromTheInfoDictionary) {
    EXPECT_EQ(quorin::BaseModule::versionFromInfo(nlohmann::json{{"CFBundleShortVersionString", "2.9.8"}, {"CFBundleVersion", "396"}}),
              "2.9.8 (396/undefined)");
    // The number 396 is not taken as a version text, so it ends up as undefined just like the
    // absent short version. Without a dictionary there is no text at all.
    EXPECT_EQ(quorin::BaseModule::versionFromInfo(nlohmann::json{{"CFBundleVersion", 396}}), "undefined (undefined/undefined)");
    EXPECT_EQ(quorin::BaseModule::versionFromInfo(std::nullopt), std::nullopt);
}

TEST(ModuleTests, BundleChoosesOneLanguageAndFallsBackToTheKey) {
    quorin::xdg::TemporaryFolder root;
    const auto bundle = root.path() / "quorin-package_Test.bundle";
    writeFile(bundle / "en.lproj" / "Localizable.json", R"({"Test_Greeting": "Hello", "Test_Count": 3})");
    writeFile(bundle / "de.lproj" / "Localizable.json", R"({"Test_Greeting": "Hallo"})");
    writeFile(bundle / "de.lproj" / "Alerts.json", R"({"Test_Alert": "Achtung"})");
    writeFile(bundle / "fr.lproj" / "Localizable.json", "not json");
    writeFile(bundle / "Info.json", "[1, 2]");
    const auto root_ = QString::fromStdString(bundle.string());

    struct Case {
        QStringList languages;
        const char* chosen;
        const char* key;
        std::optional<std::string_view> table;
        const char* expected;
    };
    // One language is picked per bundle and then kept. With de-AT the region is dropped to reach
    // de, while it and pt-BR match no folder here, so en is used.
    const Case cases[] = {
        {{"de-AT", "en"}, "de", "Test_Greeting", std::nullopt, "Hallo"},
        {{"de-AT"}, "de", "Test_Alert", "Alerts", "Achtung"},
        {{"de"}, "de", "Test_Count", std::nullopt, "Test_Count"},  // no fallback to English
        {{"it", "pt-BR"}, "en", "Test_Greeting", std::nullopt, "Hello"},
        {{"en"}, "en", "Test_Count", std::nullopt, "Test_Count"},  // not a text
        {{"fr"}, "fr", "Test_Greeting", std::nullopt, "Test_Greeting"},  // damaged table
    };
    for (const auto& c : cases) {
        auto opened = ModuleBundle::open(root_, c.languages);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->language(), c.chosen);
        EXPECT_EQ(opened->localizedString(c.key, c.table), c.expected) << c.key;
    }
    // An Info.json that holds an array does not stop the bundle from opening; only its dictionary
    // is absent. A missing folder does make opening fail.
    EXPECT_FALSE(ModuleBundle::open(root_, {})->infoDictionary().has_value());  // not an object
    EXPECT_FALSE(ModuleBundle::open(QString::fromStdString((root.path() / "missing").string()), {}).has_value());
}

TEST(ModuleTests, FormatsNeverReadMissingArguments) {
    struct Case {
        const char* format;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // A placeholder without an argument stays as written, judged one by one: with only "a" given,
    // "%3$@ and %1$@" becomes "%3$@ and a". The last row has a position too large for any built-in
    // integer type, which must count as missing too.
    const Case cases[] = {
        {"%@ of %@", {"3", "7"}, "3 of 7"},
        {"%@ of %@", {"3"}, "3 of %@"},
        {"%d files in %@", {}, "%d files in %@"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%3$@ and %1$@", {"a"}, "%3$@ and a"},
        {"100%% done", {}, "100% done"},
        {"100% done", {}, "100% done"},
        {"%lld bytes", {"12"}, "12 bytes"},
        {"trailing %", {"x"}, "trailing %"},
        {"%99999999999999999999$@", {"x"}, "%99999999999999999999$@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quorin::localizedFormat(c.format, c.arguments), c.expected) << c.format;
    }
}

TEST(ModuleTests, SmallHelpers) {
    // A megabyte is 1,000,000 bytes here and the division truncates toward zero, so 999999 gives 0
    // and -1500000 gives -1, not -2.
    EXPECT_EQ(quorin::mbFileSize(999999), 0);
    EXPECT_EQ(quorin::mbFileSize(1000000), 1);
    EXPECT_EQ(quorin::mbFileSize(-1500000), -1);
    EXPECT_EQ(quorin::stringMbFileSize(2500000), "2 MB");
    const auto generic = quorin::GenericError::make();
    EXPECT_EQ(generic.domain(), "SpecificTools.GenericError");
    EXPECT_EQ(generic.code(), 0);
}
