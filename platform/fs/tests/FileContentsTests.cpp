// Replacing a file of the program's own: the old contents or the new, never a mix, whatever call
// fails or wherever the process stops; and writing through short and interrupted writes.

#include "platform/fs/FileContents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::FaultySystemCalls;
using testing::fileBytes;
using testing::snapshot;
using testing::TempTree;
using Fault = FaultySystemCalls::Fault;

constexpr const char* kOld = "old settings\n";
const std::string kNew(100000, 'n');  // several writes' worth on a slow path

// Writes at most a few bytes per call, and is interrupted every other call.
class TricklingSystemCalls : public SystemCalls {
public:
    explicit TricklingSystemCalls(long chunk) : chunk_(chunk) {}
    long write(int fd, const void* buffer, std::size_t size) const override {
        // Odd calls write and even calls are interrupted, so the first call gets through and a
        // caller that gives up on EINTR fails at its second.
        if (++calls_ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        // A write that takes nothing without an error: a caller that simply repeats it would loop
        // forever.
        if (chunk_ == 0) return 0;
        return SystemCalls::write(fd, buffer, std::min<std::size_t>(size, static_cast<std::size_t>(chunk_)));
    }

private:
    long chunk_;
    mutable long calls_ = 0;
};

// Folders cannot be flushed: fsync of a folder fails with the errno given.
class UnflushableFolders : public SystemCalls {
public:
    explicit UnflushableFolders(int errnoValue) : errno_(errnoValue) {}
    int fsync(int fd) const override {
        struct stat facts {};
        // Asks the descriptor itself what it is, through the base class, so that flushes of
        // regular files still reach the system.
        if (SystemCalls::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
            errno = errno_;
            return -1;
        }
        return SystemCalls::fsync(fd);
    }

private:
    int errno_;
};

// Counts the system calls of one undisturbed replacement, which is the upper bound for the loops
// that fault each call in turn. It starts from the same file and writes the same contents as those
// loops, so that call numbers mean the same step in both.
long callsOfACleanReplacement() {
    TempTree tree;
    tree.file("settings", kOld);
    auto calls = std::make_shared<FaultySystemCalls>();
    EXPECT_TRUE(replaceFileContents(tree / "settings", kNew, calls).ok());
    return calls->calls();
}

TEST(FileContentsTest, AReplacementLeavesOnlyTheNewContentsReadableByTheOwnerAlone) {
    TempTree tree;
    tree.file("settings", kOld);
    ASSERT_TRUE(replaceFileContents(tree / "settings", kNew).ok());
    EXPECT_EQ(fileBytes(tree / "settings"), kNew);
    struct stat facts {};
    ASSERT_EQ(::stat((tree / "settings").c_str(), &facts), 0);
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0600 with none of
    // them set.
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    // The snapshot counts the root folder as an entry, so 2 means the root and settings.
    EXPECT_EQ(snapshot(tree.root()).size(), 2u) << "no temporary is left beside the file";

    ASSERT_TRUE(replaceFileContents(tree / "new", "").ok()) << "a file that did not exist is made";
    EXPECT_EQ(fileBytes(tree / "new"), "");
}

TEST(FileContentsTest, AReplacementFailedOrStoppedAtAnyCallLeavesTheOldContentsOrTheNew) {
    const long total = callsOfACleanReplacement();
    ASSERT_GE(total, 6);
    for (const auto fault : {Fault::fail, Fault::stop}) {
        for (long at = 1; at <= total; ++at) {
            SCOPED_TRACE(std::string(fault == Fault::stop ? "stopped" : "failed") + " at call " + std::to_string(at));
            TempTree tree;
            tree.file("settings", kOld);
            bool replaced = false;
            if (fault == Fault::stop) {
                // The replacement runs in a child because this fault ends the whole process; the
                // parent then looks at what was left on disk.
                const int status = testing::exitStatusOfChild([&] {
                    (void)replaceFileContents(tree / "settings", kNew, std::make_shared<FaultySystemCalls>(fault, at));
                    return 0;
                });
                // A child that was never faulted returns 0, so this also proves that call number
                // at was really reached.
                ASSERT_EQ(status, FaultySystemCalls::kStoppedStatus);
            } else {
                replaced = replaceFileContents(tree / "settings", kNew, std::make_shared<FaultySystemCalls>(fault, at)).ok();
                EXPECT_FALSE(replaced) << "a failed call is reported";
                // The fault hits a single call and later ones run normally, so the cleanup has the
                // chance to succeed.
                EXPECT_EQ(snapshot(tree.root()).size(), 2u) << "a failure removes its temporary";
            }
            const auto contents = fileBytes(tree / "settings");
            // Both are accepted even after a reported failure: a fault before the rename leaves
            // the old contents, one in the folder's flush after it leaves the new.
            EXPECT_TRUE(contents == kOld || contents == kNew);
        }
    }
}

TEST(FileContentsTest, WhatAStoppedReplacementLeftIsRemovedAndNothingElse) {
    const long total = callsOfACleanReplacement();
    // A leftover's name is a dot, the file's name, .new- and 16 lowercase hex digits. The decoys
    // each break one part: no leading dot, too few digits, another file's name, an uppercase
    // digit.
    const std::string pattern = ".settings.new-0123456789abcdef";
    for (long at = 1; at <= total; ++at) {
        SCOPED_TRACE("stopped at call " + std::to_string(at));
        TempTree tree;
        tree.file("settings", kOld);
        // Names close to the pattern, and the pattern's name on a folder, are not the replacement's.
        for (const char* decoy : {"settings.new-0123456789abcdef", ".settings.new-0123", ".other.new-0123456789abcdef",
                                  ".settings.new-0123456789abcdeF"}) {
            tree.file(decoy, "keep");
        }
        // The name matches in full here, so only the check that the entry is not a folder can
        // spare it.
        std::filesystem::create_directory(tree / pattern);
        const int status = testing::exitStatusOfChild([&] {
            (void)replaceFileContents(tree / "settings", kNew, std::make_shared<FaultySystemCalls>(Fault::stop, at));
            return 0;
        });
        ASSERT_EQ(status, FaultySystemCalls::kStoppedStatus);
        const auto left = snapshot(tree.root()).size();
        auto removed = removeStaleReplacementFiles(tree / "settings");
        ASSERT_TRUE(removed.ok());
        // Zero is right when the stop came before the temporary was made or after it was renamed
        // into place; otherwise exactly one file is left over.
        EXPECT_LE(*removed, 1u);
        EXPECT_EQ(snapshot(tree.root()).size(), left - *removed);
        // One root, settings, four decoys and one folder make 7, whichever call the child was
        // stopped at.
        EXPECT_EQ(snapshot(tree.root()).size(), 7u) << "the folder itself, the file, the decoys and the pattern's folder stay";
        const auto contents = fileBytes(tree / "settings");
        EXPECT_TRUE(contents == kOld || contents == kNew);
    }
}

TEST(FileContentsTest, WritingGoesOnThroughShortAndInterruptedWritesAndFailsWhenNothingIsTaken) {
    TempTree tree;
    tree.file("settings", kOld);
    // With 3 bytes at a time, 16 bytes need six writes (five of 3 and one of 1) with five
    // interruptions between them, provided each call offers all that remains. Losing count of the
    // offset would repeat or drop bytes.
    ASSERT_TRUE(replaceFileContents(tree / "settings", "0123456789abcdef", std::make_shared<TricklingSystemCalls>(3)).ok());
    EXPECT_EQ(fileBytes(tree / "settings"), "0123456789abcdef");

    const auto stalled = replaceFileContents(tree / "settings", "more", std::make_shared<TricklingSystemCalls>(0));
    ASSERT_FALSE(stalled.ok());
    // A write returning 0 sets no errno, so the EIO has to come from the replacement code itself.
    EXPECT_EQ(stalled.error().code(), EIO);
    EXPECT_EQ(fileBytes(tree / "settings"), "0123456789abcdef");
}

TEST(FileContentsTest, AFolderTheFileSystemCannotFlushIsNoFailureButAnIOErrorIs) {
    // EINVAL and ENOTSUP say that the folder cannot be flushed at all, which is tolerated; EIO
    // says that a flush was tried and failed, so it is reported although the new contents are
    // already in place.
    for (const int errnoValue : {EINVAL, ENOTSUP, EIO}) {
        SCOPED_TRACE(errnoValue);
        TempTree tree;
        tree.file("settings", kOld);
        const auto result = replaceFileContents(tree / "settings", kNew, std::make_shared<UnflushableFolders>(errnoValue));
        EXPECT_EQ(result.ok(), errnoValue != EIO);
        EXPECT_EQ(fileBytes(tree / "settings"), kNew) << "the rename came before the folder's flush";
    }
}

TEST(FileContentsTest, AFileInAMissingFolderIsAnErrorAndMakesNothing) {
    TempTree tree;
    const auto result = replaceFileContents(tree / "absent/settings", kNew);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), ENOENT);
    // Parent folders are not created on the way, so a mistyped path leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(tree / "absent"));
}

}  // namespace
}  // namespace quorin::fs
