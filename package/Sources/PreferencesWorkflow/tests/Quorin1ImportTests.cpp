// Importing the first generation's property list into the running preferences.

#include "PreferencesFixture.h"

using namespace preferencestest;
using MigrationMode = PreferencesController::MigrationMode;

namespace {

// HOME is replaced by the fixture's home folder when the file is planted. Category 0 marks a path
// to select always and 1 a path to select never. The second extension group repeats "jpg" and
// holds an empty string, so that just "raw" is left to import from it.
const char* kQuorin1Plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>RemoveEmptyFolders</key><false/>
  <key>OverrideMinSize</key><true/>
  <key>MinScanSize</key><real>0.52</real>
  <key>IgnoreList</key><dict>
    <key>Directories</key><array><dict><key>Value</key><string>HOME/ignored</string><key>Enabled</key><true/></dict></array>
  </dict>
  <key>ExtentionsGroups</key><array>
    <dict><key>Extentions</key><array><string>jpg</string></array><key>Enabled</key><true/></dict>
    <dict><key>Extentions</key><array><string>jpg</string><string>raw</string><string></string></array><key>Enabled</key><false/></dict>
  </array>
  <key>AutoselectList</key><array>
    <dict><key>Category</key><integer>0</integer><key>Path</key><string>HOME/always</string><key>Enabled</key><true/></dict>
    <dict><key>Category</key><integer>1</integer><key>Path</key><string>HOME/never</string><key>Enabled</key><true/></dict>
  </array>
</dict></plist>)";

class Quorin1ImportTest : public PreferencesFixture {
protected:
    quorin::MigrationLocations locations{quorin::xdg::Directories::current()};
    // Derived from locations, which must be declared first. The path comes from the current XDG
    // directories and not from the fixture's temporary folder.
    std::filesystem::path plist = locations.quorin1PreferenceFiles(true).front();

    // A file left behind would be found by the next test, which may expect none. Removing a path
    // that does not exist is no error, so tests that plant nothing pass through here too.
    void TearDown() override { std::filesystem::remove(plist); }

    void plant() {
        // The folders exist before the import so that their paths resolve as folders and get the
        // closing slash the checks expect, as in "~/always/".
        homeFolder("ignored");
        homeFolder("always");
        homeFolder("never");
        std::string text = kQuorin1Plist;
        // The search starts again from the front after each replacement and ends when no HOME is
        // left, so the home path must not contain those letters itself.
        for (auto at = text.find("HOME"); at != std::string::npos; at = text.find("HOME")) text.replace(at, 4, home.string());
        std::filesystem::create_directories(plist.parent_path());
        std::ofstream(plist) << text;
    }
};

}  // namespace

TEST_F(Quorin1ImportTest, TheListsAreAddedToAndTheSettingsTaken) {
    plant();
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::reset());
    const auto nodesBefore = paths(controller->nodeIgnoreItems()).size();
    // Set to the opposite of the file's RemoveEmptyFolders, so the false checked below can come
    // only from the import.
    controller->cleaningRules()->setRemoveEmptyDirectories(true);

    controller->migrateQuorin1Preferences(locations);
    settle();

    EXPECT_TRUE(controller->mixedPreferences()->alreadyMigratedFromQ1());
    EXPECT_FALSE(controller->cleaningRules()->removeEmptyDirectories());
    // OverrideMinSize is on and the slider stood at 0.52, which the size table turns into 5000000.
    EXPECT_EQ(controller->scanRules()->sizeThresholdOption()->size(), 5000000);
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), nodesBefore + 1);
    // Imported rules go after the ones already there, and the document's own rule is kept.
    EXPECT_EQ(paths(controller->alwaysSelectionRules()), (std::vector<std::string>{"~/Downloads/", "~/always/"}));
    EXPECT_EQ(paths(controller->neverSelectionRules()), (std::vector<std::string>{"~/Documents/", "~/never/"}));
    // "jpg" was ignored already: the first group adds nothing, the second only "raw".
    ASSERT_EQ(controller->extensionIgnoreItemGroups().size(), 2u);
    // The disabled state of the second group comes along with its one new extension.
    EXPECT_EQ(controller->extensionIgnoreItemGroups().back()->pathExtensions(), std::vector<std::string>{"raw"});
    EXPECT_FALSE(controller->extensionIgnoreItemGroups().back()->enabled());
}

TEST_F(Quorin1ImportTest, WithoutAFileNothingChangesAndTheImportIsTriedAgainLater) {
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::reset());
    const auto nodes = paths(controller->nodeIgnoreItems());
    controller->migrateQuorin1Preferences(locations);
    settle();
    // The flag is set by an import that found a file; leaving it false here is what lets a later
    // call try again.
    EXPECT_FALSE(controller->mixedPreferences()->alreadyMigratedFromQ1());
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodes);

    // Once done, a file found later is not imported again.
    controller->mixedPreferences()->set_alreadyMigratedFromQ1(true);
    // The file is now in place and readable, so the flag alone must hold the import back.
    plant();
    controller->migrateQuorin1Preferences(locations);
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodes);
}
