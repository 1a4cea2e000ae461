/*
 * Runs the monitor's actions handler against collaborators that record what reaches them, and
 * compares those records with what each user action should cause. A Rig builds the handler
 * together with its shell, storage engine, ignore list, file revealer and analytics, and makes the
 * finding to act on. A test adjusts the collaborators first, then calls the handler, then runs the
 * main loop, and only then reads the records, because answers are delivered through that loop. The
 * later tests cover what a single call cannot show: when the ignore list changes, absent
 * collaborators, answers from another thread, doubled answers, and a handler released early.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionError.h"
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionsHandler.h"
#include "DuplicatesMonitor/tests/MonitorActionsTestSupport.h"
#include "DuplicatesMonitor/tests/MonitorAnalyticsTestSupport.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::monitoractionstest;
using namespace quorin::monitoranalyticstest;

namespace {

using Strings = std::vector<std::string>;

// The states of a finding that the handler treats differently. A missing finding points at a file
// that was never written, and a bookmarked one carries a second path beside its own.
enum class Kind { plain, missing, ignored, cleaned, ignoredAndCleaned, bookmarked };

// Keeps every collaborator alive itself, so a test can read the records even when the handler was
// never given that collaborator or has already been released.
struct Rig {
    // The flags decide only what the handler is told about. Both objects exist either way, which
    // lets a test check that an unconnected one received no calls.
    explicit Rig(bool withShell = true, bool withEngine = true) {
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // any action looks for it.
        std::ofstream(folder.path() / "copy") << "x";
        // The shell is passed as a weak pointer, and an empty one looks to the handler just like a
        // shell that has been destroyed.
        handler = DuplicatesMonitorActionsHandlerImpl::make(withShell ? std::weak_ptr<QNMainAppActionsHandler>(shell)
                                                                      : std::weak_ptr<QNMainAppActionsHandler>(),
                                                            preferences, analytics.sender, revealer);
        // The engine is connected after construction, so leaving out this call gives a handler
        // without one.
        if (withEngine) handler->setStorageActionsHandler(engine);
    }

    // The node type given here is what later appears as the label "Image" on the clean completed
    // events.
    RecentDuplicatePtr duplicate(Kind kind) const {
        // Nothing creates "moved", so this path fails an existence check while the folder around
        // it is real.
        const auto path = folder.path() / (kind == Kind::missing ? "moved" : "copy");
        std::optional<FileUrl> bookmark;
        // It differs from the finding's own path on purpose, so the ignore list shows which of the
        // two the handler used.
        if (kind == Kind::bookmarked) bookmark = FileUrl(folder.path() / "bookmarked");
        // Both flags are set for ignoredAndCleaned, which is how the revert case shows which of
        // the two is undone first.
        return std::make_shared<const RecentDuplicate>(objectstore::ObjectID(), "copy", path, "~/copy", objectstore::Date{}, true,
                                                       kind == Kind::ignored || kind == Kind::ignoredAndCleaned,
                                                       kind == Kind::cleaned || kind == Kind::ignoredAndCleaned, bookmark,
                                                       NodeType::image, 3'500'000);
    }

    // What each completion received: "ok" or the error's code; and whether it ran on the main thread.
    template <typename Value>
    std::function<void(Result<Value>)> recorder() {
        // The completion keeps a plain pointer to the rig, so the rig must outlive every answer
        // still to come.
        return [this](Result<Value> result) {
            onMainThread.push_back(dispatch::MainLoop::isMainThread());
            if (result.ok()) {
                outcomes.push_back("ok");
            } else {
                // The user sees the same sentence for each failure, so only the domain and code
                // recorded below tell failures apart.
                EXPECT_EQ(result.error().description(), "File is no longer accessible.");
                // A storage error with code 1, for example, is recorded as "StorageActionError:1".
                outcomes.push_back(result.error().domain() + ":" + std::to_string(result.error().code()));
            }
        };
    }
    // Joins action and label as in "Click Help/From Intro Popup". An event without a label ends in
    // "/-", so a lost label shows up as a difference.
    Strings eventsWithLabels() const {
        Strings sent;
        for (const auto& event : analytics.events()) sent.push_back(event.action + "/" + event.label.value_or("-"));
        return sent;
    }

    // Declared first and so destroyed last, after the handler and the collaborators that work with
    // paths inside it.
    xdg::TemporaryFolder folder{"quorin-monitor-actions"};
    AnalyticsRig analytics;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<IgnoreListPreferences> preferences = std::make_shared<IgnoreListPreferences>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    // Held by a shared pointer so that a test can drop it while an answer is still on its way.
    std::shared_ptr<DuplicatesMonitorActionsHandlerImpl> handler;
    // Grows together with onMainThread, one entry in each for every completion, so equal positions
    // describe the same answer.
    Strings outcomes;
    std::vector<bool> onMainThread;
};

// Builds the same text as the recorder does for a failure, so expected and received outcomes
// compare as plain strings.
std::string code(DuplicatesMonitorActionError error) {
    return std::string(kDuplicatesMonitorActionErrorDomain) + ":" + std::to_string(static_cast<int>(error));
}

TEST(MonitorActionErrors, EveryCaseTellsTheUserTheFileIsNoLongerAccessible) {
    // The range is written by hand: an error added with code 10 is not covered until the bound is
    // raised.
    for (int raw = 0; raw <= 9; ++raw) {
        const auto error = makeDuplicatesMonitorActionError(static_cast<DuplicatesMonitorActionError>(raw));
        EXPECT_EQ(error.code(), raw);
        EXPECT_EQ(error.domain(), kDuplicatesMonitorActionErrorDomain);
        EXPECT_EQ(error.description(), "File is no longer accessible.");
    }
}

// Each row is one user action. The lists are compared whole and in order, so an extra call or
// event fails as surely as a lost one, but the order between shell, engine and analytics is not
// checked.
TEST(MonitorActionsHandler, EachActionReachesItsCollaboratorsAndSendsItsEvents) {
    struct Case {
        const char* name;
        Kind kind;
        // Left null when the collaborators' defaults suit the row.
        std::function<void(Rig&)> setUp;
        std::function<void(Rig&, RecentDuplicatePtr)> act;
        // All four have the same type, so values swapped in a row still compile. Keep them in this
        // order.
        Strings outcomes, shellCalls, engineCalls, events;
    };
    const auto err = code;
    using E = DuplicatesMonitorActionError;
    // Some rows differ only in their events. Revealing a missing file sends none, while a reveal
    // the file manager refuses still sends its click. A delete sends its click even when
    // permission is refused, and a completed event only after success from the menu or a
    // notification, not from the kebab menu. Reverting a finding that is both ignored and cleaned
    // asks for unignore alone. A failed review still sends both events, but ends with finishReview
    // and never opens the review.
    const std::vector<Case> cases = {
        {"reveal", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revealInFinder(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {}, {}, {"Click Go To Finder/Menu"}},
        {"reveal a moved file", Kind::missing, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revealInFinder(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {err(E::fileNotFound)}, {}, {}, {}},
        {"reveal the file manager refuses", Kind::plain, [](Rig& r) { r.revealer->shows = false; },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revealInFinder(d, EventSource::kebabMenu, r.recorder<RecentDuplicatePtr>()); },
         {err(E::revealInFinderFailed)}, {}, {}, {"Click Go To Finder/Kebab Menu"}},
        {"delete from the menu", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->deleteDuplicate(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {"requestCleanPermission"}, {"clean"},
         {"Click Delete Item/Menu", "Clean Completed – From Duplicates Monitor/Image"}},
        {"delete from a notification", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->deleteDuplicate(d, EventSource::notification, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {"requestCleanPermission"}, {"clean"},
         {"Click Delete Item/Notification", "Clean Completed – From Duplicates Monitor Notification/Image"}},
        {"delete from the kebab menu", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->deleteDuplicate(d, EventSource::kebabMenu, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {"requestCleanPermission"}, {"clean"}, {"Click Delete Item/Kebab Menu"}},
        {"delete that fails", Kind::plain, [](Rig& r) { r.engine->failure = makeStorageActionError(StorageActionError::duplicateNotFound); },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->deleteDuplicate(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {"StorageActionError:1"}, {"requestCleanPermission"}, {"clean"}, {"Click Delete Item/Menu"}},
        {"delete refused", Kind::plain, [](Rig& r) { r.shell->grantsClean = false; },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->deleteDuplicate(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {err(E::cleanNotAllowed)}, {"requestCleanPermission"}, {}, {"Click Delete Item/Menu"}},
        {"revert ignored and cleaned unignores", Kind::ignoredAndCleaned,
         [](Rig& r) { r.preferences->ignored.insert(r.folder.path() / "copy"); },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revert(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {}, {"unignore"}, {"Undo From Ignore List/Menu"}},
        {"revert cleaned puts back", Kind::cleaned, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revert(d, EventSource::allNeat, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {}, {"putBack"}, {"Click Revert Item/From All Neat"}},
        {"revert neither", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->revert(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {err(E::revertFailed)}, {}, {}, {}},
        {"ignore", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->ignore(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {"ok"}, {}, {"ignore"}, {"Click Add To Ignore List/Menu"}},
        {"ignore refused", Kind::plain, [](Rig& r) { r.preferences->refuses = true; },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->ignore(d, EventSource::menu, r.recorder<RecentDuplicatePtr>()); },
         {err(E::ignoreFailed)}, {}, {}, {}},
        {"unignore refused", Kind::ignored, nullptr,
         [](Rig& r, RecentDuplicatePtr d) { r.handler->unignore(d, r.recorder<RecentDuplicatePtr>()); },
         {err(E::unignoreFailed)}, {}, {}, {}},
        {"review all", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr) { r.handler->reviewAll(EventSource::menu, r.recorder<void>()); },
         {"ok"}, {"openReview"}, {"reviewAll"},
         {"Click Review All/Menu", "Go To Duplicates Monitor Review/Menu"}},
        {"review some", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr) { r.handler->review({{}, {}}, EventSource::notification, r.recorder<void>()); },
         {"ok"}, {"openReview"}, {"reviewSome:2"},
         {"Click Review/Notification", "Go To Duplicates Monitor Review/Notification"}},
        {"review one that fails", Kind::plain,
         [](Rig& r) { r.engine->failure = makeStorageActionError(StorageActionError::emptyListOfDuplicates); },
         [](Rig& r, RecentDuplicatePtr d) { r.handler->review(d, EventSource::kebabMenu, r.recorder<RecentDuplicatePtr>()); },
         {"StorageActionError:0"}, {}, {"reviewOne", "finishReview"},
         {"Click Review/Kebab Menu", "Go To Duplicates Monitor Review/Kebab Menu"}},
        {"help", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->help(EventSource::introPopup); },
         {}, {"showHelp"}, {}, {"Click Help/From Intro Popup"}},
        {"open results", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->openScanResults(); },
         {}, {"openScanResults"}, {}, {"Go To Detailed Results/From Duplicates Monitor"}},
        {"scan now", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->scanNow(); },
         {}, {"openChooseLocations"}, {}, {"Click Scan Now/Menu"}},
        {"open the app", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->openApp(EventSource::statusBar); },
         {}, {"openQuorin"}, {}, {"Click Open Quorin/From Status Bar"}},
        {"preferences", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->openPreferences(EventSource::settings); },
         {}, {"openPreferences"}, {}, {"Click Preferences/Settings"}},
        {"back to review", Kind::plain, nullptr, [](Rig& r, RecentDuplicatePtr) { r.handler->goBackToReview(); },
         {}, {"goBackToReview"}, {}, {"Go To Duplicates Monitor Review/From Review In Progress"}},
        {"updates and quit", Kind::plain, nullptr,
         [](Rig& r, RecentDuplicatePtr) {
             // Neither call sends an event or has a completion, so the order of the shell's
             // records is all there is to check.
             r.handler->checkForUpdatesIfNeeded();
             r.handler->terminate();
         },
         {}, {"checkForUpdatesIfNeeded", "terminate"}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new rig for each row keeps records, refusals and ignore list entries from reaching the
        // next one.
        Rig rig;
        // Must come before the action, since it changes how the collaborators will answer. Calling
        // an empty std::function would throw, hence the test for null.
        if (c.setUp) c.setUp(rig);
        c.act(rig, rig.duplicate(c.kind));
        // Delivers the answers waiting on the main loop; comparing earlier could miss them.
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(rig.outcomes, c.outcomes) << c.name;
        EXPECT_EQ(rig.shell->calls, c.shellCalls) << c.name;
        EXPECT_EQ(rig.engine->calls, c.engineCalls) << c.name;
        EXPECT_EQ(rig.eventsWithLabels(), c.events) << c.name;
        // Passes for rows without completions; a lost completion is caught by the outcomes above.
        for (bool onMain : rig.onMainThread) EXPECT_TRUE(onMain) << c.name;
    }
}

// The ignore list is consulted first, then the engine is asked, and the entry is written only
// after the engine succeeds. An engine failure therefore leaves one check and no entry.
TEST(MonitorActionsHandler, TheIgnoreListIsEditedOnlyOnceTheEngineAgreed) {
    struct Case {
        Kind kind;
        bool engineFails;
        std::filesystem::path expectedEntry;  // relative to the folder; empty: none
    };
    for (const Case& c : {Case{Kind::plain, false, "copy"}, Case{Kind::bookmarked, false, "bookmarked"}, Case{Kind::plain, true, ""}}) {
        Rig rig;
        if (c.engineFails) rig.engine->failure = makeStorageActionError(StorageActionError::duplicateNotFound);
        rig.handler->ignore(rig.duplicate(c.kind), EventSource::menu, rig.recorder<RecentDuplicatePtr>());
        dispatch::MainLoop::shared().runUntilIdle();
        std::set<std::filesystem::path> expected;
        // Joining an empty path would still yield the folder itself, and the set would wrongly
        // expect one entry.
        if (!c.expectedEntry.empty()) expected.insert(rig.folder.path() / c.expectedEntry);
        EXPECT_EQ(rig.preferences->ignored, expected);
        // Stops the test here when the count is wrong, because the next line reads the first
        // element.
        ASSERT_EQ(rig.preferences->checked.size(), 1u);
        // A bookmark takes the place of the finding's path for the check as well as for the entry,
        // so both concern the same file.
        EXPECT_EQ(rig.preferences->checked[0], rig.folder.path() / (c.kind == Kind::bookmarked ? "bookmarked" : "copy"));
    }
    // The opposite direction: reverting an ignored finding must take its entry out of the list
    // again.
    Rig rig;
    rig.preferences->ignored.insert(rig.folder.path() / "copy");
    rig.handler->revert(rig.duplicate(Kind::ignored), EventSource::menu, rig.recorder<RecentDuplicatePtr>());
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(rig.preferences->ignored.empty());
}

// Runs the same five actions with the shell, the engine or both absent. The events must be the
// same in every row.
TEST(MonitorActionsHandler, AGoneShellOrEngineSkipsItsCallsButTheEventsAreSent) {
    struct Case {
        bool shell, engine;
        Strings shellCalls, engineCalls;
    };
    // Without a shell nobody grants the delete, so the engine sees no "clean" but still gets the
    // other two requests. Without an engine, permission is asked and help is shown, but no review
    // opens.
    const Case cases[] = {
        {false, true, {}, {"ignore", "reviewAll"}},
        {true, false, {"requestCleanPermission", "showHelp"}, {}},
        {false, false, {}, {}},
    };
    for (const auto& c : cases) {
        Rig rig(c.shell, c.engine);
        const auto duplicate = rig.duplicate(Kind::plain);
        rig.handler->deleteDuplicate(duplicate, EventSource::menu, rig.recorder<RecentDuplicatePtr>());
        rig.handler->ignore(duplicate, EventSource::menu, rig.recorder<RecentDuplicatePtr>());
        rig.handler->reviewAll(EventSource::menu, rig.recorder<void>());
        rig.handler->help(EventSource::menu);
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(rig.shell->calls, c.shellCalls);
        EXPECT_EQ(rig.engine->calls, c.engineCalls);
        // No clean completed event appears, since no row has both the permission and the engine a
        // clean needs.
        EXPECT_EQ(rig.analytics.actions(), (Strings{"Click Delete Item", "Click Add To Ignore List", "Click Review All",
                                                    "Go To Duplicates Monitor Review", "Click Help"}));
        // Only a present engine answers; a review without a shell still succeeds for the engine.
        EXPECT_EQ(rig.outcomes.size(), c.engine ? 2u : 0u) << c.shell << c.engine;
    }
}

// Answers given on a foreign thread must be brought to the main thread before the completion runs
// or the ignore list and the review are touched.
TEST(MonitorActionsHandler, AnEngineAnsweringFromItsOwnThreadCompletesOnTheMainThreadOnce) {
    Rig rig;
    rig.engine->answersFromThread = true;
    const auto duplicate = rig.duplicate(Kind::plain);
    rig.handler->deleteDuplicate(duplicate, EventSource::menu, rig.recorder<RecentDuplicatePtr>());
    rig.handler->ignore(duplicate, EventSource::menu, rig.recorder<RecentDuplicatePtr>());
    rig.handler->reviewAll(EventSource::menu, rig.recorder<void>());
    // Waits for the count rather than for an idle loop, which could be reached before the engine's
    // thread has answered.
    ASSERT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return rig.outcomes.size() == 3; }));
    // The wait above ends at the third answer. This gives a surplus fourth one the chance to
    // arrive and break the comparison below.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(rig.outcomes, (Strings{"ok", "ok", "ok"})) << "in any order, all succeeded";
    EXPECT_EQ(rig.onMainThread, (std::vector<bool>{true, true, true}));
    // Only the ignore adds an entry; the delete of the same finding must not.
    EXPECT_EQ(rig.preferences->ignored, (std::set<std::filesystem::path>{rig.folder.path() / "copy"}));
    EXPECT_EQ(rig.shell->reviews.size(), 1u);
}

// The shell may call the permission's answer more than once, yet the engine must be asked for one
// clean and the caller must hear one result.
TEST(MonitorActionsHandler, APermissionAnsweredTwiceCleansOnce) {
    Rig rig;
    rig.shell->answersTwice = true;
    rig.handler->deleteDuplicate(rig.duplicate(Kind::plain), EventSource::menu, rig.recorder<RecentDuplicatePtr>());
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(rig.engine->calls, (Strings{"clean"}));
    EXPECT_EQ(rig.outcomes, (Strings{"ok"}));
}

TEST(MonitorActionsHandler, AnAnswerAfterTheHandlerWentIsDropped) {
    Rig rig;
    rig.shell->grantsClean.reset();
    rig.handler->reviewAll(EventSource::menu, rig.recorder<void>());
    // Released before the loop runs, while the review's answer is still pending. If the loop ran
    // first, the review would complete with "ok" as in the table above.
    rig.handler.reset();
    // Lets the late answer arrive; without this the checks below would pass without proving
    // anything.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(rig.outcomes.empty());
    // The shell is still alive here, so an empty list shows that the late answer was dropped and
    // not merely unable to open a review.
    EXPECT_TRUE(rig.shell->reviews.empty());
}

}  // namespace
