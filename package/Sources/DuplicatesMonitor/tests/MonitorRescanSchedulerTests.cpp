// From watcher notices to rescans and removals, on a virtual clock.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/Workflow/MonitorRescanScheduler.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/tests/ManualExecutor.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;
using Set = std::set<std::string>;

constexpr std::int64_t kFile = 0x10000;
constexpr std::int64_t kFolder = 0x20000;
constexpr std::int64_t kCreated = 0x100;
constexpr std::int64_t kRemoved = 0x200;
constexpr std::int64_t kRenamed = 0x800;
constexpr std::int64_t kModified = 0x1000;
// The folder bit 0x20000 plus 0x5, with none of the four change bits above; the flag table further
// down expects it to be recursive all the same.
constexpr std::int64_t kOverflow = 0x20005;

// The scheduler with recording collaborators, its queue run by hand and its clock in tenths of a
// second from 0.
class SchedulerRig {
public:
    using Verdict = MonitorRescanScheduler::RescanVerdict;
    // The defaulted equality takes in the time too, so a batch with the right paths still fails a
    // test if it comes a tenth early or late.
    struct Batch {
        int at;  // tenths of a second
        Set nonRecursive;
        Set recursive;
        friend bool operator==(const Batch&, const Batch&) = default;
    };
    struct Removal {
        int at;
        Set urls;
        friend bool operator==(const Removal&, const Removal&) = default;
    };

    // The collaborators capture this, so a rig has to stay where it was built. They read refused,
    // monitoring and now at the moment of the call, which lets a step change the answer for a path
    // that is already waiting.
    SchedulerRig() {
        MonitorRescanScheduler::Collaborators c;
        c.rescanVerdict = [this](const FileUrl& url) {
            const auto found = refused.find(url.native());
            return found == refused.end() ? Verdict::allowed : found->second;
        };
        c.isMonitoring = [this] { return monitoring; };
        c.rescan = [this](const auto& nonRecursive, const auto& recursive) {
            batches.push_back({now, texts(nonRecursive), texts(recursive)});
        };
        c.removeInvalid = [this](const auto& urls) { removals.push_back({now, texts(urls)}); };
        c.recheckStoredPathsBelow = [this](const std::filesystem::path& folder) { rechecked.push_back(folder.native()); };
        scheduler = MonitorRescanScheduler::make(std::move(c), queue, timers);
    }

    // Moves the clock on to `tenths` and runs what became due.
    void runUntil(int tenths) {
        // The clock moves one tenth at a time and now is raised before the queue runs, so a
        // callback is stamped with the tenth at which it came due: a 2 s delay begun at 0 is
        // recorded at 20. One big jump would stamp everything with the end time. If tenths is not
        // beyond now, nothing happens and the queue is not run either.
        while (now < tenths) {
            clock->advance(100ms);
            ++now;
            queue->runAll();
        }
    }
    void notice(const std::string& path, std::int64_t flags) {
        scheduler->handle(FileSystemEvent(1, path, FileSystemChange(flags)));
    }
    // What the state machine queues on each entry into monitoring.
    void enterMonitoring() {
        // The flag goes up before the call, so that isMonitoring already answers true if the
        // scheduler asks during it.
        monitoring = true;
        // The queue is not run here, yet the tests expect the batch at the tenth of the resume
        // itself, so the waiting tasks have to be rescanned inside this call.
        scheduler->performPendingRescans();
    }

    static Set texts(const MonitorRescanScheduler::UrlSet& urls) {
        Set result;
        for (const auto& url : urls) result.insert(url.native());
        return result;
    }

    // Has to be declared before timers, which is initialised from it. The scheduler is made in the
    // constructor body, once clock, timers and queue exist.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<dispatch::testing::ManualExecutor> queue = std::make_shared<dispatch::testing::ManualExecutor>();
    std::shared_ptr<MonitorRescanScheduler> scheduler;
    // What the scan service says of a path; allowed when not here.
    std::map<std::string, Verdict> refused;
    bool monitoring = true;
    int now = 0;
    std::vector<Batch> batches;
    std::vector<Removal> removals;
    std::vector<std::string> rechecked;
};

