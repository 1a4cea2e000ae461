/*
 * Exercises a preferences controller built from a JSON document of default values, an optional
 * store location and a migration mode. Most tests start from kSmallDocument through
 * makeController(), then compare the controller's lists, its extendedPreferences() snapshot or the
 * values kept in defaults under the "preferences-workflow-module." prefix. The export tests send
 * buildDefaultValuesInfo() through a file and fetchDefaultValuesInfo() into a second controller,
 * which must hold the same content. Where a test edits the lists, it calls settle() before it
 * reads them.
 */
#include "PreferencesFixture.h"

#include "PreferencesWorkflow/Sources/PreferencesWorkflowError.h"
#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"
#include "SpecificTools/Sources/Globals.h"

using namespace preferencestest;
using MigrationMode = PreferencesController::MigrationMode;

// No controller has saved to storeURL before this one, so the requested update from 2.9.0 has
// nothing to update and the whole document is loaded. The next test passes the same version over
// an existing store and gets "~/new/" alone.
TEST_F(PreferencesFixture, FirstStartLoadsInResetEvenWhenUpdateWasAsked) {
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::update(*quorin::Version::parse("2.9.0")));
    // Every readable entry, whatever its "addedInVersion"; the node without forceWhitelistedPaths is dropped.
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), (std::vector<std::string>{"/proc/", "~/old/", "~/same/", "~/new/"}));
    EXPECT_EQ(controller->smartSelectionRules().size(), 1u);
    EXPECT_EQ(paths(controller->alwaysSelectionRules()), std::vector<std::string>{"~/Downloads/"});
    // The recorded version is the application's own, not the 2.9.0 handed to update().
    EXPECT_EQ(controller->mixedPreferences()->lastPreferencesMigrationAtVersionString(), quorin::Globals::applicationVersion().description());
    ASSERT_TRUE(controller->extendedPreferences());
    // The future is complete as soon as makeController() returns, without a settle() in between.
    EXPECT_TRUE(controller->extendedPreferencesFuture().isCompleted());
    // The store appears on disk although this test never calls save().
    EXPECT_TRUE(std::filesystem::exists(storeURL));
}

TEST_F(PreferencesFixture, UpdateAddsOnlyEntriesAddedAfterTheLastMigration) {
    // Saving five empty lists leaves a store without entries, so whatever the second controller
    // lists can only have come from the update. The save is asserted because without a store the
    // update would load everything, as on a first start.
    const auto emptyNodes = json(R"({"ignored extension": [], "ignored nodes": [], "smart selection rules": [],
                                     "always selection rules": [], "never selection rules": []})");
    ASSERT_TRUE(makeController(emptyNodes, storeURL, MigrationMode::reset())->save().ok());
    auto controller = makeController(json(kSmallDocument), storeURL, MigrationMode::update(*quorin::Version::parse("2.9.0")));
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), std::vector<std::string>{"~/new/"});
    // The item is alone in the list yet keeps order 3, so added entries are not renumbered from 0.
    EXPECT_EQ(controller->nodeIgnoreItems().front()->order(), 3);  // its index in the member
    // The document does hold one extension group, which a reset loads; its absence here shows that
    // the version limit covers extensions as well as nodes.
    EXPECT_TRUE(controller->extensionIgnoreItemGroups().empty());
}

TEST_F(PreferencesFixture, ChangingAStoragePropertyStoresItAndRebuilds) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    // Keep the snapshot from before the change. The comparison below holds only if the setter has
    // replaced it by the time it returns, since nothing waits in between.
    const auto before = controller->extendedPreferences();
    ASSERT_TRUE(controller->setValueForKeyPath("scanRules.sizeThresholdOption", quorin::SizeThresholdOptionBox::makeSizeBox(4096)).ok());
    EXPECT_NE(controller->extendedPreferences(), before);
    EXPECT_EQ(controller->extendedPreferences()->scanRules()->sizeThresholdOption()->boxed(), quorin::SizeThresholdOption::makeSize(4096));
    // Only the first part of the key path names the stored entry. "scanRules" is stored as one
    // object, and sizeThresholdOption is a member inside it.
    auto stored = defaults->object("preferences-workflow-module.scanRules");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(quorin::jsonFromPropertyValue(*stored).value()["sizeThresholdOption"].isObject());

    // Observers of the controller's key hear the storage's replacement of its object.
    std::vector<std::string> heard;
    // The observer is registered on the controller while the write goes straight to its storage. A
    // single entry in heard means the change is passed on once, neither lost nor doubled.
    auto subscription = controller->observe("scanRules", 0, [&](const quorin::kv::Change& change) { heard.push_back(change.keyPath); });
    ASSERT_TRUE(controller->storage()->setValueForKey("scanRules", quorin::ScanRules::buildStorageOfDefaultValues()).ok());
    EXPECT_EQ(heard, std::vector<std::string>{"scanRules"});
}

