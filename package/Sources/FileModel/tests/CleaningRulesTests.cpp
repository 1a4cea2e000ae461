/*
 * Checks the settings that say what becomes of removed files: a single choice (Trash, permanent
 * removal or a folder), its shared boxed form, and the rule set that holds a default choice with
 * overrides by volume. Many of the tests send a value through JSON or an archive and compare what
 * comes back, by value or, where sharing counts, by pointer. A folder choice is stored as a
 * bookmark, so those tests make a real directory and delete it to play an unplugged disk. Bad
 * input is judged by its error code or fallback and often by the log, with the recorder made
 * before the import it listens to.
 */
#include "FileModel/Sources/Preferences/CleaningRules.h"

#include <gtest/gtest.h>

#include "FileModelTestSupport.h"
#include "RulesTestSupport.h"
#include "base/Sources/ByteEncodings.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/fs/MountTable.h"

using namespace rulestest;
using filemodeltest::TempDir;

namespace {

// The directory is created on disk before its URL is returned, because a bookmark can only be made
// of a folder that exists. It starts out empty, which later lets a plain filesystem::remove delete
// it.
FileUrl makeFolder(const TempDir& temp, const std::string& name) {
    std::filesystem::create_directories(temp.path() / name);
    return FileUrl(temp.path() / name, true);
}

}  // namespace

// The description carries the folder's last path component, while the analytics identifier leaves
// it out: "/home/someone/Old Copies" gives "Move to Old Copies Folder" for the one and "Move to
// Folder" for the other.
TEST(FileCleaningOptionTests, TextsAndIdentifiers) {
    EXPECT_EQ(FileCleaningOption::moveToTrash().description(), "Move to Trash");
    EXPECT_EQ(FileCleaningOption::removePermanently().titleOfAction(), "Remove Permanently");
    auto folder = FileCleaningOption::moveToFolder(FileUrl("/home/someone/Old Copies", true));
    EXPECT_EQ(folder.description(), "Move to Old Copies Folder");
    EXPECT_EQ(folder.analyticsIdentifier(), "Move to Folder");
    EXPECT_EQ(FileCleaningOption::moveToTrash().analyticsIdentifier(), "Move to Trash");
    EXPECT_EQ(FileCleaningOption::removePermanently().analyticsIdentifier(), "Remove Permanently");
    // Both hashes are pinned to exact values, so a new formula fails here even if it still tells
    // the options apart.
    EXPECT_EQ(FileCleaningOption::moveToTrash().hash(), 0xFF00FFu);
    EXPECT_EQ(FileCleaningOption::removePermanently().hash(), 0xFFFF00u);
}

TEST(FileCleaningOptionTests, ClearingTheFolderGivesTheTrashOption) {
    auto option = FileCleaningOption::moveToFolder(FileUrl("/a/b", true));
    // The kind follows the URL in both directions: dropping the URL leaves an option equal to the
    // Trash one, and giving a URL to that option makes it a folder choice again.
    option.setUrl(std::nullopt);
    EXPECT_EQ(option, FileCleaningOption::moveToTrash());
    option.setUrl(FileUrl("/c", true));
    EXPECT_EQ(option.kind(), FileCleaningOption::Kind::moveToFolder);
}

TEST(FileCleaningOptionTests, BoxesAreSharedOrEqual) {
    // Pointers are compared on purpose: the default box and the Trash box are one shared object.
    // Folder boxes are made anew at each call, so two for "/x" differ as pointers and must be
    // compared through equality and hash, which have to agree.
    EXPECT_EQ(FileCleaningOptionBox::defaultBox().get(), FileCleaningOptionBox::moveToTrashBox().get());
    auto a = FileCleaningOptionBox::moveToFolderBox(FileUrl("/x", true));
    auto b = FileCleaningOptionBox::moveToFolderBox(FileUrl("/x", true));
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_TRUE(a->isMoveToFolder());
    // The same answer has to come through the lookup by key as through the method.
    EXPECT_EQ(a->value<bool>("isMoveToFolder"), true);
    EXPECT_NE(*a, *FileCleaningOptionBox::moveToTrashBox());
}

