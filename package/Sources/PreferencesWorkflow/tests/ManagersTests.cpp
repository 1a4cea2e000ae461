/*
 * Checks the preference lists (ignored nodes, ignored extensions, smart, always and never
 * selection rules) through a controller filled from a JSON document, without a store URL. Changes
 * to the lists are scheduled, so a test makes a change, calls settle() and then reads the lists,
 * the undo manager or the scan rules drawn from them. Nodes are matched by whole path and
 * extensions by their folded form, which decides what counts as already listed. The last test goes
 * below the controller and sets up entries directly in its context.
 */
#include "PreferencesFixture.h"

#include "FileModel/Sources/Text/CaseFolding.h"

using namespace preferencestest;
using MigrationMode = PreferencesController::MigrationMode;

namespace {

const char* kEmptyDocument = R"({"ignored extension": [], "ignored nodes": [], "smart selection rules": [],
                                 "always selection rules": [], "never selection rules": []})";

}  // namespace

TEST(PathTwinTests, FolderPathsAreEnteredWithAndWithoutTheirFinalSlash) {
    // A twin is the same path with its final slash added or taken away. The roots "~" and "/" and
    // the empty path have none. The relation is not symmetric for relative names: "a/" gives "a",
    // but "a" gives nothing, while "~/a" and "~/a/" give each other.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"~", std::nullopt}, {"/", std::nullopt}, {"a/", "a"}, {"a", std::nullopt}, {"~/a", "~/a/"}, {"~/a/", "~/a"}, {"", std::nullopt},
    };
    for (const auto& [path, twin] : cases) EXPECT_EQ(quorin::pathTwin(path), twin) << path;
}

TEST_F(PreferencesFixture, FirstItemsOfEmptyListsAreOrderedFromOneAndSmartRulesFromZero) {
    auto controller = makeController(json(kEmptyDocument), std::nullopt, MigrationMode::reset());
    controller->addNodesToIgnoreList({homeFolder("a"), homeFolder("b")}, true);
    controller->addExtensionToIgnoreList(homeFile("x.png"));
    auto rule = quorin::importJSON<quorin::SmartSelectionRuleInfoPtr>(json(R"({"identifier": "NonLoved"})"));
    ASSERT_TRUE(rule.ok());
    controller->addSmartSelectionRuleInfo(**rule);
    // The same rule info goes in twice and both copies are kept: smart rules are not checked for
    // duplicates, unlike ignored nodes.
    controller->addSmartSelectionRuleInfo(**rule);
    settle();
    ASSERT_EQ(controller->nodeIgnoreItems().size(), 2u);
    // The two node items came in one call and are numbered 1 and 2 in the order given; the first
    // extension group likewise gets 1. Smart rules below count from 0, so the two numberings must
    // not be merged.
    EXPECT_EQ(controller->nodeIgnoreItems()[0]->order(), 1);
    EXPECT_EQ(controller->nodeIgnoreItems()[1]->order(), 2);
    EXPECT_EQ(controller->nodeIgnoreItems()[0]->rawMembershipMode(), "Untouchable");
    EXPECT_TRUE(controller->nodeIgnoreItems()[0]->editable());
    ASSERT_EQ(controller->extensionIgnoreItemGroups().size(), 1u);
    EXPECT_EQ(controller->extensionIgnoreItemGroups()[0]->order(), 1);
    ASSERT_EQ(controller->smartSelectionRules().size(), 2u);
    EXPECT_EQ(controller->smartSelectionRules()[0]->order(), 0);
    EXPECT_EQ(controller->smartSelectionRules()[1]->order(), 1);
    EXPECT_EQ(controller->undoManager()->undoActionName(), "Add Smart Selection Rule");
}

TEST_F(PreferencesFixture, ImportingMakesOneGroupOfTheExtensionsNotYetIgnored) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());  // ignores jpg
    auto& manager = controller->extensionIgnoreItemsGroupsManager();
    // a.JPG matches the ignored jpg whatever its case, which leaves b.txt as the one acceptable
    // file.
    EXPECT_EQ(manager.acceptableItemsToImport({homeFile("a.JPG"), homeFile("b.txt")}).size(), 1u);
    // importItems filters by itself: it is handed a.JPG again, yet the new group holds txt alone.
    manager.importItems({homeFile("a.JPG"), homeFile("b.txt")});
    settle();
    ASSERT_EQ(controller->extensionIgnoreItemGroups().size(), 2u);
    EXPECT_EQ(controller->extensionIgnoreItemGroups()[1]->pathExtensions(), std::vector<std::string>{"txt"});
    // Neither file's extension is listed yet, so both pass. The check looks at the list as it
    // stands, not at the other files of the batch, and the group ends up with png twice, in lower
    // case.
    manager.importItems({homeFile("x.png"), homeFile("y.PNG")});
    settle();
    ASSERT_EQ(controller->extensionIgnoreItemGroups().size(), 3u);
    EXPECT_EQ(controller->extensionIgnoreItemGroups()[2]->pathExtensions(), (std::vector<std::string>{"png", "png"}));
    EXPECT_FALSE(controller->canAddExtensionToIgnoreList(homeFile("c.Png")));
    EXPECT_FALSE(controller->canAddExtensionToIgnoreList(homeFile("noextension")));
    EXPECT_TRUE(controller->canAddExtensionToIgnoreList(homeFile("d.gif")));
}

