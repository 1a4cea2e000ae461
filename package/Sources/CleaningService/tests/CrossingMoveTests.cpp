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
public:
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

    static void writeAt(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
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


// What a record lets the next run do, and what it never does: only our own names go, only while
// the source is whole at its path, and the destination name only when it holds the recorded copy
// (or, before that was recorded, the source's very content). A finished copy is taken only when
// the source is gone and the destination is the recorded copy.
TEST_F(CrossingMoveTest, ARecordRemovesOnlyWhatTheMoveMadeAndTakesOnlyTheRecordedCopy) {
    enum class Phase { started, arrived };
    const struct {
        const char* what;
        Phase phase;
        std::function<void(const CrossingMoveTest&)> change;  // after the record, before the next run
        bool finished;                                        // taken as the moved copy
        std::vector<std::string> left;                        // in the folder afterwards
    } cases[] = {
        {"a user's file of other bytes took the name", Phase::started,
         [](const CrossingMoveTest& t) { t.writeAt(t.moved() / "photo.jpg", "the user's bytes"); }, false, {"photo.jpg"}},
        {"our complete copy, linked before it was recorded", Phase::started,
         [](const CrossingMoveTest& t) { t.writeAt(t.moved() / "photo.jpg", "same bytes"); }, false, {}},
        {"our partial copy, beside a user's file of the same prefix", Phase::started,
         [](const CrossingMoveTest& t) {
             t.writeAt(t.moved() / ".quorin-partial-0000000000000000", "same");
             t.writeAt(t.moved() / ".quorin-partial-1111111111111111", "the user's");
         },
         false, {".quorin-partial-1111111111111111"}},
        {"the source replaced since: its copy is not ours to judge", Phase::started,
         [](const CrossingMoveTest& t) {
             std::filesystem::rename(t.root() / "album/photo.jpg", t.root() / "aside.jpg");
             t.write("album/photo.jpg", "same bytes");
             t.writeAt(t.moved() / "photo.jpg", "same bytes");
         },
         false, {"photo.jpg"}},
        {"our recorded copy while the source is whole", Phase::arrived, [](const CrossingMoveTest&) {}, false, {}},
        {"the recorded copy replaced by a file of the same bytes", Phase::arrived,
         [](const CrossingMoveTest& t) {
             std::filesystem::rename(t.moved() / "photo.jpg", t.root() / "aside.jpg");
             t.writeAt(t.moved() / "photo.jpg", "same bytes");
         },
         false, {"photo.jpg"}},
        {"the recorded copy rewritten in place", Phase::arrived,
         [](const CrossingMoveTest& t) { t.writeAt(t.moved() / "photo.jpg", "edited in the folder"); }, false, {"photo.jpg"}},
        {"the source gone and the recorded copy there", Phase::arrived,
         [](const CrossingMoveTest& t) { std::filesystem::remove(t.root() / "album/photo.jpg"); }, true, {"photo.jpg"}},
        {"the source gone and the recorded copy replaced", Phase::arrived,
         [](const CrossingMoveTest& t) {
             std::filesystem::remove(t.root() / "album/photo.jpg");
             std::filesystem::rename(t.moved() / "photo.jpg", t.root() / "aside.jpg");
             t.writeAt(t.moved() / "photo.jpg", "same bytes");
         },
         false, {"photo.jpg"}},
    };
    const auto source = root() / "album/photo.jpg";
    const auto destination = moved() / "photo.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset(copyKinds().front());
        const fs::FileOps ops;
        const fs::CrossingMove move{source, destination, *ops.stat(source), ".quorin-partial-0000000000000000",
                                    ".quorin-partial-2222222222222222"};
        {
            CrossingMoveJournal writing(journalFolder(), ops);
            const auto observer = writing.observer();
            ASSERT_TRUE(observer.willCopy(move).ok());
            if (c.phase == Phase::arrived) {
                writeAt(destination, "same bytes");
                ASSERT_TRUE(observer.willRemoveSource(move, *ops.stat(destination)).ok());
            }
        }
        c.change(*this);
        // The next run reads the record from disk.
        CrossingMoveJournal reading(journalFolder(), ops);
        const auto record = reading.recordFor(source);
        ASSERT_TRUE(record);
        EXPECT_EQ(reading.finishedCopy(*record).has_value(), c.finished);
        if (!c.finished) {
            EXPECT_TRUE(reading.discardUnfinished(*record).ok());
        }
        EXPECT_EQ(crossingNamesIn(moved()), c.left);
        if (std::filesystem::exists(source)) {
            EXPECT_EQ(fs::testing::fileBytes(source), "same bytes");
        }
    }
}

// A record written in part (a stop while it was written, before anything was copied) is no record.
TEST_F(CrossingMoveTest, ARecordWrittenInPartIsDropped) {
    reset(copyKinds().front());
    writeAt(journalFolder() / "move-0123456789abcdef", "source /files/album/photo.jpg\ndestination /moved/photo.jpg\n");
    CrossingMoveJournal journal(journalFolder(), fs::FileOps());
    EXPECT_FALSE(journal.recordFor("/files/album/photo.jpg"));
    EXPECT_TRUE(crossingNamesIn(journalFolder()).empty());
}

}  // namespace
}  // namespace cleaningtest
