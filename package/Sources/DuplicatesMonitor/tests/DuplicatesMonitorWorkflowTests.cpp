// The monitor engine end to end: the real watcher, store and crash guard in a temporary home, the
// delays on a virtual clock that the tests move on.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/Workflow/DuplicatesMonitorWorkflow.h"
#include "DuplicatesMonitor/tests/MonitorWorkflowTestSupport.h"
#include "FileModel/Sources/Preferences/ExclusionRule.h"
#include "FileModel/Sources/Preferences/Preferences.h"
#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZURLsAccessController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/TimerService.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;

// Large enough for a digest of its own, distinct for each seed.
std::string content(const std::string& seed) {
    // Each line carries the length reached so far, so the text does not repeat itself: seed "same"
    // gives "same0", "same6", "same12" and so on, until at least 8192 bytes are there. Two files
    // written from one seed are therefore byte-identical copies, which the tests count on as much
    // as on the difference between seeds.
    std::string text;
    while (text.size() < 8192) text += seed + std::to_string(text.size()) + "\n";
    return text;
}

// Polls on the real clock about every 10 ms, for effects that come from the real watcher or from
// other threads. The predicate runs on the test's thread and may run many times, so it has to bear
// being repeated.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last try after the deadline: a condition that came true during the final sleep still
    // counts, and a zero timeout still tests the predicate once.
    return predicate();
}

// Building the fixture starts nothing; a test calls startWorkflow() itself, with the options it
// needs. It may call it again once the former workflow is closed and reset: the temporary folder,
// and with it the store on disk, then carries over, as do the clock, the timers and the defaults,
// while the guard and the locator are made anew.
class DuplicatesMonitorWorkflowTest : public ::testing::Test {
protected:
    // With `xdgInside`, the data, config, cache and state homes lie inside the watched folder.
    void startWorkflow(bool xdgInside = false, std::optional<std::int64_t> nodesBudget = std::nullopt, bool debugMode = false) {
        home = folder.path() / "home";
        watched = home / "watched";
        std::filesystem::create_directories(watched);
        const auto xdgRoot = xdgInside ? watched : home;
        const std::map<std::string, std::filesystem::path> variables = {
            {"XDG_DATA_HOME", xdgRoot / "data"},
            {"XDG_CONFIG_HOME", xdgRoot / "config"},
            {"XDG_CACHE_HOME", xdgRoot / "cache"},
            {"XDG_STATE_HOME", xdgRoot / "state"},
        };
        for (const auto& [name, path] : variables) std::filesystem::create_directories(path);
        // The lookup answers from the map alone and gives nothing for other names, so the XDG
        // variables of the machine running the tests have no say in where the store and guard go.
        directories = std::make_shared<const xdg::Directories>(
            xdg::Directories::fromLookup(home, [&](const char* name) -> std::optional<std::string> {
                const auto found = variables.find(name);
                if (found == variables.end()) return std::nullopt;
                return found->second.string();
            }));
        QNDuplicatesMonitorCrashHandler::Options guardOptions;
        // The guard file goes below the state home, so with `xdgInside` it lies in the watched
        // folder too. The folder is created before the handler that is to use it is made.
        guardOptions.guardFolder = directories->stateHome() / "quorin";
        std::filesystem::create_directories(*guardOptions.guardFolder);
        guard = std::make_shared<QNDuplicatesMonitorCrashHandler>(guardOptions);
        guard->handleRegularLaunch();
        // The launch handling ends asynchronously; the workflow is made only once the guard has
        // dealt with the previous launch, so its first counts do not mix with that.
        ASSERT_TRUE(guard->hasProcessedCrash().waitFor(30s).ok());
        persistent = directories->dataHome() / "quorin";
        std::filesystem::create_directories(persistent);

        DuplicatesMonitorWorkflow::Options options;
        options.timers = &timers;
        options.directories = directories;
        // Captured by value, because the workflow calls this after startWorkflow() has returned
        // and its parameter is gone.
        options.isDebugMode = [debugMode] { return debugMode; };
        // Taken from the member at each start, so a test can put other defaults in place
        // beforehand, as the debug mode test does.
        options.defaults = defaults;
        options.nodesBudget = nodesBudget;
        locator = std::make_shared<monitorworkflowtest::TestLocator>(persistent, guard);
        auto made = DuplicatesMonitorWorkflow::makeWorkflow(locator, nullptr, options)
                        .waitFor(60s);
        ASSERT_TRUE(made.ok());
        workflow = *made;
        workflow->start();
    }

