/*
 * Checks how the module finds its bundle among the folders it is given, how it answers string
 * lookups, and how the process-wide instance is swapped. The tests write small bundles below a
 * temporary folder, pass the parent folders to make and read the "Greeting" text back to learn
 * which bundle was used. Calling setInstance changes state that the whole process shares, while
 * the other tests work on a module they hold themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"
#include "FileServices/Sources/FileServicesArchiveClasses.h"
#include "FileServices/Sources/FileServicesModule.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

// A folder holding "quorin-package_FileServices.bundle" whose default table maps "Greeting" to `text`.
QString bundleFolderWith(const std::filesystem::path& folder, const std::string& text) {
    const auto table = folder / "quorin-package_FileServices.bundle" / "en.lproj" / "Localizable.json";
    std::filesystem::create_directories(table.parent_path());
    // The stream is a temporary, so the table is flushed and closed at the end of this statement,
    // before a module can read it. The text goes into the JSON unescaped, so it must hold no quote
    // or backslash.
    std::ofstream(table) << R"({"Greeting": ")" << text << R"("})";
    return QString::fromStdString(folder.string());
}

// Puts the previous shared module back when a test ends.
class SharedModuleRestorer {
public:
    ~SharedModuleRestorer() { FileServicesModule::setInstance(previous_); }

private:
    std::shared_ptr<FileServicesModule> previous_;
};

}  // namespace

TEST(FileServicesModuleTests, AssignedModuleAnswersLaterLookups) {
    xdg::TemporaryFolder root;
    SharedModuleRestorer restorer;
    // Both bundles define the same key with different texts, so "Hello" or "Hallo" tells which
    // module answered.
    auto first = FileServicesModule::make({bundleFolderWith(root.path() / "first", "Hello")});
    auto second = FileServicesModule::make({bundleFolderWith(root.path() / "second", "Hallo")});

    FileServicesModule::setInstance(first);
    EXPECT_EQ(FileServicesModule::instance(), first);
    EXPECT_EQ(FileServicesLocalizedString("Greeting"), "Hello");
    // A key without an entry comes back unchanged.
    EXPECT_EQ(FileServicesLocalizedString("Missing_Key"), "Missing_Key");

    // The free function has to look up the instance on each call; a text kept from the first
    // module would still read "Hello" here.
    FileServicesModule::setInstance(second);
    EXPECT_EQ(FileServicesLocalizedString("Greeting"), "Hallo");
    EXPECT_EQ(first->localizedString("Greeting"), "Hello");  // a holder of the old module keeps it

    EXPECT_EQ(second->identifier(), "com.tervex.site.Quorin2.file-services-module");
}

TEST(FileServicesModuleTests, TheFirstFolderHoldingTheBundleWins) {
    xdg::TemporaryFolder root;
    const auto empty = QString::fromStdString((root.path() / "empty").string());
    std::filesystem::create_directories(root.path() / "empty");
    // Search order decides: the first folder exists but holds no bundle and is passed over, then
    // the second wins although the third would match too.
    auto module = FileServicesModule::make(
        {empty, bundleFolderWith(root.path() / "second", "from second"), bundleFolderWith(root.path() / "third", "from third")});
    EXPECT_EQ(module->localizedString("Greeting"), "from second");
}

TEST(FileServicesModuleDeathTest, NoBundleAnywhereStopsTheProgram) {
    // In this style the child process starts the test program afresh and runs just this test,
    // which is more dependable than a plain fork when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    xdg::TemporaryFolder root;
    const auto nowhere = QString::fromStdString((root.path() / "nowhere").string());
    // The statement runs in the child, and the pattern is matched against what the child writes to
    // its error output. The folder is not created, so the search has nothing to find.
    EXPECT_DEATH(FileServicesModule::make({nowhere}), "unable to find bundle named quorin-package_FileServices");
}

TEST(FileServicesModuleTests, TheDefaultModuleFindsItsCompiledInBundle) {
    // Getting past this call already shows that a bundle was found, since make ends the process
    // otherwise.
    auto module = FileServicesModule::make();
    EXPECT_EQ(module->localizedString("Quorin Duplicates"), "Quorin Duplicates");  // English: the key itself
}

TEST(FileServicesModuleTests, TheModuleRegistersItsArchivedClasses) {
    archive::ClassRegistry registry;
    registerFileServicesArchiveClasses(registry);
    EXPECT_TRUE(registry.contains(EquivalenceDifferencesInfo::kArchiveClassName));
    for (const char* name : kLegacyEquivalenceInfoClassNames) EXPECT_TRUE(registry.contains(name)) << name;
}