TEST_F(PreferencesFixture, ExtendedPreferencesCarryTheListsAsRulesAndPaths) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    // This refers into the controller's current snapshot, so the test must not change a preference
    // while the reference is in use.
    const auto& preferences = *controller->extendedPreferences();
    const auto& byPath = preferences.scanRules()->exclusionRulesByPath();
    // One "/proc/" entry in the document gives two keys, with and without the trailing slash, so a
    // lookup succeeds with either spelling. The one without the slash is marked internal.
    EXPECT_TRUE(byPath.contains("/proc/"));
    EXPECT_TRUE(byPath.contains("/proc"));  // its twin
    EXPECT_TRUE(byPath.at("/proc")->isInternal());
    EXPECT_TRUE(preferences.scanRules()->exclusionRulesByPathExtension().contains("jpg"));
    EXPECT_EQ(preferences.autoselectionRules()->alwaysSelectPaths(), std::vector<std::string>{"~/Downloads/"});
    EXPECT_EQ(preferences.autoselectionRules()->neverSelectPaths(), std::vector<std::string>{"~/Documents/"});
    EXPECT_EQ(preferences.autoselectionRules()->smartSelectionRuleInfos().size(), 1u);
    EXPECT_EQ(preferences.cleaningRules(), controller->cleaningRules());
}

TEST_F(PreferencesFixture, DocumentWithATopLevelArrayIsRefusedWith41002) {
    const auto file = folder.path() / "preferences.json";
    // An array at the top, broken JSON and an empty file must all give the same error, so callers
    // need not tell a syntax error from a wrong shape.
    for (const char* contents : {"[1, 2]", "{not json", ""}) {
        // The temporary stream truncates the file when it opens and closes it at the end of the
        // statement, so each round reads its own contents in full.
        std::ofstream(file) << contents;
        auto read = PreferencesController::fetchDefaultValuesInfo(file.string());
        ASSERT_FALSE(read.ok()) << contents;
        EXPECT_EQ(read.error().domain(), "PreferencesWorkflow.PreferencesWorkflowError");
        EXPECT_EQ(read.error().code(), 41002);
        EXPECT_EQ(read.error().description(), "Did Fail to Import Default Values");
    }
    EXPECT_FALSE(PreferencesController::fetchDefaultValuesInfo((folder.path() / "missing.json").string()).ok());
    // The two codes differ in sign: 41002 for the import, -41001 for the export. Code that
    // compares them must keep the sign.
    auto exportError = quorin::PreferencesWorkflowError::make(quorin::PreferencesWorkflowError::didFailToExportPreferences);
    EXPECT_EQ(exportError.code(), -41001);
    EXPECT_EQ(quorin::PreferencesWorkflowError::localizedDescription(quorin::PreferencesWorkflowError::didFailToExportPreferences),
              "Did fail to export preferences at specified location");
}