    // The options gave the workflow a bare pointer to `timers`, so it is closed and released while
    // the fixture's members still exist. The check covers a test whose start failed before a
    // workflow was made.
    void TearDown() override {
        if (workflow) workflow->close();
        workflow.reset();
    }

    // `name` is relative to the watched folder, and missing parent folders are made on the way.
    // The stream is a temporary, so the file is flushed and closed when the statement ends; an
    // existing file is overwritten.
    void write(const std::string& name, const std::string& content) const {
        const auto path = watched / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // The plain add; waits until the store holds the location.
    void addWatched(bool manually, const std::filesystem::path& where) {
        std::filesystem::create_directories(where);
        std::promise<void> stored;
        // The completion may come from another thread, and it refers to the local promise; the
        // wait below keeps that promise alive until the call has come.
        workflow->add({ScanLocation::make(FileUrl(where, true), where.string())}, nullptr, std::nullopt, manually,
                      [&stored] { stored.set_value(); });
        ASSERT_EQ(stored.get_future().wait_for(30s), std::future_status::ready);
    }
    // Puts an empty block behind what is already queued, first on the scan queue and then at the
    // store. The order matters because scan blocks can hand work to the store. Work still to come
    // from a timer or from the watcher is not waited for; tests move the clock or poll for that.
    void drain() const {
        ASSERT_TRUE(workflow->scanQueue()->sync([] {}).ok());
        workflow->storage()->perform(Execution::sync, [] {});
    }
    // Blocks until the store has answered, then gives the paths relative to the watched folder,
    // such as "manual/a.txt". The set makes comparisons independent of the order in which the
    // store returns them.
    std::set<std::string> storedNames() const {
        std::promise<std::vector<std::filesystem::path>> paths;
        workflow->storage()->duplicatePaths(std::nullopt, [&](std::vector<std::filesystem::path> found) { paths.set_value(found); });
        std::set<std::string> names;
        for (const auto& path : paths.get_future().get()) names.insert(path.lexically_relative(watched).string());
        return names;
    }
    // Before the first report there is no info object; that reads as 0, so tests can poll for a
    // count from the beginning.
    std::int64_t findings() const { return workflow->recentDuplicatesInfo() ? workflow->recentDuplicatesInfo()->totalCount() : 0; }
    // Moves the virtual clock on in small steps until `predicate` holds.
    template <typename Predicate>
    bool advanceUntil(Predicate predicate, std::chrono::milliseconds timeout = 20s) {
        // The clock moves before the predicate is tried, so even a condition that already holds
        // costs 250 ms of virtual time. A 2 s delay runs out after 8 tries, roughly 80 ms of real
        // time. Tests that check that something has not yet fired step the clock by hand instead.
        return eventually([&] {
            clock->advance(250ms);
            return predicate();
        }, timeout);
    }
    // True once the watcher's notice for the path has reached the scheduler, whether it waits
    // there as a task or as an invalid URL. The scheduler is read on the scan queue, where its
    // state changes; a sync that fails reads as not pending.
    bool isPending(const std::filesystem::path& path) const {
        auto pending = workflow->scanQueue()->sync([&] {
            const auto& scheduler = *workflow->rescanScheduler();
            return scheduler.pendingTasks().contains(path.native()) || scheduler.invalidURLs().contains(FileUrl(path));
        });
        return pending.ok() && *pending;
    }
    // The initial scans are done and the folders chosen.
    void settle() {
        // Needs at least one location whose folders the store can offer for watching; with none,
        // the second wait runs into its timeout. The state is polled in real time, while the
        // choice of folders also hangs on virtual delays and so needs the clock moved.
        ASSERT_TRUE(eventually([&] { return workflow->state() == DuplicatesMonitorWorkflow::State::monitoring; }));
        ASSERT_TRUE(advanceUntil([&] {
            std::vector<FileUrl> urls;
            workflow->storage()->perform(Execution::sync, [&] { urls = workflow->storage()->urlsToMonitor(); });
            return !urls.empty();
        }));
        // Lets the short delays still outstanding run out, then waits for what they queued, so
        // that a test starts its next step from rest.
        clock->advance(5s);
        drain();
    }

    // The order of these members matters. Destruction runs from the bottom up, so the workflow
    // goes before the timers and the clock it uses, and the temporary folder goes last, after
    // whatever has files in it.
    xdg::TemporaryFolder folder{"quorin-monitor-workflow"};
    std::filesystem::path home;
    std::filesystem::path watched;
    std::filesystem::path persistent;
    std::shared_ptr<const xdg::Directories> directories;
    std::shared_ptr<QNDuplicatesMonitorCrashHandler> guard;
    // Declared before `timers`, which is built from it. Virtual time stands still unless a test
    // advances it.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<defaults::UserDefaults> defaults = defaults::UserDefaults::inMemory();
    std::shared_ptr<monitorworkflowtest::TestLocator> locator;
    std::shared_ptr<DuplicatesMonitorWorkflow> workflow;
};

TEST_F(DuplicatesMonitorWorkflowTest, FindsNewCopiesForgetsDeletedOnesAndFollowsPauseAndStop) {
    startWorkflow();
    write("manual/a.txt", content("same"));
    write("manual/b.txt", content("same"));
    write("auto/c.txt", content("other"));
    write("auto/d.txt", content("other"));
    addWatched(true, watched / "manual");
    ASSERT_TRUE(advanceUntil([&] { return findings() == 1; })) << "a manual add reports the copies already there";
    addWatched(false, watched / "auto");
    // Either name will do here, as the two copies may reach the store at different moments;
    // settle() then lets the rest of the scan finish before the findings are checked.
    ASSERT_TRUE(advanceUntil([&] { return storedNames().contains("auto/d.txt") || storedNames().contains("auto/c.txt"); }));
    settle();
    EXPECT_EQ(findings(), 1) << "an automatic add stores its copies without findings";

    // A new copy.
    write("manual/e.txt", content("same"));
    // Waits for the real watcher's notice before virtual time moves, so the finding below comes
    // from watching the folder and not from the scan of the add.
    ASSERT_TRUE(eventually([&] { return isPending(watched / "manual/e.txt"); }));
    ASSERT_TRUE(advanceUntil([&] { return findings() == 2; }));

    // A deleted copy leaves the store 2 s after its notice, not before.
    ASSERT_TRUE(storedNames().contains("manual/e.txt"));
    std::filesystem::remove(watched / "manual/e.txt");
    ASSERT_TRUE(eventually([&] { return isPending(watched / "manual/e.txt"); }));
    // 1500 ms falls short of the 2 s delay and the 600 ms below bring the total to 2100 ms, just
    // past it. advanceUntil() would not do here, since its steps would blur the moment of removal.
    clock->advance(1500ms);
    drain();
    EXPECT_TRUE(storedNames().contains("manual/e.txt"));
    clock->advance(600ms);
    // The delay has already run out, so the clock stays put; the removal only needs real time to
    // get through the queues.
    ASSERT_TRUE(eventually([&] { return !storedNames().contains("manual/e.txt"); }));
    EXPECT_TRUE(storedNames().contains("manual/a.txt"));
    EXPECT_TRUE(storedNames().contains("manual/b.txt"));
    // The removal concerns one path in the store; the remaining copy on disk must be untouched.
    EXPECT_TRUE(std::filesystem::exists(watched / "manual/a.txt"));

    // A hidden copy is refused.
    const auto beforeHidden = findings();
    write("manual/.hidden.txt", content("same"));
    // Seeing the notice arrive first shows that the file was looked at and refused. Without this
    // wait the checks below would also pass if the watcher had simply been slow.
    ASSERT_TRUE(eventually([&] { return isPending(watched / "manual/.hidden.txt"); }));
    clock->advance(5s);
    drain();
    EXPECT_EQ(findings(), beforeHidden);
    EXPECT_FALSE(storedNames().contains("manual/.hidden.txt"));

    // Copies made during a pause are found after the resume.
    workflow->pause();
    // The pause stops the watcher by way of the scan queue, so its effect can be checked only
    // after the queue has run.
    drain();
    EXPECT_EQ(workflow->state(), DuplicatesMonitorWorkflow::State::paused);
    EXPECT_FALSE(workflow->fileSystemMonitor()->isRunning());
    write("manual/f.txt", content("same"));
    // The sleep gives a watcher that is still running the real time to report the file, and the
    // clock step then lets the delays for it run out. Both are needed for an unchanged count to
    // mean anything.
    std::this_thread::sleep_for(200ms);
    clock->advance(5s);
    drain();
    EXPECT_EQ(findings(), beforeHidden);
    workflow->resume();
    ASSERT_TRUE(advanceUntil([&] { return findings() == beforeHidden + 1; }));
    // Access to each location is held once, however often it was paused and resumed.
    auto& access = TZURLsAccessController::defaultURLsAccessController();
    for (const auto& location : workflow->scanLocations()) EXPECT_EQ(access.proposesCount(*location->url()), 1) << location->path();

    // Nothing after a stop.
    workflow->stop();
    drain();
    EXPECT_FALSE(workflow->fileSystemMonitor()->isRunning());
    // Counted after the stop has taken effect and compared at the end: a batch that ran without
    // finding anything would not show in the findings, but would show here.
    const auto batches = workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->batchesRun(); });
    write("manual/g.txt", content("same"));
    std::this_thread::sleep_for(300ms);
    clock->advance(10s);
    drain();
    EXPECT_EQ(findings(), beforeHidden + 1);
    EXPECT_FALSE(storedNames().contains("manual/g.txt"));
    EXPECT_EQ(*workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->batchesRun(); }), *batches);
    EXPECT_TRUE(workflow->accessedLocations().empty());
    // Access that was given back may leave no entry at all, so a missing count is read as 0.
    for (const auto& location : workflow->scanLocations()) EXPECT_EQ(access.proposesCount(*location->url()).value_or(0), 0);
}

