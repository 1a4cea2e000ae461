/*
 * Drives the monitor manager through ManagerRig and checks what reaches the engine, the views, the
 * preferences and analytics. Most tests set the permission in the mixed preferences, which
 * switches the manager on or off through the binding, then let the engine arrive and settle the
 * main loop before they compare. Permission 0 means undecided, 1 allowed and 2 denied. Some calls
 * made before the engine arrives wait for it, and others are dropped; tests here pin down both
 * kinds.
 */
#include <gtest/gtest.h>

#include "DuplicatesMonitor/tests/MonitorManagerTestSupport.h"
#include "platform/dispatch/tests/Eventually.h"

using namespace quorin;
using namespace quorin::monitormanagertest;

namespace {

TEST(MonitorManager, WorkBeforeTheEngineArrivesWaitsAndRunsInCallOrder) {
    ManagerRig rig;
    rig.locator->mixed->setDuplicatesMonitorPermission(1);  // enabled through the binding
    ASSERT_TRUE(rig.manager->isMonitorEnabled());
    const auto kept = rig.folder("a");
    // Set on the engine before it arrives, so the empty scanLocations() below shows that the
    // manager does not know it yet.
    rig.engine->watch({rig.folder("watched")});
    rig.manager->pause();
    rig.manager->resume();
    rig.manager->add({kept}, nullptr, {}, false, true);
    rig.manager->remove({kept});
    rig.manager->setCanPerformHeavyActivities(true);
    // No "threshold:5" appears in the list below: this call is dropped, whereas the pause, resume,
    // add and remove above are kept for later.
    rig.manager->updateAutomaticThresholdSize(5);  // nothing without an engine
    ManagerRig::settle();
    EXPECT_TRUE(rig.manager->scanLocations().empty());
    EXPECT_TRUE(rig.engine->calls().empty());

    rig.fulfil();
    // The binding's first write (disabled) and the switch-on come first; the arrival applies the state again.
    EXPECT_EQ(rig.engine->calls(), (Strings{"stop", "start", "pause", "resume", "start", "add:1", "remove:1", "heavy:on", "start"}));
    // The watched folder and "a" make two; the engine double records a removal without shortening
    // its list.
    EXPECT_EQ(rig.manager->scanLocations().size(), 2u);
    EXPECT_EQ(rig.addedEvents(), (Strings{"Added", "Removed"}));
    EXPECT_EQ(rig.views->statusItem->calls.back(), "visible");
    rig.manager->updateAutomaticThresholdSize(7);
    EXPECT_EQ(rig.engine->calls().back(), "threshold:7");
}

// Each case offers one location to a manager that is allowed to add, with "watched" already
// watched and "Library" ignored. Paths have to be compared by whole components: "Library/Caches"
// is inside the ignored folder, while "Library2" merely begins with the same letters. A trailing
// slash must not make a watched folder look new.
TEST(MonitorManager, OnlyNewReachableFoldersOutsideIgnoredOnesAreAdded) {
    struct Case {
        const char* name;
        std::function<ScanLocationPtr(ManagerRig&)> location;
        bool added;
    };
    const std::vector<Case> cases = {
        {"a new folder", [](ManagerRig& r) { return r.folder("new"); }, true},
        {"already watched", [](ManagerRig& r) { return r.folder("watched"); }, false},
        {"watched, spelt with a trailing slash",
         [](ManagerRig& r) { return ScanLocation::make(FileUrl(r.root.path().string() + "/watched/", true), "w"); }, false},
        {"an ignored folder", [](ManagerRig& r) { return r.folder("Library"); }, false},
        {"inside an ignored folder", [](ManagerRig& r) { return r.folder("Library/Caches"); }, false},
        {"a sibling of an ignored folder", [](ManagerRig& r) { return r.folder("Library2"); }, true},
        {"missing", [](ManagerRig& r) { return r.folder("gone", false); }, false},
    };
    for (const auto& c : cases) {
        ManagerRig rig;
        rig.locator->mixed->setDuplicatesMonitorPermission(1);
        rig.engine->ignored = {rig.root.path() / "Library"};
        rig.engine->watch({rig.folder("watched")});
        rig.fulfil();
        // The location is made here, and for the ignored cases its folder does exist on disk, so
        // it is turned down for being ignored and not for being missing.
        rig.manager->add({c.location(rig)}, nullptr, {}, true, false);
        ManagerRig::settle();
        EXPECT_EQ(rig.engine->added.size(), c.added ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.addedEvents(), c.added ? Strings{"Added"} : Strings{}) << c.name;
        // When nothing is added, the last entry is still the "observe" from the engine's arrival,
        // so no announcement followed it.
        EXPECT_EQ(rig.views->notifications->calls.back(), c.added ? "announce:1" : "observe") << c.name;
    }
}

// Only an undecided permission leads to the introduction. In the denied case the delegate would
// answer 1, but it is not asked. Without a delegate an undecided permission adds nothing.
TEST(MonitorManager, ThePermissionDecidesWhetherLocationsAreAdded) {
    struct Case {
        const char* name;
        std::int64_t permission;
        std::optional<std::int64_t> introAnswer;  // none: no delegate
        bool added;
        int introductions;
    };
    const Case cases[] = {
        {"undecided without a delegate", 0, std::nullopt, false, 0},
        {"undecided, accepted", 0, 1, true, 1},
        {"undecided, declined", 0, 2, false, 1},
        {"denied", 2, 1, false, 0},
        {"allowed", 1, 1, true, 0},
    };
    for (const auto& c : cases) {
        ManagerRig rig;
        rig.locator->mixed->setDuplicatesMonitorPermission(c.permission);
        std::shared_ptr<IntroDelegate> delegate;
        if (c.introAnswer) {
            delegate = std::make_shared<IntroDelegate>(rig.locator->mixed, *c.introAnswer);
            rig.manager->setDelegate(delegate);
        }
        rig.fulfil();
        rig.manager->add({rig.folder("a"), rig.folder("b")}, nullptr, {}, false, false);
        ManagerRig::settle();
        // Counts calls to the engine and not folders: both folders go over in one call.
        EXPECT_EQ(rig.engine->added.size(), c.added ? 1u : 0u) << c.name;
        EXPECT_EQ(delegate ? delegate->shown : 0, c.introductions) << c.name;
        // A declined introduction does not leave the folders waiting for a later switch-on.
        rig.locator->mixed->setDuplicatesMonitorPermission(1);
        ManagerRig::settle();
        EXPECT_EQ(rig.engine->added.size(), c.added ? 1u : 0u) << c.name;
    }
}

// Four locations are given and two are kept. "watched" is there already and "gone" is not on disk,
// which leaves "a" and "b" in the order given. The announcement says 2, and the whole batch gives
// a single "Added" event.
TEST(MonitorManager, TheKeptLocationsAreAnnouncedAndCountedNotTheGivenOnes) {
    ManagerRig rig;
    rig.locator->mixed->setDuplicatesMonitorPermission(1);
    rig.engine->watch({rig.folder("watched")});
    rig.fulfil();
    rig.manager->add({rig.folder("watched"), rig.folder("a"), rig.folder("gone", false), rig.folder("b")}, nullptr, {}, true, false);
    ManagerRig::settle();
    ASSERT_EQ(rig.engine->added.size(), 1u);
    ASSERT_EQ(rig.engine->added[0].size(), 2u);
    EXPECT_EQ(rig.engine->added[0][0]->abbreviatedPath(), "a");
    EXPECT_EQ(rig.engine->added[0][1]->abbreviatedPath(), "b");
    EXPECT_EQ(rig.views->notifications->calls.back(), "announce:2");
    EXPECT_EQ(rig.addedEvents(), Strings{"Added"});
}

// The add and the start are still waiting for the engine when the manager goes away. They must not
// keep it alive or act once it is gone, so the engine's arrival leaves no added folder and no
// event.
TEST(MonitorManager, ADestroyedManagerDoesNothingMore) {
    ManagerRig rig;
    rig.locator->mixed->setDuplicatesMonitorPermission(1);
    rig.manager->add({rig.folder("a")}, nullptr, {}, true, false);
    rig.manager->start();
    // The binding refers to the manager, so it is released before the manager is.
    rig.binding.unbind();
    rig.manager.reset();
    rig.fulfil();
    EXPECT_TRUE(rig.engine->added.empty());
    EXPECT_TRUE(rig.analytics.events().empty());
}

TEST(MonitorManager, SwitchingOnStartsTheEngineAndShowsTheIconSwitchingOffHidesBoth) {
    ManagerRig rig;
    rig.fulfil();
    EXPECT_EQ(rig.engine->calls(), (Strings{"stop", "stop"})) << "the binding's first write, then the arrival";
    rig.locator->mixed->setDuplicatesMonitorPermission(1);
    ManagerRig::settle();
    EXPECT_EQ(rig.engine->state(), FakeEngine::State::monitoring);
    EXPECT_EQ(rig.analytics.actions().back(), "DM Start");
    EXPECT_EQ(rig.analytics.events().back().category, "Statistics");
    EXPECT_EQ(rig.analytics.events().back().dimensions, (std::set<std::int64_t>{30}));
    // Shown first, so that the "hide" checked below is the window's answer to switching off.
    rig.views->window->show(EventSource::menu);
    rig.locator->mixed->setDuplicatesMonitorPermission(2);
    ManagerRig::settle();
    EXPECT_EQ(rig.engine->state(), FakeEngine::State::off);
    EXPECT_EQ(rig.views->statusItem->calls.back(), "hidden");
    EXPECT_EQ(rig.views->window->calls.back(), "hide");
    EXPECT_EQ(rig.views->notifications->calls.back(), "stopObserving");
    // Disabled: pausing and resuming reach nothing.
    const auto before = rig.engine->calls().size();
    rig.manager->pause();
    rig.manager->resume();
    ManagerRig::settle();
    EXPECT_EQ(rig.engine->calls().size(), before);
}

// Each action runs before the engine arrives, and the permission and callback count are compared
// after it. Starting with a folder that exists moves the permission from 0 to 1 and calls back
// once; an empty list or a folder that is not on disk leaves both at 0. Enabling does not override
// a denial: 2 stays 2 and there is no callback. Ticking "do not show" stores 2, and clearing it
// returns to 0.
TEST(MonitorManager, IntroductionActions) {
    struct Case {
        const char* name;
        std::int64_t permission;
        std::function<void(ManagerRig&, int& callbacks)> act;
        std::int64_t permissionAfter;
        int callbacks;
    };
    const std::vector<Case> cases = {
        {"watching nothing", 0, [](ManagerRig& r, int& n) { r.manager->startMonitoring({}, [&n] { ++n; }); }, 0, 0},
        {"watching only ignored folders", 0,
         [](ManagerRig& r, int& n) { r.manager->startMonitoring({FileUrl(r.root.path() / "gone", true)}, [&n] { ++n; }); }, 0, 0},
        {"watching a folder while undecided", 0,
         [](ManagerRig& r, int& n) {
             // Makes the folder on disk, because the manager is handed nothing but its URL.
             r.folder("a");
             r.manager->startMonitoring({FileUrl(r.root.path() / "a", true)}, [&n] { ++n; });
         },
         1, 1},
        {"enabling while undecided", 0, [](ManagerRig& r, int& n) { r.manager->enableDuplicateMonitor([&n] { ++n; }); }, 1, 1},
        {"enabling when denied", 2, [](ManagerRig& r, int& n) { r.manager->enableDuplicateMonitor([&n] { ++n; }); }, 2, 0},
        {"accepting", 0, [](ManagerRig& r, int&) { r.manager->cancellableIntroGreatButtonPressed(); }, 1, 0},
        {"do not show, checked", 1, [](ManagerRig& r, int&) { r.manager->cancellableIntroDoNotShowChecked(true); }, 2, 0},
        {"do not show, unchecked", 1, [](ManagerRig& r, int&) { r.manager->cancellableIntroDoNotShowChecked(false); }, 0, 0},
    };
    for (const auto& c : cases) {
        ManagerRig rig;
        rig.locator->mixed->setDuplicatesMonitorPermission(c.permission);
        int callbacks = 0;
        c.act(rig, callbacks);
        rig.fulfil();
        EXPECT_EQ(rig.locator->mixed->duplicatesMonitorPermission(), c.permissionAfter) << c.name;
        EXPECT_EQ(callbacks, c.callbacks) << c.name;
    }
}

// The ignored folders are known only from the engine, so a choice made earlier has to be checked
// against them when it arrives. Both folders exist on disk, yet only "photos" reaches the engine.
TEST(MonitorManager, AFolderChosenBeforeTheEngineCameIsWatchedOnlyWhenTheEngineDoesNotIgnoreIt) {
    ManagerRig rig;
    rig.folder("data");
    rig.folder("photos");
    rig.engine->ignored = {rig.root.path() / "data"};
    rig.manager->startMonitoring({FileUrl(rig.root.path() / "data", true), FileUrl(rig.root.path() / "photos", true)}, [] {});
    rig.fulfil();
    ASSERT_EQ(rig.engine->added.size(), 1u);
    ASSERT_EQ(rig.engine->added[0].size(), 1u);
    EXPECT_EQ(rig.engine->added[0][0]->url()->path(), rig.root.path() / "photos");
}

// The engine never arrives here, so none of these actions may depend on it. Four calls give three
// events, because opening the main window is not tracked by itself; its source shows up in the
// window's own record.
TEST(MonitorManager, IntroductionEventsHelpAndWindow) {
    ManagerRig rig;
    rig.manager->trackPopupShown("Shown");
    rig.manager->trackPopupDismissed();
    rig.manager->learnMore();
    rig.manager->openMainWindow();
    const auto events = rig.analytics.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].action, "Duplicates Monitor Intro Popup");
    EXPECT_EQ(events[0].label, "Shown");
    EXPECT_EQ(events[0].dimensions, (std::set<std::int64_t>{28}));
    EXPECT_EQ(events[1].label, "Dismissed");
    EXPECT_TRUE(events[1].dimensions.empty());
    EXPECT_EQ(events[2].action, "Click Help");
    EXPECT_EQ(events[2].label, "From Intro Popup");
    EXPECT_EQ(rig.locator->shell->calls, Strings{"showHelp"});
    EXPECT_EQ(rig.views->window->calls.back(), "show:From Intro Popup");
    rig.manager->presentError(Error("x", 4));
    EXPECT_EQ(rig.views->window->calls.back(), "error:4");
}