TEST(FileCleaningOptionTests, FolderTravelsAsItsBookmark) {
    TempDir temp;
    auto folder = makeFolder(temp, "Removed");
    auto exported = exportJSON(FileCleaningOption::moveToFolder(folder));
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ((*exported)["kind"], Value("move_to_folder"));
    // The bookmark is unpacked by hand here, base64 first and then the transformer, so the stored
    // form is checked without leaning on the import code that follows.
    auto data = base64Decode(*(*exported)["urlData"].stringValue());
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(TZBookmarkedURLTransformer::URLFromData(*data)->path(), folder.path());

    auto imported = importJSON<FileCleaningOption>(*exported);
    ASSERT_TRUE(imported.ok());
    ASSERT_EQ(imported->kind(), FileCleaningOption::Kind::moveToFolder);
    EXPECT_EQ(imported->url()->path(), folder.path());

    // Once the folder is gone (its disk unplugged) the choice stays, at the recorded folder, and
    // the bookmark data it was read from is written back unchanged.
    std::filesystem::remove(folder.path());
    // The recorder starts after the first import, so the line it finds can only come from the
    // import made with the folder missing.
    LogRecorder log;
    auto unplugged = importJSON<FileCleaningOption>(*exported);
    ASSERT_TRUE(unplugged.ok());
    ASSERT_EQ(unplugged->kind(), FileCleaningOption::Kind::moveToFolder);
    EXPECT_EQ(unplugged->url()->path(), folder.path());
    EXPECT_TRUE(log.contains("cannot be found now; the choice is kept"));
    EXPECT_EQ(exportJSON(*unplugged)->dump(), exported->dump());
}

// A folder chosen in the session that cannot be bookmarked when the settings are saved (its disk
// unplugged since) stays a folder choice: said in the log, never turned into the Trash.
TEST(FileCleaningOptionTests, AFolderThatCannotBeBookmarkedStaysTheChoice) {
    TempDir temp;
    auto folder = makeFolder(temp, "Removed");
    auto chosen = FileCleaningOption::moveToFolder(folder);
    // The folder is deleted between the choice and the export, so the export is the first step
    // that needs a bookmark and cannot get one.
    std::filesystem::remove(folder.path());
    LogRecorder log;
    auto exported = exportJSON(chosen);
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ((*exported)["kind"], Value("move_to_folder"));
    EXPECT_TRUE(log.contains("cannot be bookmarked; the choice is kept by the folder's path alone"));
    // The folder is still missing at this import, so the path can only come from what the export
    // wrote down.
    auto imported = importJSON<FileCleaningOption>(*exported);
    ASSERT_TRUE(imported.ok());
    ASSERT_EQ(imported->kind(), FileCleaningOption::Kind::moveToFolder);
    EXPECT_EQ(imported->url()->path(), folder.path());
    // Back again, the folder is found and bookmarked afresh.
    std::filesystem::create_directories(folder.path());
    auto replugged = importJSON<FileCleaningOption>(*exported);
    ASSERT_TRUE(replugged.ok());
    ASSERT_EQ(replugged->kind(), FileCleaningOption::Kind::moveToFolder);
    EXPECT_TRUE(replugged->url()->isBookmarked());
    EXPECT_EQ(replugged->url()->path(), folder.path());
}