TEST_F(DuplicatesMonitorWorkflowTest, NoDelayFiresAfterClose) {
    startWorkflow();
    drain();
    // Both helpers are also called after close(), so they depend on the scan queue still running
    // blocks by then.
    const auto scheduled = [&] { return *workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->isRemovalScheduled(); }); };
    const auto waiting = [&](const std::filesystem::path& path) {
        return *workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->invalidURLs().contains(FileUrl(path)); });
    };
    // A path in no location is refused, and its removal waits its 2 s.
    const auto refused = folder.path() / "nowhere.txt";
    // The event is handed to the workflow directly, on the scan queue where events are handled, so
    // the test does not depend on the watcher. The path lies beside the home folder, outside
    // anything watched, and no such file is ever made.
    ASSERT_TRUE(workflow->scanQueue()
                    ->sync([&] { workflow->handle(FileSystemEvent(1, refused.native(), FileSystemChange(0x10000 | 0x200))); })
                    .ok());
    ASSERT_TRUE(scheduled());
    workflow->close();
    EXPECT_FALSE(scheduled());
    clock->advance(5s);
    // The removal would take the URL off the invalid list. Finding it still there after 5 s, well
    // past the 2 s delay, shows that the delay was cancelled and did not merely run late.
    EXPECT_TRUE(waiting(refused)) << "the removal fired after close()";
}