TEST_F(PreferencesFixture, ShippedDocumentReadsAndBuiltDocumentRoundTrips) {
    const auto& shipped = PreferencesController::Constants::defaultValuesInfo();
    for (const char* member : {"ignored extension", "ignored nodes", "smart selection rules", "always selection rules", "never selection rules"}) {
        EXPECT_TRUE(shipped[member].isArray()) << member;
    }
    auto controller = makeController(shipped, std::nullopt, MigrationMode::reset());
    const auto built = controller->buildDefaultValuesInfo();
    EXPECT_EQ(built.keys().size(), 6u);
    // Equal sizes mean no shipped node was dropped as unreadable, which would otherwise happen
    // without an error, as the first test shows.
    EXPECT_EQ(built["ignored nodes"].size(), shipped["ignored nodes"].size());
    // The order is left out because the position in the array already carries it: on loading, an
    // item's order is its index in the member.
    EXPECT_FALSE(built["ignored nodes"].at(0).contains("order"));
    const auto file = folder.path() / "exported.json";
    std::ofstream(file) << built.dump(2);
    auto readBack = PreferencesController::fetchDefaultValuesInfo(file.string());
    ASSERT_TRUE(readBack.ok());
    auto again = makeController(*readBack, std::nullopt, MigrationMode::reset());
    // Comparing the dumped text covers the whole document, not just the lists checked above.
    EXPECT_EQ(again->buildDefaultValuesInfo().dump(), built.dump());
}

// Paths whose names are not UTF-8 travel through the exported document in the settings file's
// escaped form and come back byte for byte, in every list that holds paths or extensions.
TEST_F(PreferencesFixture, TheExportedDocumentKeepsPathsThatAreNotUTF8) {
    // In UTF-8 the byte E9 opens a three-byte sequence. Here the string ends or a space follows,
    // so every name built from it is invalid UTF-8.
    const std::string latin1 = "caf\xE9";
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    controller->addNodesToIgnoreList({homeFolder(latin1)}, true);
    controller->addExtensionToIgnoreList(homeFile("photo." + latin1));
    controller->alwaysSelectLocationURLs({homeFolder(latin1 + " always")});
    controller->neverSelectLocationURLs({homeFolder(latin1 + " never")});
    // Four edits went to four different lists; settle() comes before the export so that the
    // document holds them all.
    settle();
    const auto file = folder.path() / "exported.json";
    std::ofstream(file) << controller->buildDefaultValuesInfo().dump(2);
    auto readBack = PreferencesController::fetchDefaultValuesInfo(file.string());
    ASSERT_TRUE(readBack.ok());
    auto again = makeController(*readBack, std::nullopt, MigrationMode::reset());
    EXPECT_EQ(paths(again->nodeIgnoreItems()), paths(controller->nodeIgnoreItems()));
    // The comparison between the two controllers would also pass if both had altered the name in
    // the same way, so this looks for the raw bytes themselves.
    EXPECT_NE(paths(again->nodeIgnoreItems()).back().find("~/" + latin1), std::string::npos);
    // The small document brings one group and the edit adds a second. The count is asserted
    // because back() needs a group to return.
    ASSERT_EQ(again->extensionIgnoreItemGroups().size(), 2u);
    EXPECT_EQ(again->extensionIgnoreItemGroups().back()->pathExtensions(), std::vector<std::string>{latin1});
    EXPECT_EQ(paths(again->alwaysSelectionRules()), paths(controller->alwaysSelectionRules()));
    EXPECT_EQ(paths(again->neverSelectionRules()), paths(controller->neverSelectionRules()));
    EXPECT_NE(paths(again->neverSelectionRules()).back().find("~/" + latin1 + " never"), std::string::npos);
}

TEST_F(PreferencesFixture, RestoringDefaultIgnoreItemsIsOneUndoStep) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    controller->addNodesToIgnoreList({homeFolder("Music")}, true);
    settle();
    const auto withMusic = paths(controller->nodeIgnoreItems());
    // Four nodes come from the document and "Music" makes five; restoring the defaults must bring
    // the list back to four.
    ASSERT_EQ(withMusic.size(), 5u);
    ASSERT_TRUE(controller->restoreDefaultIgnoreItems().ok());
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()).size(), 4u);
    EXPECT_EQ(controller->undoManager()->undoActionName(), "Restore Default Ignore Extensions");
    // A single undo() must take back the restore and nothing more, so "Music", which was added
    // before it, is in the list again.
    controller->undoManager()->undo();
    settle();
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), withMusic);
}