// Covers the default choice and a volume override together, since both hold folder boxes and
// either could lose its folder in an archive. The rounds build on one another: one save with the
// folder present, two without it, and one after it is back.
TEST(CleaningRulesTests, FolderChoicesSurviveArchivingWhileTheirDiskIsUnplugged) {
    TempDir temp;
    const auto folder = makeFolder(temp, "Removed");
    auto rules = CleaningRules::make();
    rules->setCleaningOption(FileCleaningOptionBox::moveToFolderBox(folder));
    rules->setOverridenCleaningOptionByVolumePath({{"/media/usb", FileCleaningOptionBox::moveToFolderBox(folder)}});
    auto stored = archiveRoundTrip(rules);  // saved while the disk was there
    ASSERT_NE(stored, nullptr);

    std::filesystem::remove(folder.path());
    // A failed ASSERT inside this lambda leaves only the lambda, so each call is followed by a
    // HasFatalFailure check that ends the test itself. Without it the next round would go on from
    // rules already found wrong.
    const auto expectFolderChoices = [&](const CleaningRules& read) {
        ASSERT_TRUE(read.cleaningOption()->isMoveToFolder());
        EXPECT_EQ(read.cleaningOption()->boxed().url()->path(), folder.path());
        ASSERT_EQ(read.overridenCleaningOptionByVolumePath().count("/media/usb"), 1u);
        EXPECT_TRUE(read.overridenCleaningOptionByVolumePath().at("/media/usb")->isMoveToFolder());
    };
    // Saved again while unplugged: from rules read while the disk was there, and from rules read
    // while it was not.
    auto savedUnplugged = archiveRoundTrip(std::const_pointer_cast<CleaningRules>(stored));
    ASSERT_NE(savedUnplugged, nullptr);
    expectFolderChoices(*savedUnplugged);
    if (HasFatalFailure()) return;
    auto savedAgain = archiveRoundTrip(std::const_pointer_cast<CleaningRules>(savedUnplugged));
    ASSERT_NE(savedAgain, nullptr);
    expectFolderChoices(*savedAgain);
    if (HasFatalFailure()) return;
    // The two copies are compared as JSON text with the folder missing for both, so this shows
    // that the second and third round trips neither dropped nor rewrote the stored folder data.
    EXPECT_EQ(savedAgain->exportJSON()->dump(), stored->exportJSON()->dump());

    // Plugged back in, the kept bookmark finds the folder again.
    std::filesystem::create_directories(folder.path());
    auto replugged = archiveRoundTrip(std::const_pointer_cast<CleaningRules>(savedAgain));
    ASSERT_NE(replugged, nullptr);
    expectFolderChoices(*replugged);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(replugged->cleaningOption()->boxed().url()->isBookmarked());
}