// A locations notice already on its way when the monitor pauses or stops: its watcher restart
// comes after the pause or stop has stopped the watcher.
TEST_F(DuplicatesMonitorWorkflowTest, ALateLocationsNoticeLeavesAPausedOrStoppedWatcherStopped) {
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "stopped" : "paused");
        // The second round works in the same folders as the first, so the former workflow has to
        // be closed and released before a new one opens the same store. That store already holds
        // the first round's location, which is why the start has something to rescan.
        if (workflow) workflow->close();
        workflow.reset();
        startWorkflow();
        // The start's rescan of the stored locations may still be scanning.
        ASSERT_TRUE(eventually([&] {
            drain();
            return workflow->state() == DuplicatesMonitorWorkflow::State::monitoring;
        }));
        {
            // Holds the scan queue so that the order is fixed: the stop or pause is queued first,
            // the notice of the new location behind it. The block owns its share of the future,
            // and leaving this scope early also releases it, because destroying the promise makes
            // the future ready.
            std::promise<void> open;
            workflow->scanQueue()->execute([gate = open.get_future().share()] { gate.wait(); });
            stopping ? workflow->stop() : workflow->pause();
            // The store tells of the new location before the pause's or stop's effect has run.
            addWatched(false, watched / (stopping ? "late-stop" : "late-pause"));
            // Now the queue runs the stop or pause and then the late notice. Were the notice to
            // restart the watcher regardless, it would be found running below.
            open.set_value();
        }
        drain();
        EXPECT_FALSE(workflow->fileSystemMonitor()->isRunning());
        if (stopping) {
            EXPECT_TRUE(workflow->accessedLocations().empty());
        } else {
            workflow->resume();
            // The resume's own locations notice sets the watcher up again, stopping it for a moment.
            EXPECT_TRUE(eventually([&] {
                drain();
                return workflow->fileSystemMonitor()->isRunning();
            })) << "the resume starts it again";
        }
    }
}