// An ignored extension is kept, compared and handed to the scan in the one case folding the scan
// uses (caseFolded): accented capitals fold like the rest, and extensions that are not UTF-8 stay
// their own bytes, each its own extension.
TEST_F(PreferencesFixture, IgnoredExtensionsAreFoldedAsTheScanFoldsThem) {
    auto controller = makeController(json(kEmptyDocument), std::nullopt, MigrationMode::reset());
    controller->addExtensionToIgnoreList(homeFile("photo.\xC3\x89XT"));  // "ÉXT"
    settle();
    EXPECT_FALSE(controller->canAddExtensionToIgnoreList(homeFile("other.\xC3\xA9xt")));  // "éxt"
    // A lone E9 byte is not valid UTF-8, so it has no case to fold and is compared as it is: E8
    // stays free while a second E9 is refused.
    controller->addExtensionToIgnoreList(homeFile("latin.\xE9"));
    settle();
    EXPECT_TRUE(controller->canAddExtensionToIgnoreList(homeFile("latin.\xE8"))) << "other bytes, another extension";
    EXPECT_FALSE(controller->canAddExtensionToIgnoreList(homeFile("again.\xE9")));
    const auto& byExtension = controller->extendedPreferences()->scanRules()->exclusionRulesByPathExtension();
    // The rules are keyed by the folded extension, so a lookup has to fold first. Two additions
    // give two keys; asking whether a name can be added leaves nothing behind.
    EXPECT_TRUE(byExtension.contains(quorin::caseFolded("\xC3\x89XT")));
    EXPECT_TRUE(byExtension.contains("\xE9"));
    EXPECT_EQ(byExtension.size(), 2u);
}

TEST_F(PreferencesFixture, NodesAreAddedOnceByWholePathAndRemovedOnlyWhenEditable) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    const auto music = homeFolder("Music");
    // The folder is given twice in one call but listed once: the document's four items plus this
    // one make five, with the new item last.
    controller->addNodesToIgnoreList({music, music}, false);
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).back(), "~/Music/");
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), 5u);
    EXPECT_FALSE(controller->canAddNodeToIgnoreList(music));
    EXPECT_TRUE(controller->canAddNodeToIgnoreList(homeFolder("Music/Rock")));  // a listed parent does not cover it
    EXPECT_FALSE(controller->undoManager()->canUndo());                        // added without undo

    EXPECT_FALSE(controller->canRemoveNodeToIgnoreList(FileUrl(std::filesystem::path("/proc"), true)));  // not editable
    // The removal is asked for with undo, yet the undo stack stays empty, which shows that a
    // locked item is passed over without recording a step.
    controller->removeNodesFromIgnoreList({FileUrl(std::filesystem::path("/proc"), true)}, true);
    settle();
    EXPECT_FALSE(controller->undoManager()->canUndo());
    EXPECT_TRUE(controller->canRemoveNodeToIgnoreList(music));
    controller->removeNodesFromIgnoreList({music}, false);  // undoable all the same
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), 4u);
    EXPECT_EQ(controller->undoManager()->undoActionName(), "Remove Node Ignore Items");
}