// Indexes 0, 1 and 2 select the state of that number, and the others tried fall back to state 0.
// The stored index is not corrected: after writing 7 the icon shows state 0, while the property
// and the key both read 7.
TEST(MonitorManager, TheIconIndexForcesAStateAndReadsBackAsWritten) {
    struct Case {
        std::int64_t index;
        int state;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{7, 0}, Case{-1, 0}}) {
        ManagerRig rig;
        // Drops the states set while the manager was built, so the last one seen comes from the
        // write below.
        rig.views->statusItem->states.clear();
        ASSERT_TRUE(rig.locator->mixed->setValueForKey("statusItemIcon", kv::AnyValue(c.index)).ok());
        EXPECT_EQ(rig.manager->statusItemIconIndex(), c.index);
        ASSERT_FALSE(rig.views->statusItem->states.empty()) << c.index;
        EXPECT_EQ(rig.views->statusItem->states.back(), c.state) << c.index;
        EXPECT_EQ(rig.manager->valueForKey(QNDuplicatesMonitorManager::kStatusItemIconIndexKey).as<std::int64_t>(), c.index);
    }
}

// Sends over a thousand calls through a control executor that is not the main one and checks that
// the engine gets each of them in call order. A lost or swapped call would show in the count, in
// the checked positions or in the final state.
TEST(MonitorManager, ManyPausesAndResumesEndInTheLastCallsState) {
    ManagerRig rig(/*controlOnMain=*/false);
    rig.locator->mixed->setDuplicatesMonitorPermission(1);
    rig.fulfil();
    // Disabled by the binding's first write, enabled, then applied again when the engine arrived.
    ASSERT_TRUE(quorin::testing::eventually([&] { return rig.engine->calls().size() >= 3; }));
    // Read only after the opening calls have arrived, since one that came later would shift each
    // position worked out from it.
    const std::size_t base = rig.engine->calls().size();
    for (int i = 0; i < 1000; ++i) {
        // This stop leaves the monitor enabled, so the pauses and resumes after it still reach the
        // engine and are counted.
        if (i == 400) rig.manager->stop();
        if (i == 600) rig.manager->start();
        if (i % 2 == 0) {
            rig.manager->pause();
        } else {
            rig.manager->resume();
        }
    }
    rig.manager->pause();
    // The loop makes 1000 pauses and resumes, plus one stop and one start, and the pause after the
    // loop adds the last one: base + 1003.
    const std::size_t expectedCalls = base + 1000 + 2 + 1;
    ASSERT_TRUE(quorin::testing::eventually([&] { return rig.engine->calls().size() >= expectedCalls; }));
    EXPECT_EQ(rig.engine->state(), FakeEngine::State::paused);
    const auto calls = rig.engine->calls();
    ASSERT_EQ(calls.size(), expectedCalls);
    EXPECT_EQ(calls.back(), "pause");
    EXPECT_EQ(calls[base + 400], "stop");
    // Before the start come the 600 loop calls for 0 to 599 and the one stop, hence 601. The stop
    // itself comes after 400 loop calls and nothing else.
    EXPECT_EQ(calls[base + 601], "start");
    // Even steps of the loop pause, so a position with the same parity as base must be a pause.
    // The check ends at 400 because the stop moves the calls after it by one place.
    for (std::size_t i = base; i < base + 400; ++i) ASSERT_EQ(calls[i], i % 2 == base % 2 ? "pause" : "resume") << i;
    rig.manager->resume();
    ASSERT_TRUE(quorin::testing::eventually([&] { return rig.engine->calls().size() >= expectedCalls + 1; }));
    EXPECT_EQ(rig.engine->state(), FakeEngine::State::monitoring);
}

}  // namespace