TEST_F(DuplicatesMonitorWorkflowTest, AReviewPausesOnceAndCountsAsOneOperation) {
    startWorkflow();
    workflow->stop();
    drain();
    // The guard counts on its own queue, and other monitor work counts while it runs: the count
    // is read once everything queued has run.
    const auto settlesAt = [&](std::int64_t count) {
        // Polls for up to 5 s because drain() does not cover the guard's own queue, and a count
        // raised briefly by other work must have time to fall again.
        return eventually([&] {
            drain();
            return guard->ongoingDMOperationsCount() == count;
        }, 5s);
    };
    // A review begun while off leaves the monitor off, and the next start is not ignored.
    workflow->setReviewing(true);
    EXPECT_EQ(workflow->state(), DuplicatesMonitorWorkflow::State::off);
    EXPECT_TRUE(settlesAt(1));
    workflow->setReviewing(true);
    EXPECT_TRUE(settlesAt(1));
    // The review was begun twice but counted once, so a single end brings the count from 1 back to
    // 0.
    workflow->setReviewing(false);
    EXPECT_TRUE(settlesAt(0));
    workflow->start();
    EXPECT_EQ(workflow->state(), DuplicatesMonitorWorkflow::State::monitoring);
    drain();

    // Begun while monitoring, a review does pause, and its end resumes. This is the counterpart to
    // the review begun while off, which had to leave the state alone.
    workflow->setReviewing(true);
    EXPECT_EQ(workflow->state(), DuplicatesMonitorWorkflow::State::paused);
    workflow->setReviewing(false);
    EXPECT_EQ(workflow->state(), DuplicatesMonitorWorkflow::State::monitoring);
    // Ending a review that was not running lowers nothing.
    workflow->setReviewing(false);
    // A further decrement would give -1 and fail here.
    EXPECT_TRUE(settlesAt(0));
}

TEST_F(DuplicatesMonitorWorkflowTest, ATreeOverTheNodeBudgetKeepsItsStoredCopies) {
    startWorkflow(false, 2);
    for (const auto* folderName : {"x", "y", "z"}) {
        write(std::string("tree/") + folderName + "/one.txt", content(folderName));
        write(std::string("tree/") + folderName + "/two.txt", content(folderName));
    }
    // x oldest, z newest, an hour apart: no tie for the ranking to break.
    const auto now = std::filesystem::file_time_type::clock::now();
    int age = 3;
    for (const auto* folderName : {"x", "y", "z"}) {
        // Gives x an age of 3 hours, y 2 and z 1, so z is the newest.
        const auto when = now - std::chrono::hours(age--);
        for (const auto* file : {"one.txt", "two.txt"}) std::filesystem::last_write_time(watched / "tree" / folderName / file, when);
        // Set last, because creating the files has moved the folder's own time to now; changing
        // the times of files inside does not move it again.
        std::filesystem::last_write_time(watched / "tree" / folderName, when);
    }
    addWatched(true, watched / "tree");
    // Three folders with one pair of copies in each give 3 findings. The add's scan reports them
    // all in spite of the budget of 2.
    ASSERT_TRUE(advanceUntil([&] { return findings() == 3; }));
    settle();
    // The matcher's nodes are read on the scan queue, and the names are copied out so that nothing
    // refers to them afterwards.
    const auto kept = workflow->scanQueue()->sync([&] {
        std::set<std::string> names;
        for (const auto& [path, node] : workflow->scanService()->equivalenceCandidatesProvider()->nodeByPath()) {
            names.insert(std::filesystem::path(path).lexically_relative(watched).string());
        }
        return names;
    });
    ASSERT_TRUE(kept.ok());
    // A folder costs its 2 files + 1, so the first folder chosen, the newest, already crosses the
    // budget and is the only one: the matcher keeps its files alone.
    EXPECT_EQ(*kept, (std::set<std::string>{"tree/z/one.txt", "tree/z/two.txt"}));
    EXPECT_EQ(storedNames(), (std::set<std::string>{"tree/x/one.txt", "tree/x/two.txt", "tree/y/one.txt", "tree/y/two.txt",
                                                    "tree/z/one.txt", "tree/z/two.txt"}));
    // Dropping x and y from the matcher neither withdrew their findings nor reported them a second
    // time.
    EXPECT_EQ(findings(), 3);
}