// Each text is imported twice, as a bare option and as a box. The bare option reports the precise
// cause, while the box reports every one of these failures as a wrong value type under the key
// "root".
TEST(FileCleaningOptionTests, ImportFailures) {
    struct Case {
        const char* text;
        std::int64_t optionError;
    };
    // An unknown kind is an import failure, and a missing "kind" or "urlData" is a missing value.
    // A "urlData" that is no base64 text, such as "###", and one that is no string, such as 12,
    // are both wrong types. An array at the root fails before any key is looked at.
    const std::vector<Case> cases{
        {R"({"kind":"trash"})", JSONError::importFailedCode},
        {R"({})", JSONError::initializationFailedMissingValueCode},
        {R"({"kind":"move_to_folder"})", JSONError::initializationFailedMissingValueCode},
        {R"({"kind":"move_to_folder","urlData":"###"})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"({"kind":"move_to_folder","urlData":12})", JSONError::initializationFailedWithWrongValueTypeCode},
        {R"([1])", JSONError::mustBeJSONObjectCode},
    };
    for (const auto& c : cases) {
        auto option = importJSON<FileCleaningOption>(json(c.text));
        ASSERT_FALSE(option.ok()) << c.text;
        EXPECT_EQ(option.error().code(), c.optionError) << c.text;
        auto box = importJSON<FileCleaningOptionBoxPtr>(json(c.text));
        ASSERT_FALSE(box.ok()) << c.text;
        EXPECT_EQ(box.error().code(), JSONError::initializationFailedWithWrongValueTypeCode) << c.text;
        EXPECT_EQ(box.error().infoString(JSONError::kKeyKey), "root") << c.text;
    }
    EXPECT_EQ(importJSON<FileCleaningOption>(json(R"({"kind":"trash"})")).error().description(),
              "Unable to import FileCleaningOption of kind trash");
    // Bytes that are no bookmark name no folder: the Trash, said in the log.
    LogRecorder log;
    // Unlike "###" above, this text is valid base64, so the import itself succeeds and only the
    // choice falls back. A caller that looks at ok() alone would not notice the change, which is
    // why the log line is checked too.
    EXPECT_EQ(importJSON<FileCleaningOption>(json(R"({"kind":"move_to_folder","urlData":"AAEC"})")).value(),
              FileCleaningOption::moveToTrash());
    EXPECT_TRUE(log.contains("bookmark cannot be read; it reads as Move to Trash"));
}

TEST(CleaningRulesTests, DefaultsEqualPlainConstruction) {
    const auto& defaults = CleaningRules::defaultRules();
    // The shared defaults and a newly made rule set go through the same checks, so a default
    // changed in one place but not in the other fails here.
    for (const auto& rules : {defaults, CleaningRules::make()}) {
        EXPECT_FALSE(rules->isFakeRemove());
        EXPECT_TRUE(rules->removeEmptyDirectories());
        EXPECT_EQ(rules->cleaningOption().get(), FileCleaningOptionBox::moveToTrashBox().get());
        EXPECT_FALSE(rules->shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal());
        EXPECT_TRUE(rules->overridenCleaningOptionByVolumePath().empty());
    }
    // Asking again must give the same object, not an equal copy.
    EXPECT_EQ(CleaningRules::defaultRules().get(), defaults.get());
}

TEST(CleaningRulesTests, JSONKeepsRegistrationOrderAndForms) {
    auto rules = CleaningRules::make();
    rules->setRemoveEmptyDirectories(false);
    rules->setCleaningOption(FileCleaningOptionBox::removePermanentlyBox());
    rules->setOverridenCleaningOptionByVolumePath({{"/media/usb", FileCleaningOptionBox::removePermanentlyBox()}});
    auto exported = rules->exportJSON();
    ASSERT_TRUE(exported.ok());
    // The whole text is compared, so the order of the keys counts as much as their values. Adding,
    // renaming or moving a registered member changes this string.
    EXPECT_EQ(exported->dump(),
              R"({"isFakeRemove":false,"removeEmptyDirectories":false,"cleaningOption":{"kind":"remove_permanently"},)"
              R"("shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal":false,)"
              R"("overridenCleaningOptionByVolumePath":{"/media/usb":{"kind":"remove_permanently"}}})");
    auto imported = CleaningRules::fromJSON(*exported);
    ASSERT_TRUE(imported.ok());
    EXPECT_FALSE((*imported)->removeEmptyDirectories());
    // The imported options are compared by value, so the test does not ask that import hand out
    // the shared boxes.
    EXPECT_EQ(*(*imported)->cleaningOption(), *FileCleaningOptionBox::removePermanentlyBox());
    ASSERT_EQ((*imported)->overridenCleaningOptionByVolumePath().size(), 1u);
    EXPECT_EQ(*(*imported)->overridenCleaningOptionByVolumePath().at("/media/usb"), *FileCleaningOptionBox::removePermanentlyBox());
}

TEST(CleaningRulesTests, ArchiveHoldsTheJSONFormsAndRoundTrips) {
    auto rules = CleaningRules::make();
    rules->setIsFakeRemove(true);
    rules->setOverridenCleaningOptionByVolumePath({{"/", FileCleaningOptionBox::removePermanentlyBox()}});
    // The archive is looked at key by key before it is decoded. A Boolean is stored as it is,
    // while the option and the dictionary of overrides sit under "$json" in the same form that the
    // JSON export uses.
    auto keys = archivedKeys(rules);
    EXPECT_EQ(keys["isFakeRemove"], true);
    EXPECT_EQ(keys["cleaningOption"]["$json"], nlohmann::json::parse(R"({"kind":"move_to_trash"})"));
    EXPECT_EQ(keys["overridenCleaningOptionByVolumePath"]["$json"]["/"]["kind"], "remove_permanently");
    auto decoded = archiveRoundTrip(rules);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->isFakeRemove());
    EXPECT_EQ(*decoded->overridenCleaningOptionByVolumePath().at("/"), *FileCleaningOptionBox::removePermanentlyBox());
}

