// A launch after a clean was killed mid-way through a run of moves to the Trash, with no session
// saved for that launch: the workflow reconciles the store the killed clean left marked before
// anything else opens it, so the first thing to read the store finds every copy as it is on disk
// (moved copies recorded as in the Trash, the others untouched with no trash record naming them).
// The clean is killed in a program of its own (CleaningService's cleaning_run_child), as a crash
// would stop it, at a rename into the Trash in the middle of its first durable run, before any of
// its moves is saved.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/InterruptedWork.h"
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/WorkflowTestSupport.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/BookmarkedURLAndData.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/fs/Trash.h"
#include "platform/objectstore/ManualContextQueue.h"

extern char** environ;

namespace {

using namespace sessiontest;
using namespace workflowtest;
using Workflow = QNDuplicatesDetectionWorkflow;

constexpr std::int64_t kKilledCleanID = 77;
constexpr int kCopies = 12;
// The child makes this many moves to the Trash durable together: the kill falls inside the first run.
constexpr int kItemsPerDurableRun = 8;
// Renames the killed clean made: the mark's, then the moves of three copies; it dies at the next.
constexpr int kRenamesBeforeTheKill = 4;
constexpr int kMovedBeforeTheKill = kRenamesBeforeTheKill - 1;

// The results store file opened afresh, as a program other than the workflow opens it.
struct OpenedStore {
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<objectstore::ManagedObjectContext> context;
};

struct LaunchRecovery : SessionFixture {
    std::shared_ptr<WorkflowLocator> locator = std::make_shared<WorkflowLocator>(container);
    std::shared_ptr<RecordingWorkflowDelegate> appDelegate = std::make_shared<RecordingWorkflowDelegate>();

    std::filesystem::path storeFile() const { return container / DuplicatesDetectionSpec::kStateDBName; }
    std::filesystem::path trash() const { return xdg::Directories::current()->dataHome() / "Trash"; }

    Workflow::Options options() {
        Workflow::Options made;
        made.timers = &timers;
        return made;
    }
    std::shared_ptr<Workflow> loaded(Workflow::Options made) { return loadedWorkflow(locator, appDelegate, std::move(made)); }

    // The scan location as the killed clean's program bookmarks it.
    ScanLocationPtr scanLocation() const {
        const auto bookmarked = bookmarkedURLAndData(FileUrl(scanned, true), true);
        EXPECT_TRUE(bookmarked && bookmarked->data);
        return std::make_shared<const ScanLocation>(bookmarked->url, *bookmarked->data, scanned.native());
    }
    OpenedStore openStore() const {
        OpenedStore opened;
        opened.coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        auto store = TZPersistentStoreSpecification::diskPeristentStore(opened.coordinator, std::nullopt, storeFile(),
                                                                        TZPersistentStoreSpecification::defaultOptions());
        EXPECT_TRUE(buildFileModelPersistentStore(*store).ok());
        opened.context = objectstore::ManagedObjectContext::create(opened.coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
        ResultsStoreContext(*opened.context).setScanLocations({scanLocation()});
        return opened;
    }

    // A scan of the folder by a workflow, its selection marked for the clean, the workflow gone.
    void scanAndMarkForTheClean() {
        auto made = options();
        auto workflow = loaded(made);
        workflow->duplicatesDetectionSession()->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
        auto session = workflow->duplicatesDetectionSession();
        ASSERT_TRUE(session->startDetection().ok());
        ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection(); }));
        ASSERT_TRUE(session->results());
        session.reset();
        workflow.reset();
        dispatch::MainLoop::shared().runUntilIdle();