TEST_F(DuplicatesMonitorWorkflowTest, ItsOwnFilesInsideTheWatchedFolderBringNoWork) {
    startWorkflow(true);
    write("docs/a.txt", content("same"));
    write("docs/b.txt", content("same"));
    addWatched(true, watched);
    ASSERT_TRUE(advanceUntil([&] { return findings() == 1; })) << ::testing::PrintToString(storedNames()) << " scanned "
                                                                << workflow->storage()->monitoredLocations().front()->wasInitiallyScanned();
    settle();
    ASSERT_TRUE(guard->guardFilePath().has_value());
    // The test proves something only if the guard file really lies in the watched folder, so that
    // is checked first.
    ASSERT_TRUE(guard->guardFilePath()->native().starts_with(watched.native()));

    // Size and time of each regular file below the data home, by path, so added, removed and
    // rewritten files all show up in a comparison. The guard file is under the state home and not
    // covered; its counts are compared separately.
    const auto snapshot = [&] {
        std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directories->dataHome())) {
            if (entry.is_regular_file()) files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
        }
        return files;
    };
    const auto storeBefore = snapshot();
    const auto countsBefore = std::make_pair(guard->ongoingDMOperationsCount(), guard->consecutiveDMCrashesCount());
    const auto batchesBefore = workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->batchesRun(); });
    ASSERT_FALSE(storeBefore.empty());

    // Adds up to about 1 s of real time for the watcher and 10 s of virtual time for the delays.
    // If the monitor reacted to its own writes, each reaction would write again and the loop would
    // show in the files, the counts or the batches.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        clock->advance(1s);
    }
    drain();
    EXPECT_EQ(snapshot(), storeBefore);
    EXPECT_EQ(std::make_pair(guard->ongoingDMOperationsCount(), guard->consecutiveDMCrashesCount()), countsBefore);
    EXPECT_EQ(*workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->batchesRun(); }), *batchesBefore);
    EXPECT_TRUE(*workflow->scanQueue()->sync([&] { return workflow->rescanScheduler()->pendingTasks().empty(); }));
}

TEST_F(DuplicatesMonitorWorkflowTest, TheFoldersRecordIsWrittenOnlyInDebugMode) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "not in debug mode");
        if (workflow) workflow->close();
        workflow.reset();
        // Each round begins with fresh defaults holding a plain string. The real record is a map,
        // so the type alone tells whether it was replaced.
        defaults = defaults::UserDefaults::inMemory();
        ASSERT_TRUE(defaults->set(DuplicatesMonitorWorkflow::kFoldersToMonitorKey, defaults::PropertyValue::from(std::string("old"))).ok());
        startWorkflow(false, std::nullopt, debug);
        const std::string name = std::string("debug") + (debug ? "1" : "0");
        write(name + "/a.txt", content(name));
        write(name + "/b.txt", content(name));
        addWatched(true, watched / (std::string("debug") + (debug ? "1" : "0")));
        settle();
        const auto record = [&] { return defaults->object(DuplicatesMonitorWorkflow::kFoldersToMonitorKey); };
        // Gives -1 while the value is still the old string or has no readable count, so the wait
        // below goes on until a real record with at least one folder is there.
        const auto folders = [&]() -> std::int64_t {
            const auto fields = record() ? record()->as<std::map<std::string, defaults::PropertyValue>>() : std::nullopt;
            return fields ? fields->at("total folders count").as<std::int64_t>().value_or(-1) : -1;
        };
        ASSERT_TRUE(record().has_value());
        const auto old = record()->as<std::string>();
        if (debug) {
            // This round's folder, and the first round's once the start's rescan of the stored
            // locations has matched it again (which may come later than this round's own scan).
            ASSERT_TRUE(advanceUntil([&] { return folders() >= 1; })) << "the record replaces what was there";
            const auto fields = record()->as<std::map<std::string, defaults::PropertyValue>>();
            ASSERT_TRUE(fields.has_value());
            EXPECT_EQ(fields->at("limit").as<std::int64_t>(), 100000);
            const auto first = fields->at("first 100 folders").as<std::vector<std::string>>();
            ASSERT_TRUE(first.has_value());
            // The list stops at 100 folders while the total does not. The two agree here because
            // two rounds make at most two folders.
            EXPECT_EQ(static_cast<std::int64_t>(first->size()), fields->at("total folders count").as<std::int64_t>().value_or(-1));
            EXPECT_LE(first->size(), 2u);
        } else {
            EXPECT_EQ(old, std::string("old"));
        }
    }
}