TEST_F(PreferencesFixture, ExclusionRulesKeyHomeOnceAndLeaveDisabledItemsOut) {
    auto document = json(kEmptyDocument);
    // One item each for home, a disabled entry and a mode id that names no mode. The disabled one
    // must give no key at all, neither with nor without its slash.
    document.set("ignored nodes", json(R"([
        {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~", "forceWhitelistedPaths": ["~/keep/"]},
        {"enabled": false, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/off/", "forceWhitelistedPaths": []},
        {"enabled": true, "editable": true, "hidden": false, "membershipMode": "Bogus", "path": "/odd/", "forceWhitelistedPaths": []}])"));
    auto controller = makeController(document, std::nullopt, MigrationMode::reset());
    const auto rules = controller->nodeIgnoreItemsManager().exclusionRulesByPath();
    std::vector<std::string> keys;
    for (const auto& [key, rule] : rules) keys.push_back(key);
    // Home has no twin and gives one key, while "/odd/" is entered under both spellings. Comparing
    // the vectors also fixes the iteration order: '/' sorts before '~'.
    EXPECT_EQ(keys, (std::vector<std::string>{"/odd", "/odd/", "~"}));
    EXPECT_EQ(rules.at("~")->pathsToEnumerate(), std::vector<std::string>{"~/keep/"});
    // A mode id that names no mode is untouchable (never transparent), and exports as it was stored.
    EXPECT_EQ(rules.at("/odd/")->membershipMode(), quorin::ContainerMembershipMode::untouchable);
    const auto& odd = controller->nodeIgnoreItems().back();
    EXPECT_EQ(odd->membershipMode(), quorin::ContainerMembershipModeBox::untouchableBox());
    auto exported = odd->exportJSONObject();
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ((*exported)["membershipMode"], Value("Bogus"));
    EXPECT_EQ(exported->keys(), (std::vector<std::string>{"enabled", "editable", "hidden", "membershipMode", "path", "forceWhitelistedPaths"}));
}

TEST_F(PreferencesFixture, SelectingALocationAddsARuleOnceAfterTheCurrentOnes) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    const auto downloads = homeFolder("Downloads");
    controller->alwaysSelectLocation(downloads);  // already a rule
    settle();
    EXPECT_FALSE(controller->undoManager()->canUndo());
    controller->alwaysSelectLocationURLs({homeFolder("Pictures"), homeFolder("Movies")});
    controller->neverSelectLocation(homeFolder("Projects"));
    EXPECT_EQ(controller->alwaysSelectionRules().size(), 1u);  // scheduled, not done yet
    settle();
    EXPECT_EQ(paths(controller->alwaysSelectionRules()), (std::vector<std::string>{"~/Downloads/", "~/Pictures/", "~/Movies/"}));
    EXPECT_EQ(controller->alwaysSelectionRules()[1]->order(), 1);
    EXPECT_EQ(controller->alwaysSelectionRules()[2]->order(), 2);
    EXPECT_EQ(controller->extendedPreferences()->autoselectionRules()->neverSelectPaths(),
              (std::vector<std::string>{"~/Documents/", "~/Projects/"}));
    EXPECT_EQ(controller->undoManager()->undoActionName(), "Add Selection Rules");
}

TEST_F(PreferencesFixture, EntriesSetUpFromJSONKeepWhatTheyReadBeforeAFailure) {
    auto controller = makeController(json(kEmptyDocument), std::nullopt, MigrationMode::reset());
    auto& context = *controller->managedObjectContext();
    auto node = context.insertNewObject<quorin::QNNodeIgnoreItem>();
    // The object lacks forceWhitelistedPaths. The fields are assigned as they are read, with no
    // roll back, so hidden and the mode are already set when the failure is returned.
    auto failed = node->setupWithJSON(json(R"({"enabled": false, "editable": false, "hidden": true, "membershipMode": "Regular", "path": "~/x/"})"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description().rfind("Invalid node ignore item json object ", 0), 0u) << failed.error().description();
    EXPECT_TRUE(node->hidden());
    EXPECT_EQ(node->rawMembershipMode(), "Regular");
    // An array is no object at all and gets a different message from an object with a missing key.
    auto notAnObject = node->setupWithJSON(json("[1]"));
    ASSERT_FALSE(notAnObject.ok());
    EXPECT_EQ(notAnObject.error().description().rfind("Invalid ignore item json ", 0), 0u);

    auto rule = context.insertNewObject<quorin::QNAlwaysSelectionRule>();
    ASSERT_TRUE(rule->setupWithJSON(json(R"({"enabled": true, "hidden": false, "path": "~/a/"})")).ok());
    EXPECT_EQ(rule->path(), "~/a/");
    EXPECT_FALSE(rule->setupWithJSON(json(R"({"enabled": true, "path": "~/a/"})")).ok());

    auto smart = context.insertNewObject<quorin::QNSmartSelectionRule>();
    auto info = quorin::SmartSelectionRuleInfo::importJSON(json(R"({"identifier": "SameUTIType", "UTIType": "public.png", "isEnabled": false})"));
    ASSERT_TRUE(info.ok());
    ASSERT_TRUE(smart->setRuleInfo(**info).ok());
    auto readBack = smart->ruleInfo();
    ASSERT_TRUE(readBack.ok());
    // Two dereferences, one for the result and one for the pointer, so the rule infos are compared
    // by value and not by address.
    EXPECT_EQ(**readBack, **info);
    EXPECT_FALSE((*readBack)->isEnabled());
}