        const auto opened = openStore();
        auto duplicates = opened.context->fetch<QNDuplicate>({});
        ASSERT_TRUE(duplicates.ok());
        int marked = 0;
        for (const auto& duplicate : *duplicates) {
            if (!duplicate->selected()) continue;
            duplicate->setCleanID(kKilledCleanID);
            ++marked;
        }
        ASSERT_EQ(marked, kCopies);
        ASSERT_TRUE(opened.context->save().ok());
    }

    // The clean, in a program of its own, killed at the rename it makes after `renames` of them.
    void cleanKilledAfterRenames(int renames) {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "CleaningService" /
                             "cleaning_run_child";
        std::vector<std::string> arguments{program.native(),
                                           "clean",
                                           storeFile().native(),
                                           scanned.native(),
                                           (root.path() / "xdg").native(),
                                           std::to_string(kKilledCleanID),
                                           "renameat2#" + std::to_string(renames + 1),
                                           "-",
                                           "run=" + std::to_string(kItemsPerDurableRun)};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // Its log and its progress lines go nowhere: no descriptor of this process is written to.
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 3, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
        ::posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }

    // Every copy of the clean as the store records it agrees with the disk; the number of copies
    // recorded as in the Trash.
    int expectStoreAgreesWithDisk() {
        EXPECT_FALSE(std::filesystem::exists(interruptedWorkMarkBeside(storeFile())));
        fs::Trash home(trash());
        auto lone = home.entriesWithoutFile(scanned);
        EXPECT_TRUE(lone.ok() && lone->empty()) << "an info file without its file";
        const auto opened = openStore();
        auto duplicates = opened.context->fetch<QNDuplicate>({});
        EXPECT_TRUE(duplicates.ok());
        if (!duplicates.ok()) return 0;
        int inTrash = 0;
        for (const auto& duplicate : *duplicates) {
            if (duplicate->cleanID() != kKilledCleanID) continue;
            const auto path = duplicate->node()->url()->path();
            auto records = home.entriesWithOriginalPath(path);
            EXPECT_TRUE(records.ok());
            if (std::filesystem::exists(path)) {
                EXPECT_FALSE(didTryToClean(*duplicate)) << path;
                EXPECT_TRUE(records.ok() && records->empty()) << path;
                continue;
            }
            const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
            EXPECT_TRUE(note && note->actions().size() == 1) << path << " is gone and not recorded as moved";
            if (!note || note->actions().size() != 1) continue;
            const auto* moved = dynamic_cast<const CleaningMovedToTrashAction*>(note->actions()[0].get());
            EXPECT_TRUE(moved && moved->destination()) << path;
            if (!moved || !moved->destination()) continue;
            EXPECT_EQ(moved->destination()->path().parent_path(), trash() / "files") << path;
            EXPECT_TRUE(std::filesystem::exists(moved->destination()->path())) << path;
            EXPECT_TRUE(records.ok() && records->size() == 1) << path;
            ++inTrash;
        }
        return inTrash;
    }
};

TEST_F(LaunchRecovery, ALaunchWithoutASavedSessionShowsACleanKilledMidRunAsTheDiskIsBeforeAnythingOpensTheStore) {
    for (int i = 0; i < kCopies; ++i) {
        const std::string bytes = "group " + std::to_string(i) + std::string(200, 'x');
        writeFile(scanned / "kept" / (std::to_string(i) + ".dat"), bytes);
        writeFile(scanned / "copies" / (std::to_string(i) + " copy.dat"), bytes);
    }
    ASSERT_NO_FATAL_FAILURE(scanAndMarkForTheClean());
    ASSERT_NO_FATAL_FAILURE(cleanKilledAfterRenames(kRenamesBeforeTheKill));
    ASSERT_TRUE(std::filesystem::exists(interruptedWorkMarkBeside(storeFile())));
    // The killed run wrote the info files of its whole run before its first move.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(trash() / "info"), std::filesystem::directory_iterator()),
              kItemsPerDurableRun);

    // The launch opens no saved session: the first session it makes is a fresh one.
    int freshSessions = 0;
    int inTrashWhenTheSessionIsMade = -1;
    auto made = options();
    made.shouldTryToRestore = false;
    made.makeFreshSession = [&](const DuplicatesDetectionSpecPtr& spec) {
        if (++freshSessions == 1) inTrashWhenTheSessionIsMade = expectStoreAgreesWithDisk();
        return DuplicatesDetectionSession::makeFreshSession(spec, timers);
    };
    auto workflow = loaded(made);
    EXPECT_EQ(freshSessions, 1);
    EXPECT_EQ(inTrashWhenTheSessionIsMade, kMovedBeforeTheKill);
    EXPECT_TRUE(appDelegate->presented.empty());
    // No run again was needed for that: the store still shows what the killed run left.
    EXPECT_EQ(expectStoreAgreesWithDisk(), kMovedBeforeTheKill);
}

}  // namespace