// Called by name from the two overloads below. gtest looks for PrintTo in the namespace of the
// argument, which for a set of strings is std, so it does not pick this one up by itself.
void PrintTo(const std::set<std::string>& set, std::ostream* out) {
    *out << "{";
    for (const auto& item : set) *out << " " << item;
    *out << " }";
}
void PrintTo(const SchedulerRig::Batch& batch, std::ostream* out) {
    *out << "at " << batch.at << " plain ";
    PrintTo(batch.nonRecursive, out);
    *out << " recursive ";
    PrintTo(batch.recursive, out);
}
void PrintTo(const SchedulerRig::Removal& removal, std::ostream* out) {
    *out << "at " << removal.at << " ";
    PrintTo(removal.urls, out);
}

// One step of a scenario at a time on the clock.
struct Step {
    // Steps have to be listed in ascending time, because the clock cannot go back: a step with an
    // earlier time would act at the current tenth. Steps with equal times act one after the other
    // with no tick between them.
    int at;  // tenths of a second
    // refuse, exclude and unreadable: the path is refused so and its notice arrives; back and
    // unreadableNow: the file comes back or turns unreadable with no notice reaching us.
    enum Kind { notice, refuse, exclude, unreadable, back, unreadableNow, pause, resume } kind;
    std::string path;
    // Only notice steps send these flags; refuse, exclude and unreadable send a file removal
    // instead, and the other kinds send no notice.
    std::int64_t flags = kFile | kModified;
};