TEST_F(DuplicatesMonitorWorkflowTest, OneFullRescanOnceHeavyWorkIsAllowed) {
    startWorkflow();
    workflow->stop();
    drain();
    // The permission is set first and the change announced afterwards; the announcement is what
    // makes the workflow consider a rescan.
    workflow->setCanPerformHeavyActivities(true);
    workflow->canPerformHeavyActivitiesDidChange();
    drain();
    EXPECT_FALSE(workflow->didRescanAllLocations()) << "nothing while off";
    workflow->start();
    drain();
    workflow->canPerformHeavyActivitiesDidChange();
    drain();
    // Neither of the two vain announcements may use up the one full rescan: the flag has to stay
    // false until there is a location to scan.
    EXPECT_FALSE(workflow->didRescanAllLocations()) << "nothing without locations";
    write("heavy/a.txt", content("heavy"));
    addWatched(true, watched / "heavy");
    settle();
    workflow->canPerformHeavyActivitiesDidChange();
    drain();
    EXPECT_TRUE(workflow->didRescanAllLocations());
}

TEST(DuplicatesMonitorIgnoredFoldersTests, TheXdgHomesAndTheHomeLibraryAreNeverWatched) {
    xdg::TemporaryFolder root{"quorin-monitor-ignored"};
    const auto directories = xdg::Directories::underRoot(root.path());
    const auto without = DuplicatesMonitorWorkflow::ignoredUserDirectories(directories);
    for (const auto* folder : {&directories.dataHome(), &directories.configHome(), &directories.cacheHome(), &directories.stateHome()}) {
        EXPECT_TRUE(without.contains(FileUrl(*folder, true))) << *folder;
    }
    // The home's Library folder is in the set only while it exists, so the same call gives a
    // different answer once the folder has been created.
    EXPECT_FALSE(without.contains(FileUrl(directories.home() / "Library", true)));
    std::filesystem::create_directories(directories.home() / "Library");
    EXPECT_TRUE(DuplicatesMonitorWorkflow::ignoredUserDirectories(directories).contains(FileUrl(directories.home() / "Library", true)));
}

TEST_F(DuplicatesMonitorWorkflowTest, AddingLocations) {
    startWorkflow();
    // Nothing to add: the plain form completes at once, on the calling thread.
    bool completed = false;
    // The flag is checked with no wait in between, which holds only if the completion runs inside
    // the call itself.
    workflow->add({}, nullptr, std::nullopt, true, [&completed] { completed = true; });
    EXPECT_TRUE(completed);
    drain();
    EXPECT_TRUE(workflow->storage()->monitoredLocations().empty());
    // The form for the user's own adds answers on the main thread, also when there is nothing.
    std::atomic<int> onMain{0};
    // Counts 1 for a call on the main thread and 100 for one elsewhere, so a final 1 means exactly
    // one call on the right thread; 2 would mean it came twice. The 0 checked first shows that the
    // answer waits for the main loop.
    workflow->add({}, nullptr, std::nullopt, true, true, [&onMain] { onMain += dispatch::MainLoop::isMainThread() ? 1 : 100; });
    EXPECT_EQ(onMain.load(), 0);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(onMain.load(), 1);

    // A location given twice is scanned once.
    const auto where = watched / "twice";
    std::filesystem::create_directories(where);
    std::filesystem::create_directories(watched / "other");
    const auto location = ScanLocation::make(FileUrl(where, true), where.string());
    const auto other = ScanLocation::make(FileUrl(watched / "other", true), (watched / "other").string());
    // Four entries come down to two, in the order in which they first appear, although `location`
    // turns up again after `other`.
    const auto unique = DuplicatesMonitorWorkflow::uniqueLocations({location, location, other, location});
    ASSERT_TRUE(location && other);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0], location);
    EXPECT_EQ(unique[1], other);
    write("twice/a.txt", content("twice"));
    write("twice/b.txt", content("twice"));
    std::promise<bool> stored;
    {
        // The scan queue held, so the add's own scan cannot end it: once the store holds the
        // location it must count as being added, or a rescan of the stored locations scans it.
        std::promise<void> open;
        workflow->scanQueue()->execute([gate = open.get_future().share()] { gate.wait(); });
        // Whether the location counts as being added is sampled inside the completion, at the
        // moment the store has it; asked later, the scan could already have ended that state.
        workflow->add({location, location}, nullptr, std::nullopt, true,
                      [&stored, this, location] { stored.set_value(workflow->isBeingAdded(*location)); });
        auto heldWhenStored = stored.get_future();
        ASSERT_EQ(heldWhenStored.wait_for(30s), std::future_status::ready);
        open.set_value();
        EXPECT_TRUE(heldWhenStored.get());
    }
    EXPECT_FALSE(workflow->storage()->monitoredLocations().empty());
    // The two files are one pair of copies, so scanning the location once gives exactly 1.
    ASSERT_TRUE(advanceUntil([&] { return findings() == 1; }));
}

