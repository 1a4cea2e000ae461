// Moves to a folder on another file system (every rename between two folders fails as between two
// file systems, so a move copies) and the record of them that lets the next run finish what a stop
// left: for a file and a folder, stopped at every step that changes a file.

#include "CleaningService/Sources/Performers/CrashReconciliation.h"
#include "CleaningService/Sources/Performers/CrossingMoveJournal.h"
#include "CleaningService/tests/FileActionsTestSupport.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"

namespace cleaningtest {
namespace {

using fs::testing::FaultySystemCalls;

std::shared_ptr<FaultySystemCalls> crossingCalls(FaultySystemCalls::Fault fault = FaultySystemCalls::Fault::none, long at = 0) {
    auto calls = std::make_shared<FaultySystemCalls>(fault, at);
    calls->separateFolders();
    return calls;
}

std::vector<std::string> crossingNamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

class CrossingMoveTest : public FileActionsFixture {
protected:
    struct CopyKind {
        const char* what;
        const char* copy;  // relative to the scan location
        const char* kept;
        std::function<void(const CrossingMoveTest&)> write;
    };
    static std::vector<CopyKind> copyKinds() {
        return {
            {"file", "album/photo.jpg", "keep.jpg",
             [](const CrossingMoveTest& t) {
                 t.write("keep.jpg", "same bytes");
                 t.write("album/photo.jpg", "same bytes");
             }},
            {"folder", "album", "keep",
             [](const CrossingMoveTest& t) {
                 for (const char* top : {"keep", "album"}) {
                     t.write(std::string(top) + "/a.jpg", "a");
                     t.write(std::string(top) + "/deeper/b.jpg", "bb");
                 }
             }},
        };
    }

    std::filesystem::path moved() const { return folder.path() / "moved"; }
    std::filesystem::path journalFolder() const { return folder.path() / "journal"; }

    void reset(const CopyKind& kind) {
        for (const auto& path : {root(), moved(), journalFolder()}) std::filesystem::remove_all(path);
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(moved());
        kind.write(*this);
    }

    // One run of the clean for the copy, as the task makes it: what a stopped run did is found
    // first, else the cleaning option runs.
    void cleanOnce(CleaningItem& copy, const std::shared_ptr<FaultySystemCalls>& calls) {
        auto env = environment(calls);
        env.crossingJournal = std::make_shared<CrossingMoveJournal>(journalFolder(), fs::FileOps(calls));
        journal = env.crossingJournal;
        reconciliation = std::make_unique<CrashReconciliation>(
            env.ops, env.trash, [this](const Error& error) { tidyingFailures.push_back(describe(error)); }, journal);
        const auto volumeLookup = env.volumeLookup;
        performers = std::make_unique<FileActionPerformers>(std::move(env));
        context = std::make_unique<CleaningContext>(
            [](const SessionReport&) {}, sessionWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved()))),
            [] { return true; }, reconciliation->wrap(performers->performers()));
        context->setVolumeLookup(volumeLookup);
        if (!context->reconcile(copy)) context->applyCleaningOption(copy);
    }

    std::shared_ptr<CrossingMoveJournal> journal;
    std::unique_ptr<CrashReconciliation> reconciliation;
    std::vector<std::string> tidyingFailures;
};

// Stopped at any step of the move, the copy is whole at its path or in the folder; the next run
// then records the copy in the folder under its own name (never a second copy "name 2"), no
// temporary name is left on either side, and the put back returns the copy whole.
TEST_F(CrossingMoveTest, AMoveStoppedAtAnyStepIsFinishedByTheNextRunAndPutBack) {
    for (const auto& kind : copyKinds()) {
        SCOPED_TRACE(kind.what);
        const std::string name = std::filesystem::path(kind.copy).filename();
        reset(kind);
        const auto original = fs::testing::snapshot(root() / kind.copy);
        auto tracer = crossingCalls();
        {
            auto copy = item(kind.copy, {kept(kind.kept)});
            cleanOnce(*copy, tracer);
            ASSERT_FALSE(copy->hasFailed());
        }
        static const std::set<std::string> changing = {"createat", "renameat2", "linkat", "unlinkat", "mkdirat",
                                                       "symlinkat", "copyFileRange", "write", "fsync", "fchmod"};
        const auto trace = tracer->trace();
        for (std::size_t index = 0; index < trace.size(); ++index) {
            if (!changing.contains(trace[index])) continue;
            SCOPED_TRACE("stopped at call " + std::to_string(index + 1) + " (" + trace[index] + ")");
            reset(kind);
            auto copy = item(kind.copy, {kept(kind.kept)});
            const int status = fs::testing::exitStatusOfChild([&] {
                cleanOnce(*copy, crossingCalls(FaultySystemCalls::Fault::stop, static_cast<long>(index) + 1));
                return 0;
            });
            ASSERT_EQ(status, FaultySystemCalls::kStoppedStatus);
            EXPECT_TRUE(fs::testing::snapshot(root() / kind.copy) == original || fs::testing::snapshot(moved() / name) == original);

            cleanOnce(*copy, crossingCalls());
            ASSERT_FALSE(copy->hasFailed());
            ASSERT_EQ(copy->actions().size(), 1u);
            const auto& action = dynamic_cast<const CleaningMovedAction&>(*copy->actions()[0]);
            EXPECT_EQ(action.destination()->path(), moved() / name);
            auto there = fs::FileOps().stat(moved() / name);
            ASSERT_TRUE(there.ok());
            EXPECT_EQ(action.destinationFileID(), (FileID{there->identity.device, there->identity.inode}));
            EXPECT_EQ(crossingNamesIn(moved()), std::vector<std::string>{name});
            EXPECT_EQ(fs::testing::snapshot(moved() / name), original);
            EXPECT_EQ(crossingNamesIn(root() / std::filesystem::path(kind.copy).parent_path()),
                      std::filesystem::path(kind.copy).has_parent_path() ? std::vector<std::string>{} : std::vector<std::string>{"keep"});
            EXPECT_TRUE(tidyingFailures.empty());

            // Saved: the record goes.
            journal->forget(root() / kind.copy);
            EXPECT_TRUE(crossingNamesIn(journalFolder()).empty());
            EXPECT_TRUE(context->revertActions(copy->actions(), *copy).empty());
            EXPECT_EQ(fs::testing::snapshot(root() / kind.copy), original);
            EXPECT_TRUE(crossingNamesIn(moved()).empty());
        }
    }
}

}  // namespace
}  // namespace cleaningtest
