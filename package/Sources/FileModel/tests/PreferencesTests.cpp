/*
 * Checks an immutable holder of shared, mutable rule objects. It hands out the very objects it was
 * given, also by key and key path, while a detached copy gets rule objects of its own. That
 * separation lets another thread read the copy while the owner goes on changing the originals.
 */
#include "FileModel/Sources/Preferences/Preferences.h"

#include <gtest/gtest.h>

#include <thread>

#include "RulesTestSupport.h"

using namespace rulestest;

namespace {

// Scan and autoselection rules are copied from the defaults on each call, so setting paths here
// leaves the defaults alone. The cleaning rules are passed through, so two results built from one
// argument share that object.
PreferencesPtr makePreferences(const std::shared_ptr<CleaningRules>& storedCleaningRules) {
    auto scanRules = ExtendedScanRules::makeCopy(*ScanRules::defaultRules());
    scanRules->setExclusionRulesByPath({{"~/Library/", std::make_shared<const ExclusionRule>(true)}});
    auto autoselection = ExtendedAutoselectionRules::makeCopy(*AutoselectionRules::defaultRules());
    autoselection->setNeverSelectPaths({"~/Keep/"});
    return std::make_shared<const Preferences>(std::make_shared<const TZURLResolver>(FileUrl("/home/someone", true), FileUrl("/", true)),
                                               scanRules, autoselection, storedCleaningRules);
}

}  // namespace

TEST(PreferencesTests, HoldsItsRuleObjectsAsGiven) {
    auto cleaning = CleaningRules::make();
    auto first = makePreferences(cleaning);
    auto second = makePreferences(cleaning);
    EXPECT_EQ(first->cleaningRules().get(), second->cleaningRules().get());
    EXPECT_NE(first->scanRules().get(), second->scanRules().get());
    // The rule objects are distinct here, so equality is judged by their exported JSON.
    EXPECT_EQ(first->scanRules()->exportJSON()->dump(), second->scanRules()->exportJSON()->dump());
    EXPECT_EQ(first->autoselectionRules()->exportJSON()->dump(), second->autoselectionRules()->exportJSON()->dump());
    auto byKey = first->value<std::shared_ptr<CleaningRules>>("cleaningRules");
    ASSERT_TRUE(byKey.has_value());
    EXPECT_EQ(byKey->get(), cleaning.get());
    EXPECT_EQ(first->valueForKeyPath("scanRules.similarsDetectionEnabled"), kv::AnyValue(true));
}

TEST(PreferencesTests, DetachedCopyOwnsItsRuleObjects) {
    auto cleaning = CleaningRules::make();
    auto preferences = makePreferences(cleaning);
    auto detached = preferences->detachedCopy();
    // The resolver is const and stays shared; the rule objects are what the copy must duplicate.
    EXPECT_EQ(detached->resolver().get(), preferences->resolver().get());
    EXPECT_NE(detached->cleaningRules().get(), cleaning.get());
    EXPECT_NE(detached->scanRules().get(), preferences->scanRules().get());
    EXPECT_EQ(detached->scanRules()->exportJSON()->dump(), preferences->scanRules()->exportJSON()->dump());
    EXPECT_EQ(detached->autoselectionRules()->neverSelectPaths(), std::vector<std::string>{"~/Keep/"});

    // The owner changes its rules while another thread reads the detached copy.
    std::thread reader([detached] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_FALSE(detached->cleaningRules()->isFakeRemove());
            EXPECT_EQ(detached->scanRules()->exclusionRulesByPath().size(), 1u);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Even values of i write true, and the next line empties the path rules. If the copy
        // shared either object, the reader could see a true flag or a size of 0 instead of 1.
        cleaning->setIsFakeRemove(i % 2 == 0);
        // The const on Preferences does not reach the rule objects it points to, so they can still
        // be changed through it.
        preferences->scanRules()->setExclusionRulesByPath({});
    }
    // Destroying a thread that is still joinable ends the process, so the join must happen before
    // the scope closes.
    reader.join();
    EXPECT_FALSE(detached->cleaningRules()->isFakeRemove());
}
