/*
 * Exercises ResultsStoreContext, which puts typed accessors over a managed object context: some
 * entries sit in the context's userInfo under the class's keys, and lasting lists are kept in a
 * raw data storage made on first use. The rules tests follow one path: global rules are set, the
 * lists held in the store replace theirs, and the outcome is read as the local rules. The last
 * tests put further contexts on the same coordinator to see what passes from one to another and
 * when. Order counts, because local rules are rebuilt at certain calls and not when they are read.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;

namespace {

// Each list gets one entry that no test puts into the store, so an assertion can tell whether a
// value came from the global rules or from the stored lists.
std::shared_ptr<const ExtendedAutoselectionRules> globalRules() {
    auto rules = ExtendedAutoselectionRules::make();
    rules->setSelectRandomAmongEqual(true);
    rules->setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonLoved)});
    rules->setAlwaysSelectPaths({"~/Global"});
    rules->setNeverSelectPaths({"/global"});
    return rules;
}

// The members build on one another, so their order must stay: the file opens the store, and the
// store's context is what results_ refers to. Destruction runs in reverse, so results_ goes before
// the context it was given.
class ResultsStoreContextTests : public ::testing::Test {
protected:
    StoreFile file_;
    StoreFile::Opened store_ = file_.open();
    ResultsStoreContext results_{*store_.context};
};

}  // namespace

TEST_F(ResultsStoreContextTests, AContextWithoutRecordsOrRules) {
    auto storage = results_.rawDataStorage();
    ASSERT_NE(storage, nullptr);
    // The second call must return the same object, so the storage is made once and then kept.
    EXPECT_EQ(results_.rawDataStorage(), storage);
    EXPECT_EQ(storage->managedObjectContext(), store_.context);
    EXPECT_TRUE(results_.smartSelectionRuleInfos().empty());
    EXPECT_TRUE(results_.alwaysSelectionRules().empty());
    EXPECT_TRUE(results_.neverSelectionRules().empty());
    EXPECT_EQ(results_.scanRules(), nullptr);
    EXPECT_EQ(results_.resolver(), nullptr);
    EXPECT_TRUE(results_.scanLocations().empty());
    EXPECT_EQ(results_.globalAutoselectionRules(), nullptr);
    EXPECT_EQ(results_.localAutoselectionRules(), nullptr);
}

TEST_F(ResultsStoreContextTests, EntriesOfAnotherTypeReadAsAbsent) {
    auto& userInfo = store_.context->userInfo();
    // Writing to userInfo directly goes round the typed setters, which is how values of a wrong
    // type can get under these keys.
    userInfo[ResultsStoreContext::kRawDataStorageKey] = std::string("not a storage");
    userInfo[ResultsStoreContext::kScanLocationsKey] = 42;
    userInfo[ResultsStoreContext::kGlobalAutoselectionRulesKey] = std::string("not rules");
    EXPECT_TRUE(results_.scanLocations().empty());
    EXPECT_EQ(results_.globalAutoselectionRules(), nullptr);
    auto storage = results_.rawDataStorage();
    ASSERT_NE(storage, nullptr);
    // The string does not block the storage: one is made all the same and is then kept, since a
    // second call gives the same pointer.
    EXPECT_EQ(results_.rawDataStorage(), storage);
}

TEST_F(ResultsStoreContextTests, LocalRulesTakeTheStoredListsAndLeaveTheGlobalRulesAlone) {
    const auto global = globalRules();
    results_.setGlobalAutoselectionRules(global);
    auto local = results_.localAutoselectionRules();
    ASSERT_NE(local, nullptr);
    // Local rules are a separate object, so filling them from the store cannot alter the shared
    // global ones. Only the flag comes through from the global rules here; the three lists are
    // taken from the store, even when empty.
    EXPECT_NE(local, global);
    EXPECT_TRUE(local->selectRandomAmongEqual());
    EXPECT_TRUE(local->smartSelectionRuleInfos().empty());  // the store holds none
    EXPECT_TRUE(local->alwaysSelectPaths().empty());
    EXPECT_TRUE(local->neverSelectPaths().empty());
    EXPECT_EQ(global->smartSelectionRuleInfos().size(), 1u);
    EXPECT_EQ(global->alwaysSelectPaths(), (std::vector<std::string>{"~/Global"}));

    auto storage = results_.rawDataStorage();
    storage->setAlwaysSelectionRules({"~/Stored"});
    storage->setSmartSelectionRuleInfos({ruleInfo(SmartSelectionRule::Kind::nonFavorite)});
    // The two lists were written through the storage, so the refresh is asked for explicitly. The
    // local rules are then fetched again instead of trusting the pointer taken earlier.
    results_.updateLocalAutoselectionRules();
    local = results_.localAutoselectionRules();
    EXPECT_EQ(local->alwaysSelectPaths(), (std::vector<std::string>{"~/Stored"}));
    ASSERT_EQ(local->smartSelectionRuleInfos().size(), 1u);

    // Adding through the context does both steps at once: the stored list grows from one to two
    // entries with the new one last, and the local rules show the same two without a further
    // update call.
    results_.addSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonHighestRating));
    const auto expected = SmartSelectionRule::simple(SmartSelectionRule::Kind::nonHighestRating);
    ASSERT_EQ(results_.smartSelectionRuleInfos().size(), 2u);
    EXPECT_EQ(results_.smartSelectionRuleInfos().back()->backingObject(), expected);
    ASSERT_EQ(results_.localAutoselectionRules()->smartSelectionRuleInfos().size(), 2u);
    EXPECT_EQ(results_.localAutoselectionRules()->smartSelectionRuleInfos().back()->backingObject(), expected);

    // Absent global rules leave the local ones as they are.
    const auto before = results_.localAutoselectionRules();
    results_.setGlobalAutoselectionRules(nullptr);
    EXPECT_EQ(results_.localAutoselectionRules(), before);
    // With no global rules to build on, the stored list still grows to three while the local rules
    // remain the very object that held two.
    results_.addSmartSelectionRuleInfo(ruleInfo(SmartSelectionRule::Kind::nonLowestBitRate));
    EXPECT_EQ(results_.localAutoselectionRules(), before);
    EXPECT_EQ(results_.smartSelectionRuleInfos().size(), 3u);
}

TEST_F(ResultsStoreContextTests, TheStorageMadeOnFirstUseRefreshesTheLocalRules) {
    {
        // The path is written through the first context, so that the second one below finds a
        // record already in the store when it makes its storage.
        ResultsStoreContext writer(*store_.context);
        writer.rawDataStorage()->setNeverSelectionRules({"/stored"});
    }
    auto second = StoreFile::newContext(store_.coordinator);
    ResultsStoreContext results(*second);
    second->userInfo()[ResultsStoreContext::kGlobalAutoselectionRulesKey] = globalRules();  // set without a refresh
    // Reading the local rules does not build them, so they are still absent although the global
    // rules are in place.
    EXPECT_EQ(results.localAutoselectionRules(), nullptr);
    // Called only for its effect: making the storage is what triggers the refresh, which combines
    // the global rules with the stored "/stored" path.
    results.rawDataStorage();
    ASSERT_NE(results.localAutoselectionRules(), nullptr);
    EXPECT_EQ(results.localAutoselectionRules()->neverSelectPaths(), (std::vector<std::string>{"/stored"}));
}

TEST_F(ResultsStoreContextTests, ScanLocationsAndForwardedValues) {
    results_.setScanLocations({location("/a"), location("/b")});
    // The callback edits the current list in place, so "/c" lands behind the two set before, at
    // index 2.
    results_.modifyScanLocations([](auto& locations) { locations.push_back(location("/c")); });
    const auto locations = results_.scanLocations();
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[2]->abbreviatedPath(), "/c");

    const auto resolver = std::make_shared<const TZURLResolver>(FileUrl("/home/x", true), FileUrl("/", true));
    results_.setResolver(resolver);
    results_.setScanRules(ExtendedScanRules::make());
    EXPECT_EQ(results_.resolver(), resolver);
    EXPECT_NE(results_.scanRules(), nullptr);

    // Another context over the store reads the records again after a reload; its locations are the
    // store's, in their order.
    auto other = StoreFile::newContext(store_.coordinator);
    ResultsStoreContext otherResults(*other);
    const auto otherLocations = otherResults.scanLocations();
    ASSERT_EQ(otherLocations.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(otherLocations[i], nullptr);
        // Paths are compared index by index, so a changed order would fail as well as a lost
        // entry.
        EXPECT_EQ(otherLocations[i]->abbreviatedPath(), locations[i]->abbreviatedPath());
    }
    ASSERT_NE(otherResults.resolver(), nullptr);
    results_.setResolver(std::make_shared<const TZURLResolver>(FileUrl("/home/y", true), FileUrl("/", true)));
    // The other context goes on answering from what it has read: its home path still ends in "x"
    // after the first context stored "/home/y". Only the reload below makes it "y".
    EXPECT_EQ(otherResults.resolver()->homeURLPathComponents().back(), "x");
    otherResults.reloadRawDataStorage();
    EXPECT_EQ(otherResults.resolver()->homeURLPathComponents().back(), "y");
}