TEST(MonitorRescanSchedulerTests, DelaysOnTheVirtualClock) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<SchedulerRig::Batch> batches;
        // Paths are judged again when the removal fires: with /w/a and /w/b refused at 0 and /w/a
        // back at 10, just /w/b goes at 20. An empty list demands that no removal happens at all.
        std::vector<SchedulerRig::Removal> removals;
    };
    // A new path or a refusal restarts the 2 s delay, a repeated path does not. Notices for /w/a
    // at 0, 5 and 10 give a batch at 20, but /w/a, /w/b and /w/c at 0, 10 and 20 give one at 40.
    // With /w/a at 0, /w/b at 5 and /w/a refused at 10, the batch moves from 25 to 30. An
    // unreadable path moves the batch likewise but not a removal: one begun at 0 still fires at
    // 20.
    const std::vector<Case> cases = {
        {"three notices for one file: one batch 2 s after the first",
         {{0, Step::notice, "/w/a"}, {5, Step::notice, "/w/a"}, {10, Step::notice, "/w/a"}},
         {{20, {"/w/a"}, {}}},
         {}},
        {"files every second: one batch 2 s after the last",
         {{0, Step::notice, "/w/a"}, {10, Step::notice, "/w/b"}, {20, Step::notice, "/w/c"}},
         {{40, {"/w/a", "/w/b", "/w/c"}, {}}},
         {}},
        {"a refused path holding the only task cancels the batch and goes 2 s later",
         {{0, Step::notice, "/w/a"}, {10, Step::refuse, "/w/a"}},
         {},
         {{30, {"/w/a"}}}},
        {"the removal also happens while paused",
         {{0, Step::notice, "/w/a"}, {5, Step::pause}, {10, Step::refuse, "/w/a"}},
         {},
         {{30, {"/w/a"}}}},
        {"a refused path leaves the other tasks, and pushes their batch back",
         {{0, Step::notice, "/w/a"}, {5, Step::notice, "/w/b"}, {10, Step::refuse, "/w/a"}},
         {{30, {"/w/b"}, {}}},
         {{30, {"/w/a"}}}},
        {"removals wait 2 s after the last refused path",
         {{0, Step::refuse, "/w/a"}, {15, Step::refuse, "/w/b"}},
         {},
         {{35, {"/w/a", "/w/b"}}}},
        {"a delay ending while paused runs on resume",
         {{0, Step::notice, "/w/a"}, {10, Step::pause}, {50, Step::resume}},
         {{50, {"/w/a"}, {}}},
         {}},
        {"notices while paused wait for the resume and then run at once",
         {{0, Step::pause}, {5, Step::notice, "/w/a"}, {10, Step::resume}},
         {{10, {"/w/a"}, {}}},
         {}},
        {"a resume inside the delay runs the tasks at once",
         {{0, Step::notice, "/w/a"}, {5, Step::pause}, {8, Step::resume}},
         {{8, {"/w/a"}, {}}},
         {}},
        {"an excluded path goes 2 s later too",
         {{0, Step::notice, "/w/a"}, {10, Step::exclude, "/w/a"}},
         {},
         {{30, {"/w/a"}}}},
        {"an unreadable path drops its task and nothing else",
         {{0, Step::notice, "/w/a"}, {5, Step::notice, "/w/b"}, {10, Step::unreadable, "/w/a"}},
         {{30, {"/w/b"}, {}}},
         {}},
        {"an unreadable path leaves an earlier removal to its own check",
         {{0, Step::refuse, "/w/a"}, {10, Step::unreadable, "/w/b"}},
         {},
         {{20, {"/w/a"}}}},
        {"a file back before the removal fires is kept, the others go",
         {{0, Step::refuse, "/w/a"}, {0, Step::refuse, "/w/b"}, {5, Step::pause}, {10, Step::back, "/w/a"}},
         {},
         {{20, {"/w/b"}}}},
        {"a gone path unreadable when the removal fires is kept",
         {{0, Step::refuse, "/w/a"}, {10, Step::unreadableNow, "/w/a"}},
         {},
         {}},
        {"a path allowed again leaves the removals",
         {{0, Step::refuse, "/w/a"}, {10, Step::notice, "/w/a"}},
         {{30, {"/w/a"}, {}}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchedulerRig rig;
        for (const auto& step : c.steps) {
            // Whatever falls due up to and including the step's own tenth runs before the step
            // acts.
            rig.runUntil(step.at);
            switch (step.kind) {
                case Step::notice:
                    // A plain notice stands for an allowed path, so an earlier refusal is lifted
                    // first; the last case relies on this to take /w/a out of the removals.
                    rig.refused.erase(step.path);
                    rig.notice(step.path, step.flags);
                    break;
                case Step::refuse:
                case Step::exclude:
                case Step::unreadable:
                    // The verdict is stored before the notice goes out, so the scheduler already
                    // gets the new answer while it handles that notice.
                    rig.refused[step.path] = step.kind == Step::refuse    ? SchedulerRig::Verdict::gone
                                             : step.kind == Step::exclude ? SchedulerRig::Verdict::excluded
                                                                          : SchedulerRig::Verdict::unreadable;
                    rig.notice(step.path, kFile | kRemoved);
                    break;
                case Step::back: rig.refused.erase(step.path); break;
                case Step::unreadableNow: rig.refused[step.path] = SchedulerRig::Verdict::unreadable; break;
                // The scheduler is not told of a pause. It can learn of it only by asking
                // isMonitoring, so a delay already begun keeps running.
                case Step::pause: rig.monitoring = false; break;
                case Step::resume: rig.enterMonitoring(); break;
            }
        }
        // The latest step in the table is at 50, so this leaves at least 5 s, well over the 2 s
        // delay, in which a second batch or a stray removal would show up.
        rig.runUntil(100);
        EXPECT_EQ(rig.batches, c.batches);
        EXPECT_EQ(rig.removals, c.removals);
        EXPECT_FALSE(rig.scheduler->isRescanScheduled());
        EXPECT_FALSE(rig.scheduler->isRemovalScheduled());
    }
}

TEST(MonitorRescanSchedulerTests, WhichNoticesAreRecursiveAndWhichRecheckStoredPaths) {
    struct Case {
        const char* what;
        std::int64_t flags;
        bool recursive;
        bool rechecks;
    };
    // Creating or renaming a folder makes the task recursive, and renaming or removing one
    // rechecks the stored paths below it, so a rename does both. The bit 0x1 on a file changes
    // nothing: the file bit decides.
    const std::vector<Case> cases = {
        {"file created", kFile | kCreated, false, false},
        {"file removed", kFile | kRemoved, false, false},
        {"file renamed", kFile | kRenamed, false, false},
        {"file with sub-folders to scan is still a file", kFile | 0x1, false, false},
        {"folder modified", kFolder | kModified, false, false},
        {"folder created", kFolder | kCreated, true, false},
        {"folder renamed", kFolder | kRenamed, true, true},
        {"folder removed", kFolder | kRemoved, false, true},
        {"overflow on a watched top", kOverflow, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchedulerRig rig;
        rig.notice("/w/item", c.flags);
        // Read straight after the notice, with neither clock nor queue run, so the task has to be
        // entered while the notice is handled. Even a removal notice leaves a task here, because
        // the rig's verdict for the path is still allowed. The mapped bool is true for a recursive
        // task.
        EXPECT_EQ(rig.scheduler->pendingTasks(), (std::map<std::string, bool>{{"/w/item", c.recursive}}));
        EXPECT_EQ(rig.rechecked, c.rechecks ? std::vector<std::string>{"/w/item"} : std::vector<std::string>{});
    }
}

TEST(MonitorRescanSchedulerTests, ARecursiveNoticeRaisesThePendingTaskEitherWay) {
    for (const bool recursiveFirst : {false, true}) {
        SCOPED_TRACE(recursiveFirst ? "recursive first" : "plain first");
        SchedulerRig rig;
        // Both orders must end alike: a later recursive notice raises a plain task, and a later
        // plain notice does not lower a recursive one.
        rig.notice("/w/dir", recursiveFirst ? kFolder | kCreated : kFolder | kModified);
        rig.runUntil(10);
        rig.notice("/w/dir", recursiveFirst ? kFolder | kModified : kFolder | kCreated);
        // A task inside the folder is kept beside it.
        rig.notice("/w/dir/x", kFile | kCreated);
        rig.runUntil(50);
        ASSERT_EQ(rig.batches.size(), 1u);
        // The folder must be in the recursive set alone; the whole-set comparisons would also
        // catch it being listed a second time among the plain paths.
        EXPECT_EQ(rig.batches[0].recursive, Set{"/w/dir"});
        EXPECT_EQ(rig.batches[0].nonRecursive, Set{"/w/dir/x"});
        // The delay restarted with the new path at 1 s, not with the repeated notice.
        EXPECT_EQ(rig.batches[0].at, 30);
    }
}

TEST(MonitorRescanSchedulerTests, NoticesWhileNotMonitoringStartNoDelayAndRunOnEntry) {
    SchedulerRig rig;
    rig.monitoring = false;
    rig.notice("/w/a", kFile | kCreated);
    EXPECT_FALSE(rig.scheduler->isRescanScheduled());
    // 5 s is longer than the 2 s delay, so a delay begun in spite of the pause would have fired by
    // now.
    rig.runUntil(50);
    EXPECT_TRUE(rig.batches.empty());
    rig.enterMonitoring();
    ASSERT_EQ(rig.batches.size(), 1u);
    // The stamp is the tenth of the entry, with no further 2 s added.
    EXPECT_EQ(rig.batches[0].at, 50);
    // Nothing is left to run twice.
    rig.runUntil(100);
    EXPECT_EQ(rig.batches.size(), 1u);
}

}  // namespace
}  // namespace quorin