TEST_F(DuplicatesMonitorWorkflowTest, ARuleChangeGivesTheWatcherTheNewIgnoredFolders) {
    startWorkflow();
    write("docs/a.txt", content("docs"));
    addWatched(true, watched / "docs");
    settle();
    const auto ignoredByWatcher = [&] {
        std::set<std::string> paths;
        for (const auto& url : workflow->fileSystemMonitor()->configuration().urlsToIgnore) paths.insert(url.native());
        return paths;
    };
    const auto before = ignoredByWatcher();
    std::filesystem::create_directories(watched / "docs/skip");
    auto rules = ExtendedScanRules::makeCopy(*ScanRules::defaultRules());
    rules->setExclusionRulesByPath(
        {{(watched / "docs/skip/").string(), std::make_shared<const ExclusionRule>(false, ContainerMembershipMode::regular, std::vector<std::string>{})}});
    // The new preferences are put in the locator before scanRulesDidChange() is called, so that
    // the workflow finds them there when it reacts.
    locator->setExtendedPreferences(std::make_shared<const Preferences>(
        std::make_shared<const TZURLResolver>(FileUrl(home, true), FileUrl("/", true)), rules,
        ExtendedAutoselectionRules::makeCopy(*AutoselectionRules::defaultRules()), CleaningRules::make()));
    workflow->scanRulesDidChange();
    drain();
    std::set<std::string> expected;
    for (const auto& url : workflow->scanService()->ignoredURLs()) expected.insert(url.native());
    // If the rule changed nothing, the comparison below would hold even for a watcher that was
    // never updated.
    ASSERT_NE(expected, before) << "the new rule ignores a folder";
    EXPECT_EQ(ignoredByWatcher(), expected);
    EXPECT_TRUE(workflow->fileSystemMonitor()->isRunning());
}

TEST_F(DuplicatesMonitorWorkflowTest, TheLastOfTwoQuickRuleChangesReachesTheFactory) {
    startWorkflow();
    // Two separate objects, because the checks compare pointers: equal contents would not tell
    // which of the two changes arrived.
    auto first = ExtendedScanRules::make();
    auto second = ExtendedScanRules::make();
    std::shared_ptr<const ExtendedScanRules> firstRules = first;
    std::shared_ptr<const ExtendedScanRules> secondRules = second;
    {
        // Both changes land before the scan queue's turn comes.
        std::promise<void> open;
        workflow->scanQueue()->execute([gate = open.get_future().share()] { gate.wait(); });
        workflow->scanService()->setScanRules(firstRules);
        // The service itself reports the new rules at once, even with the scan queue held; the
        // factory gets them when the queue runs, and must then end up with the second set.
        EXPECT_EQ(workflow->scanService()->scanRules(), firstRules);
        workflow->scanService()->setScanRules(secondRules);
        open.set_value();
    }
    drain();
    EXPECT_EQ(workflow->scanService()->matchingNodesFactory()->scanRules(), secondRules);
}

}  // namespace
}  // namespace quorin