// A damaged member does not fail the import: it keeps its default and leaves a log line, while the
// sound removeEmptyDirectories beside it is still taken over. The number 1 is not accepted as a
// Boolean. The bad entry "/a" is reported under the key of the whole dictionary, which stays
// empty.
TEST(CleaningRulesTests, DamagedMembersKeepTheirDefaultsWithALogLine) {
    LogRecorder log;
    auto imported = CleaningRules::fromJSON(json(
        R"({"isFakeRemove":1,"removeEmptyDirectories":false,"cleaningOption":{"kind":"trash"},)"
        R"("overridenCleaningOptionByVolumePath":{"/a":{"kind":"nothing"}}})"));
    ASSERT_TRUE(imported.ok());
    EXPECT_FALSE((*imported)->isFakeRemove());
    EXPECT_FALSE((*imported)->removeEmptyDirectories());
    EXPECT_EQ((*imported)->cleaningOption().get(), FileCleaningOptionBox::defaultBox().get());
    EXPECT_TRUE((*imported)->overridenCleaningOptionByVolumePath().empty());
    EXPECT_TRUE(log.contains("key isFakeRemove is not a Boolean"));
    EXPECT_TRUE(log.contains("key cleaningOption is not a cleaning option"));
    EXPECT_TRUE(log.contains("key overridenCleaningOptionByVolumePath is not a dictionary of cleaning options"));
    // Falling back by member needs an object to read from, so an array at the root is an error for
    // the whole import.
    EXPECT_FALSE(CleaningRules::fromJSON(json("[]")).ok());
}

TEST(CleaningRulesTests, OptionForAFileFollowsItsVolume) {
    auto rules = CleaningRules::make();
    rules->setOverridenCleaningOptionByVolumePath({{"/media/usb", FileCleaningOptionBox::removePermanentlyBox()}});
    // This lookup replaces a real mount table with path prefixes. The slash that ends each prefix
    // keeps a sibling such as "/media/usbstick" from matching, and nullopt means that no volume
    // was found for the file.
    CleaningRules::VolumeLookup volumes = [](const FileUrl& url) -> std::optional<std::filesystem::path> {
        const auto path = url.path().native();
        if (path.rfind("/media/usb/", 0) == 0) return std::filesystem::path("/media/usb");
        if (path.rfind("/nowhere/", 0) == 0) return std::nullopt;
        return std::filesystem::path("/");
    };
    // Three outcomes are covered: a volume with an override uses it, the volume "/" without one
    // gets the general option, and a file with no known volume gets the general option as well.
    EXPECT_EQ(rules->cleaningOptionForURL(FileUrl("/media/usb/a.jpg"), volumes).get(),
              FileCleaningOptionBox::removePermanentlyBox().get());
    EXPECT_EQ(rules->cleaningOptionForURL(FileUrl("/home/a.jpg"), volumes).get(), rules->cleaningOption().get());
    EXPECT_EQ(rules->cleaningOptionForURL(FileUrl("/nowhere/a.jpg"), volumes).get(), rules->cleaningOption().get());
}

TEST(CleaningRulesTests, MountTableLookupUsesTheMountPoint) {
    // Two lines in the form of Linux mountinfo, where the fifth field is the mount point: the
    // root, and a disk mounted below it at "/media/usb".
    auto entries = fs::parseMountInfo(
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n");
    ASSERT_TRUE(entries.ok());
    // The parsed entries are moved into the table, so they must not be read after this line.
    auto lookup = CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(std::move(*entries)));
    EXPECT_EQ(lookup(FileUrl("/media/usb/photos/a.jpg")), std::filesystem::path("/media/usb"));
    // "/media/usbstick" begins with the letters of "/media/usb" but is another directory. A match
    // on plain text would pick the wrong volume, so the lookup has to compare whole path
    // components and answer "/".
    EXPECT_EQ(lookup(FileUrl("/media/usbstick/a.jpg")), std::filesystem::path("/"));
}