namespace {

// Rule changes made before the engine exists are not kept for it: after its arrival the list holds
// no "scanRules". Once it is there, both calls are in the list without settling the main loop, so
// they reach it directly.
TEST(MonitorManager, RuleChangesReachTheEngineOnceItExists) {
    ManagerRig rig;
    rig.manager->scanRulesDidChange();
    rig.manager->autoselectionRulesDidChange();
    rig.fulfil();
    const auto before = rig.engine->calls();
    EXPECT_EQ(std::count(before.begin(), before.end(), "scanRules"), 0);
    rig.manager->scanRulesDidChange();
    rig.manager->autoselectionRulesDidChange();
    const auto after = rig.engine->calls();
    EXPECT_EQ(Strings(after.end() - 2, after.end()), (Strings{"scanRules", "autoselectionRules"}));
}

// A request made without an engine waits for it: nothing is shown at first, the arrival brings the
// count to 1, and the next request makes it 2.
TEST(MonitorManager, TheDebugWindowIsMadeOnceForTheEngineAndShownEachTime) {
    ManagerRig rig;
    rig.manager->showDebugWindow();
    ManagerRig::settle();
    EXPECT_EQ(rig.views->debug->shown, 0);
    rig.fulfil();
    EXPECT_EQ(rig.views->debug->shown, 1);
    rig.manager->showDebugWindow();
    ManagerRig::settle();
    EXPECT_EQ(rig.views->debug->shown, 2);
}

}  // namespace
