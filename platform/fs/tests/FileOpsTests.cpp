// FileOps on one file system. A move "across file systems" is forced here by failing renames
// between two folders with EXDEV, so the copying road runs and can be stopped or failed at each of its calls.

#include "platform/fs/FileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::FaultySystemCalls;
using testing::snapshot;
using testing::TempTree;
using testing::TreeSnapshot;
using Fault = FaultySystemCalls::Fault;

// Domain and code are checked together, because FileOps also reports errors under
// kFileOpsErrorDomain, where a code is a FileOpsErrorCode value and not an errno.
bool isPosixError(const Error& error, int errnoValue) {
    return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue;
}

// Looks at the folder's direct entries only, not at what lies deeper. The folder must exist, since
// directory_iterator throws on a missing one.
bool hasPartialNames(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // With a start position of 0, rfind can match only at index 0, so this is a "starts with"
        // test: the prefix in the middle of a name does not count.
        if (entry.path().filename().native().rfind(kPartialNamePrefix, 0) == 0) return true;
    }
    return false;
}

// Each case puts "from" and "to" into a fresh tree and compares a snapshot of the whole tree
// across the refused rename. That catches a lost source, a changed target and a stray extra name
// alike; which error comes back is left open here.
TEST(FileOpsTest, RenameNeverReplacesAnEntry) {
    struct Case {
        const char* what;
        std::function<void(const TempTree&)> makeSource;
        std::function<void(const TempTree&)> makeTarget;
        // Makes every renameat2 fail with EINVAL, the answer of a file system that does not know
        // the flag, so the refusal has to come from the road taken without it.
        bool renameFlagUnsupported;
    };
    // The returned lambda outlives this call, so it captures by value. What it copies are
    // pointers, which stay valid because the cases pass string literals.
    const auto file = [](const char* name, const char* content) {
        return [=](const TempTree& tree) { tree.file(name, content); };
    };
    // The dangling link is the case where a check that follows links would find nothing at "to"
    // and go ahead. The folder cases are repeated without the flag because a folder cannot be
    // hard-linked, so the road that serves a file cannot serve it.
    const Case cases[] = {
        {"file onto file", file("from", "mine"), file("to", "theirs"), false},
        {"folder onto file", [](const TempTree& t) { t.file("from/inner", "mine"); }, file("to", "theirs"), false},
        {"file onto a dangling link", file("from", "mine"),
         [](const TempTree& t) { std::filesystem::create_symlink("nowhere", t / "to"); }, false},
        {"file onto file, no rename flag", file("from", "mine"), file("to", "theirs"), true},
        {"folder onto file, no rename flag", [](const TempTree& t) { t.file("from/inner", "mine"); }, file("to", "theirs"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        c.makeSource(tree);
        c.makeTarget(tree);
        // Taken after both entries exist and before FileOps is made, so any later difference comes
        // from the rename.
        const auto before = snapshot(tree.root());
        auto calls = std::make_shared<FaultySystemCalls>();
        if (c.renameFlagUnsupported) calls->failEvery("renameat2", EINVAL);
        FileOps ops(calls);
        auto folder = ops.openFolder(tree.root());
        ASSERT_TRUE(folder.ok());
        auto renamed = ops.renameNoReplace(folder->get(), "from", folder->get(), "to");
        EXPECT_FALSE(renamed.ok());
        EXPECT_EQ(snapshot(tree.root()), before);
    }
}

// A hard link fails with EEXIST when the new name is taken, which lets link and unlink stand in
// for the missing flag. Between the two calls the file has both names; the exact snapshot at the
// end shows that "from" is gone and that no helper name stayed behind.
TEST(FileOpsTest, WithoutTheRenameFlagAFileMovesByLinkAndUnlink) {
    TempTree tree;
    tree.file("from", "mine");
    auto calls = std::make_shared<FaultySystemCalls>();
    calls->failEvery("renameat2", ENOSYS);
    FileOps ops(calls);
    auto folder = ops.openFolder(tree.root());
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(ops.renameNoReplace(folder->get(), "from", folder->get(), "to").ok());
    EXPECT_EQ(snapshot(tree.root()), (TreeSnapshot{{".", "/"}, {"to", "file:mine"}}));
}

TEST(FileOpsTest, RemovalFollowsNoLinkAndRefusesSpecialFilesWhole) {
    TempTree tree;
    tree.file("outside/keep", "kept");
    tree.file("victim/a/file", "1");
    // The link lies inside the tree being removed, so the removal meets it on its way down. Were
    // it followed, "outside/keep" would be deleted too.
    std::filesystem::create_symlink(tree / "outside", tree / "victim/a/link-to-outside");
    FileOps ops;
    ASSERT_TRUE(ops.remove(tree / "victim").ok());
    EXPECT_FALSE(std::filesystem::exists(tree / "victim"));
    EXPECT_EQ(snapshot(tree / "outside"), (TreeSnapshot{{".", "/"}, {"keep", "file:kept"}}));

    // An ordinary file lies beside the pipe on purpose. A removal that deleted while it was still
    // discovering entries could take the file before it met the pipe; the equal snapshots show
    // that the refusal comes before anything is deleted.
    tree.file("withfifo/a/file", "1");
    ASSERT_EQ(::mkfifo((tree / "withfifo/a/pipe").c_str(), 0600), 0);
    // The snapshot records the pipe as "special" without opening it. Reading it like a file would
    // block for want of a writer.
    const auto before = snapshot(tree / "withfifo");
    auto refused = ops.remove(tree / "withfifo");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain(), kFileOpsErrorDomain);
    EXPECT_EQ(refused.error().code(), static_cast<std::int64_t>(FileOpsErrorCode::specialFile));
    EXPECT_EQ(snapshot(tree / "withfifo"), before);

    // A link given as the item is removed as a link.
    std::filesystem::create_symlink(tree / "outside", tree / "alias");
    // The target here is a whole folder, so following the link would empty "outside"; the snapshot
    // below would show it.
    ASSERT_TRUE(ops.remove(tree / "alias").ok());
    EXPECT_EQ(snapshot(tree / "outside"), (TreeSnapshot{{".", "/"}, {"keep", "file:kept"}}));
}

// The sources a move is tried with and the road the copy takes: unnamed files with
// copy_file_range; a folder that cannot make unnamed files (a partial name); no /proc to link an
// unnamed file in by, with plain reads and writes (a second copy from a fresh descriptor).
enum class CopyRoad { unnamed, partialName, noProcWithReads };

// One source for the move tests. makeSource has to create "src/item", because the code that uses
// these cases moves that path to "dst/item" and makes "dst" itself.
struct MoveCase {
    const char* what;
    std::function<void(const TempTree&)> makeSource;
    CopyRoad road;
};

std::vector<MoveCase> moveCases() {
    // The first file has 300003 bytes and ends in "end", so a copy cut short or missing its tail
    // differs from the original.
    return {
        {"file", [](const TempTree& t) { t.file("src/item", std::string(300000, 'a') + "end"); }, CopyRoad::unnamed},
        {"tree with a link",
         [](const TempTree& t) {
             t.file("src/item/a/one", "1");
             t.file("src/item/two", "22");
             // An empty folder holds no file that would cause it to be made, so a copy that
             // created folders only for their files would lose it. The snapshot lists it as "/".
             t.folder("src/item/empty");
             // The link text is relative and snapshots compare that text, so the copy has to
             // recreate the link itself, not the file it points to.
             std::filesystem::create_symlink("a/one", t / "src/item/link");
         },
         CopyRoad::unnamed},
        {"file, no unnamed files", [](const TempTree& t) { t.file("src/item", "content"); }, CopyRoad::partialName},
        {"file, no /proc, reads and writes", [](const TempTree& t) { t.file("src/item", std::string(3000, 'r')); },
         CopyRoad::noProcWithReads},
    };
}

// Combines two kinds of failure: one fault at call number `at` (counted from 1, failing with EIO),
// and standing failures that force the copy onto the wanted road. callsToFault must build its
// calls with the same road, or its numbers would point at other calls.
std::shared_ptr<FaultySystemCalls> acrossFileSystems(Fault fault, long at, CopyRoad road) {
    auto calls = std::make_shared<FaultySystemCalls>(fault, at, EIO);
    calls->separateFolders();
    // Only creations with O_TMPFILE are refused, so the partial file can still be created by name.
    if (road == CopyRoad::partialName) calls->failEvery("createat", EOPNOTSUPP, O_TMPFILE);
    if (road == CopyRoad::noProcWithReads) {
        // An unnamed file gets its name through a link from /proc, and ENOENT is what that link
        // answers when /proc is absent.
        calls->failEvery("linkat", ENOENT);
        calls->failEvery("copyFileRange", ENOSYS);
    }
    return calls;
}

// The names must match the strings in the FaultySystemCalls trace. A changing call that is absent
// from this set would silently never be stopped at; it would still be tried with Fault::fail,
// which takes every call.
bool changesTheFileSystem(const std::string& call) {
    static const std::set<std::string> changing = {"createat", "renameat2", "linkat", "unlinkat", "mkdirat",
                                                   "symlinkat", "copyFileRange", "write", "fsync", "fchmod"};
    return changing.count(call) != 0;
}

// The numbers of the calls an unfaulted move makes: every call to fail; to stop at, only those that
// change something (a stop between two reads is a stop before the next change).
std::vector<long> callsToFault(const MoveCase& c, Fault fault) {
    // Makes the move once without a fault and reads the trace. The numbers hold for the later runs
    // only as long as the same source and road give the same calls in the same order.
    TempTree tree;
    c.makeSource(tree);
    tree.folder("dst");
    auto calls = acrossFileSystems(Fault::none, 0, c.road);
    // EXPECT is used because ASSERT needs a function returning void. FileOps shares `calls`, so
    // the trace can still be read after the temporary is gone.
    EXPECT_TRUE(FileOps(calls).move(tree / "src/item", tree / "dst/item").ok());
    std::vector<long> numbers;
    for (std::size_t index = 0; index < calls->trace().size(); ++index) {
        // The trace counts from 0 and faults count from 1. If it held a read, a createat and an
        // fsync, Fault::fail would give 1, 2, 3 and Fault::stop 2, 3.
        if (fault == Fault::fail || changesTheFileSystem(calls->trace()[index])) numbers.push_back(static_cast<long>(index) + 1);
    }
    return numbers;
}

// Whatever step a move across file systems stops (the process ends there) or fails at, the item is
// whole at its source or at its target; a failed move leaves no partial copy, and what a stop left
// is swept by the next move into the folder.
TEST(FileOpsTest, AMoveAcrossFileSystemsStoppedOrFailedAtAnyStepLosesNothing) {
    for (const auto fault : {Fault::stop, Fault::fail}) {
        for (const auto& c : moveCases()) {
            SCOPED_TRACE(std::string(c.what) + (fault == Fault::stop ? ", stopped" : ", failed"));
            const auto numbers = callsToFault(c, fault);
            // With no numbers the loop below would pass without having tested anything.
            ASSERT_FALSE(numbers.empty());
            for (const long at : numbers) {
                SCOPED_TRACE("at call " + std::to_string(at));
                TempTree tree;
                c.makeSource(tree);
                tree.folder("dst");
                // Each call number gets its own tree and its own original, so what one fault left
                // behind cannot influence the next.
                const auto original = snapshot(tree / "src/item");
                bool moved = false;
                if (fault == Fault::stop) {
                    // The stop ends a process, so it happens in a forked child while the parent
                    // inspects the same folders on disk afterwards. The child leaves by _exit,
                    // which runs no destructors for its copies of the parent's objects, `tree`
                    // among them.
                    const int status = testing::exitStatusOfChild([&] {
                        (void)FileOps(acrossFileSystems(fault, at, c.road)).move(tree / "src/item", tree / "dst/item");
                        return 0;
                    });
                    // A child that finished the move would answer 0, which means the stop was
                    // never reached and the numbering no longer fits.
                    ASSERT_EQ(status, FaultySystemCalls::kStoppedStatus);
                } else {
                    // The move may succeed although one of its calls failed, so the answer is kept
                    // and judged below.
                    moved = FileOps(acrossFileSystems(fault, at, c.road)).move(tree / "src/item", tree / "dst/item").ok();
                }
                const auto atSource = snapshot(tree / "src/item");
                const auto atTarget = snapshot(tree / "dst/item");
                // Both sides may hold at once: between the finished copy and the removal, the item
                // exists twice.
                EXPECT_TRUE(atSource == original || atTarget == original);
                if (moved) {
                    EXPECT_EQ(atTarget, original);
                    // The snapshot of a missing path is an empty map, which is how "the source is
                    // gone" is told here.
                    EXPECT_TRUE(atSource.empty());
                }
                if (fault == Fault::stop) {
                    // A folder's tree is removed under another name: what still stands at the
                    // source's path is the whole source.
                    EXPECT_TRUE(atSource.empty() || atSource == original);
                    // A new FileOps without faults plays the part of the next process to come to
                    // this folder.
                    FileOps ops;
                    auto folder = ops.openFolder(tree / "dst");
                    ASSERT_TRUE(folder.ok());
                    ops.sweepPartials(folder->get());
                }
                // After a stop this looks at the folder once swept. After a failure no sweep has
                // run, so the move itself must have tidied up.
                EXPECT_FALSE(hasPartialNames(tree / "dst"));
            }
        }
    }
}

TEST(FileOpsTest, AMoveAcrossFileSystemsKeepsASourceChangedDuringTheCopy) {
    TempTree tree;
    tree.file("src/item", "first");
    tree.folder("dst");
    // The source is rewritten between the copy and the removal: the first fsync is the copy's.
    struct RewritingCalls final : FaultySystemCalls {
        std::filesystem::path source;
        // fsync is const in the overridden interface, so the flag has to be mutable. It keeps the
        // rewrite to the first call; later ones only pass through.
        mutable bool rewritten = false;
        int fsync(int fd) const override {
            if (!rewritten) {
                rewritten = true;
                // The temporary stream is flushed and closed at the end of this statement, so the
                // file has grown from 5 to 14 bytes before the sync goes on.
                std::ofstream(source, std::ios::app) << " and more";
            }
            return FaultySystemCalls::fsync(fd);
        }
    };
    auto rewriting = std::make_shared<RewritingCalls>();
    rewriting->separateFolders();
    rewriting->source = tree / "src/item";
    auto moved = FileOps(rewriting).move(tree / "src/item", tree / "dst/item");
    ASSERT_FALSE(moved.ok());
    // The content copied was "first", so removing the source now would lose " and more". The move
    // has to notice, keep the longer source and leave nothing at the target.
    EXPECT_EQ(moved.error().code(), static_cast<std::int64_t>(FileOpsErrorCode::changedWhileWorking));
    EXPECT_EQ(testing::fileBytes(tree / "src/item"), "first and more");
    EXPECT_FALSE(std::filesystem::exists(tree / "dst/item"));
}

// The observer hears of a move across file systems before anything is copied (with the names the
// move will use) and once the copy is complete, before the source goes; its failure at either point
// stops the move there. A rename within one file system is never reported.
TEST(FileOpsTest, AMoveAcrossFileSystemsTellsItsObserverBeforeEachStepThatCounts) {
    // No case sets both failures, because a refusal before the copy ends the move and the second
    // callback is never reached.
    const struct {
        const char* what;
        bool tree;
        bool failBeforeCopy;
        bool failBeforeRemoval;
    } cases[] = {
        {"file", false, false, false},
        {"tree", true, false, false},
        {"file, refused before the copy", false, true, false},
        {"tree, refused before the copy", true, true, false},
        {"file, refused before the removal", false, false, true},
        {"tree, refused before the removal", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        if (c.tree) {
            tree.file("src/item/a/one", "1");
            tree.file("src/item/two", "22");
        } else {
            tree.file("src/item", "content");
        }
        tree.folder("dst");
        const auto original = snapshot(tree / "src/item");
        std::vector<std::string> heard;
        CrossingObserver observer{
            [&](const CrossingMove& move) -> Result<void> {
                heard.push_back("copy");
                EXPECT_EQ(move.from, tree / "src/item");
                EXPECT_EQ(move.to, tree / "dst/item");
                EXPECT_EQ(move.source.isDirectory(), c.tree);
                // Both names carry the prefix by which leftovers are recognised, and they must
                // differ so that the two uses cannot collide.
                EXPECT_EQ(move.partialName.rfind(kPartialNamePrefix, 0), 0u);
                EXPECT_EQ(move.setAsideName.rfind(kPartialNamePrefix, 0), 0u);
                EXPECT_NE(move.partialName, move.setAsideName);
                // symlink_status does not follow a link, so even a dangling one at the target
                // would count as present.
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree / "dst/item")));
                if (c.failBeforeCopy) return fileCallError(EIO, "journal");
                return {};
            },
            [&](const CrossingMove&, const EntryStat& arrived) -> Result<void> {
                heard.push_back("removal");
                // At this moment two whole items exist, the copy under its final name and the
                // source untouched, so a failure returned here costs no data.
                EXPECT_EQ(snapshot(tree / "dst/item"), original);
                EXPECT_EQ(snapshot(tree / "src/item"), original);
                auto there = FileOps().stat(tree / "dst/item");
                // The identity passed in must be that of the entry now standing at the target. The
                // ok() test comes first because the result is dereferenced after it.
                EXPECT_TRUE(there.ok() && there->identity == arrived.identity);
                if (c.failBeforeRemoval) return fileCallError(EIO, "journal");
                return {};
            },
        };
        auto calls = std::make_shared<FaultySystemCalls>();
        calls->separateFolders();
        auto moved = FileOps(calls).move(tree / "src/item", tree / "dst/item", observer);
        EXPECT_EQ(moved.ok(), !c.failBeforeCopy && !c.failBeforeRemoval);
        const std::vector<std::string> expected =
            c.failBeforeCopy ? std::vector<std::string>{"copy"} : std::vector<std::string>{"copy", "removal"};
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(snapshot(tree / "src/item"), moved.ok() ? TreeSnapshot{} : original);
        // A refusal before the removal leaves the finished copy in place beside the source: the
        // move reports failure, yet both snapshots equal the original.
        EXPECT_EQ(snapshot(tree / "dst/item"), c.failBeforeCopy ? TreeSnapshot{} : original);
        EXPECT_FALSE(hasPartialNames(tree / "src"));
        EXPECT_FALSE(hasPartialNames(tree / "dst"));
    }
    TempTree tree;
    tree.file("src/item", "content");
    tree.folder("dst");
    bool told = false;
    // The comma expression notes the call and still answers success, so an unwanted report shows
    // up in `told` and not as a failed move.
    const CrossingObserver observer{[&](const CrossingMove&) -> Result<void> { return told = true, Result<void>(); }, {}};
    ASSERT_TRUE(FileOps().move(tree / "src/item", tree / "dst/item", observer).ok());
    EXPECT_FALSE(told);
}

TEST(FileOpsTest, AMoveNeverReplacesTheTarget) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "rename");
        TempTree tree;
        tree.file("src/item", "mine");
        tree.file("dst/item", "theirs");
        // Without separateFolders the rename inside the one temporary tree is let through; with it
        // the copying road runs. Both must answer EEXIST, so a caller need not know which road was
        // taken.
        auto calls = std::make_shared<FaultySystemCalls>();
        if (across) calls->separateFolders();
        auto moved = FileOps(calls).move(tree / "src/item", tree / "dst/item");
        ASSERT_FALSE(moved.ok());
        EXPECT_TRUE(isPosixError(moved.error(), EEXIST));
        EXPECT_EQ(testing::fileBytes(tree / "src/item"), "mine");
        EXPECT_EQ(testing::fileBytes(tree / "dst/item"), "theirs");
        EXPECT_FALSE(hasPartialNames(tree / "dst"));
    }
}

}  // namespace
}  // namespace quorin::fs