TEST_F(PreferencesFixture, RemoteValuesOnTheAllowListAreAppliedAndPersistedOthersSkipped) {
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    const bool analytics = controller->storage()->analyticsSendingEnabled();
    // Of these six key paths only the first takes effect. The other five leave their properties as
    // they were, and their presence, even that of a path that names nothing, does not keep the
    // first from being applied.
    controller->applyValuesFromRemoteConfig(json(R"({
        "mixedPreferences.userFeatureStringsByVersionString": {"2.9.8": ["clean-results-promo"]},
        "analyticsSendingEnabled": false,
        "mixedPreferences.uniqueClientIdentifier": "server-chosen",
        "scanRules.exactMatchEnabled": false,
        "mixedPreferences.iRateNumberOfCleanupsThreshold": -4,
        "storage.noSuchThing.atAll": 1})"));
    const auto& mixed = *controller->mixedPreferences();
    ASSERT_TRUE(mixed.userFeatureStringsByVersionString());
    EXPECT_EQ(mixed.userFeatureStringsByVersionString()->at("2.9.8"), std::vector<std::string>{"clean-results-promo"});
    // The strings kept per version also surface as flags in userFeatures(), so an applied value
    // has to reach this derived set too.
    EXPECT_TRUE(mixed.userFeatures().boxed().contains(quorin::UserFeatures::cleanResultsPromo));
    EXPECT_EQ(controller->storage()->analyticsSendingEnabled(), analytics);
    EXPECT_FALSE(mixed.uniqueClientIdentifier());
    EXPECT_TRUE(controller->scanRules()->exactMatchEnabled());
    EXPECT_EQ(mixed.iRateNumberOfCleanupsThreshold(), 2);
    auto stored = defaults->object("preferences-workflow-module.mixedPreferences");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(quorin::jsonFromPropertyValue(*stored).value()["userFeatureStringsByVersionString"].isObject());
    // The missing entry shows that a skipped value is not written to defaults either, where a
    // later start could pick it up.
    EXPECT_FALSE(defaults->object("preferences-workflow-module.analyticsSendingEnabled"));
}

TEST_F(PreferencesFixture, OneBadMemberOfStoredScanRulesFallsBackAlone) {
    // The stored object has to be in place before the controller is made, which reads it while
    // being set up. It pairs a threshold that is refused, 999, with a flag that is acceptable.
    ASSERT_TRUE(defaults->set("preferences-workflow-module.scanRules",
                              *quorin::propertyValueFromJSON(json(R"({"rawImageMatchThreshold": 999, "exactMatchEnabled": false})")))
                    .ok());
    auto controller = makeController(json(kSmallDocument), std::nullopt, MigrationMode::reset());
    // The flag is true when nothing is stored, so false proves that the stored object was read and
    // not thrown away whole because of its bad member.
    EXPECT_FALSE(controller->scanRules()->exactMatchEnabled());
    EXPECT_EQ(controller->scanRules()->rawImageMatchThreshold(), quorin::ScanRules::defaultRules()->rawImageMatchThreshold());
}

TEST_F(PreferencesFixture, SetUpCostsTheSameNumberOfRebuildsForTenAndAThousandItems) {
    // Returns the small document with its ignored nodes replaced by count generated folders, so
    // the two controllers differ in nothing but the length of that list.
    auto documentWith = [](int count) {
        auto nodes = Value::array();
        for (int i = 0; i < count; ++i) {
            // forceWhitelistedPaths must be present even when empty, since a node without it is
            // dropped on loading.
            nodes.append(json(R"({"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "forceWhitelistedPaths": []})")
                             .set("path", "~/folder" + std::to_string(i) + "/"));
        }
        auto document = json(kSmallDocument);
        document.set("ignored nodes", nodes);
        return document;
    };
    auto small = makeController(documentWith(10), std::nullopt, MigrationMode::reset());
    auto large = makeController(documentWith(1000), std::nullopt, MigrationMode::reset());
    // Equal rebuild counts would prove nothing if the large document had not been loaded in full.
    EXPECT_EQ(large->nodeIgnoreItems().size(), 1000u);
    EXPECT_EQ(small->rebuildCount(), large->rebuildCount());
    // Rules out that the counts match merely because both are zero.
    EXPECT_GE(small->rebuildCount(), 1);
}
