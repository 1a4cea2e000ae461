/*
 * Exercises the file that keeps the monitor's two crash counts between runs. Each test plants
 * bytes, links or folders at the guard file's name, opens it through MonitorGuardFile or the crash
 * handler, and then reads the disk again to compare counts, permissions and log lines. The counts
 * live in the file and not in the object, so several openings see each other's changes. When
 * nothing can be put at the name, the counts stay in memory and the file object has no path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>

#include "DuplicatesMonitor/Sources/CrashGuard/MonitorGuardFile.h"
#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {

using Counter = MonitorGuardFile::Counter;

// Uses lstat, so a symbolic link is reported as a link and not as its target. A failed call gives
// 0, which passes neither the regular-file check nor a comparison with 0600 or 0700.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The test framework builds a new fixture for each test, so no planted file or log line carries
// over from one test to the next.
class MonitorGuardFileTest : public ::testing::Test {
protected:
    GuardFolder folder;
    RecordingLog log;
};

}  // namespace

TEST_F(MonitorGuardFileTest, FirstOpeningMakesAPrivateFileWithBothCountsAtZero) {
    const auto guardFolder = folder.path() / "state" / "com.example.base";
    auto opened = MonitorGuardFile::open(guardFolder);
    // The message is evaluated only when the expectation fails, which is when the notice holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(opened.notice) << *opened.notice;
    ASSERT_EQ(opened.file.path(), guardFolder / MonitorGuardFile::kFileName);
    // The mask 07777 keeps the permission bits together with set-user-ID, set-group-ID and sticky,
    // so one of those being set would fail the check too.
    EXPECT_EQ(modeOf(guardFolder) & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(modeOf(*opened.file.path())));
    EXPECT_EQ(modeOf(*opened.file.path()) & 07777, 0600u);
    EXPECT_EQ(readStoredCounts(*opened.file.path()), (StoredCounts{0, 0}));
}

// Two openings are alive at once. The first raises 3 to 4 and the second reads 4; the second
// writes 9 and the first reads 9. A count cached in either object would break this.
TEST_F(MonitorGuardFileTest, CountsAreSharedByEveryOpeningAndKeptInTheFile) {
    folder.plant(3, 1);
    auto first = MonitorGuardFile::open(folder.path());
    auto second = MonitorGuardFile::open(folder.path());
    EXPECT_FALSE(first.notice);
    EXPECT_EQ(first.file.value(Counter::ongoingDMOperations), 3);
    EXPECT_EQ(first.file.value(Counter::consecutiveDMCrashes), 1);
    first.file.increment(Counter::ongoingDMOperations);
    second.file.set(Counter::consecutiveDMCrashes, 9);
    EXPECT_EQ(second.file.value(Counter::ongoingDMOperations), 4);
    EXPECT_EQ(first.file.value(Counter::consecutiveDMCrashes), 9);
    EXPECT_EQ(folder.stored(), (StoredCounts{4, 9}));
}

TEST_F(MonitorGuardFileTest, ChangesSaturateAndANegativeCountReadsAsNone) {
    auto opened = MonitorGuardFile::open(folder.path());
    auto& file = opened.file;
    file.decrement(Counter::ongoingDMOperations);
    EXPECT_EQ(folder.stored()->ongoing, 0) << "no count below 0";
    file.set(Counter::ongoingDMOperations, -3);
    EXPECT_EQ(folder.stored()->ongoing, 0);

    // Raising kMax leaves kMax. The planted -5 counts as 0 before the step is applied, so one
    // increment stores 1 and not -4.
    folder.plant(kMax, -5);
    auto planted = MonitorGuardFile::open(folder.path());
    planted.file.increment(Counter::ongoingDMOperations);
    EXPECT_EQ(planted.file.value(Counter::ongoingDMOperations), kMax) << "no wrap to the negative";
    EXPECT_EQ(planted.file.value(Counter::consecutiveDMCrashes), 0);
    planted.file.increment(Counter::consecutiveDMCrashes);
    EXPECT_EQ(folder.stored(), (StoredCounts{kMax, 1}));
    // The file is planted again while the earlier opening is still held, and that opening must act
    // on the new bytes: lowering -5 stores 0, not -6.
    folder.plant(0, -5);
    planted.file.decrement(Counter::consecutiveDMCrashes);
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
}

TEST_F(MonitorGuardFileTest, AFileOthersMayReadBecomesPrivateAndKeepsItsCounts) {
    folder.plant(2, 1);
    ASSERT_EQ(::chmod(folder.file().c_str(), 0644), 0);
    auto opened = MonitorGuardFile::open(folder.path());
    EXPECT_FALSE(opened.notice);
    EXPECT_EQ(modeOf(folder.file()) & 07777, 0600u);
    EXPECT_EQ(folder.stored(), (StoredCounts{2, 1}));
}

// Whatever lies at the name is outside input: no use of it, no crash, a file made anew, and one
// log line that says why.
TEST_F(MonitorGuardFileTest, AFileThatIsNoGuardFileIsMadeAnewWithALogLine) {
    const auto elsewhere = folder.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false: cannot be set up here
        const char* why;
    };
    // In the short entries the comma operator drops the result of writeBytes and reports the case
    // as set up. The link, FIFO and ownership entries report whether their system call succeeded
    // instead. Where counts are planted they are 5 and 1, so a handler that used them would not
    // read 0.
    const std::vector<Case> cases = {
        {"truncated", [&] { return writeBytes(folder.file(), guardFileBytes(5, 1).substr(0, 12)), true; }, "was too short"},
        {"empty", [&] { return writeBytes(folder.file(), ""), true; }, "was too short"},
        {"longer", [&] { return writeBytes(folder.file(), guardFileBytes(5, 1) + "more"), true; }, "was too long"},
        {"another magic", [&] { return writeBytes(folder.file(), guardFileBytes(5, 1, "SOMEELSE")), true; }, "was not a guard file"},
        {"another version", [&] { return writeBytes(folder.file(), guardFileBytes(5, 1, "Q2MONGRD", 2)), true; }, "was of version 2"},
        {"symbolic link to a guard file elsewhere",
         [&] {
             writeBytes(elsewhere, guardFileBytes(5, 1));
             return ::symlink(elsewhere.c_str(), folder.file().c_str()) == 0;
         },
         "was a symbolic link"},
        {"dangling symbolic link", [&] { return ::symlink((folder.path() / "nowhere").c_str(), folder.file().c_str()) == 0; },
         "was a symbolic link"},
        {"FIFO", [&] { return ::mkfifo(folder.file().c_str(), 0600) == 0; }, "was not a regular file"},
        {"another user's",
         [&] {
             writeBytes(folder.file(), guardFileBytes(5, 1));
             // Without the right to give files away this call fails, plant returns false and the
             // loop skips the case.
             return ::chown(folder.file().c_str(), 65534, 65534) == 0;  // only as root
         },
         "belonged to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's entry has to go first, because symlink and mkfifo fail on a name
        // that exists. For a link, this removes the link and not its target.
        std::filesystem::remove(folder.file());
        std::filesystem::remove(elsewhere);
        if (!c.plant()) {
            std::cout << "not set up here: " << c.name << "\n";
            continue;
        }
        // Cleared for each case, so that the single expected entry belongs to this handler's
        // opening.
        log.clear();
        QNDuplicatesMonitorCrashHandler handler(folder.options(log.logger()));
        EXPECT_EQ(handler.ongoingDMOperationsCount(), 0);
        EXPECT_EQ(handler.consecutiveDMCrashesCount(), 0);
        EXPECT_TRUE(S_ISREG(modeOf(folder.file())));
        EXPECT_EQ(modeOf(folder.file()) & 07777, 0600u);
        EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
        EXPECT_EQ(handler.guardFilePath(), folder.file());
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(contains(entries[0], std::string("DuplicatesMonitorCrashHandler:  The monitor's guard file ") + c.why +
                                             "; it was made anew with both counts at 0\n"))
            << entries[0];
        EXPECT_TRUE(contains(entries[0], folder.file().string())) << entries[0];
        // Only the case that links to a real file leaves something at this path, since it is
        // removed at the start of each round.
        if (std::filesystem::exists(elsewhere)) EXPECT_EQ(readBytes(elsewhere), guardFileBytes(5, 1)) << "the link's target is untouched";
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
    }
}

// A folder at the name cannot be replaced without losing what it holds: the run counts in memory.
TEST_F(MonitorGuardFileTest, ANameThatCannotBeReplacedLeavesTheCountsInMemory) {
    std::filesystem::create_directory(folder.file());
    // The content makes the folder non-empty, and reading it back below shows that the failed
    // replacement left it alone.
    writeBytes(folder.file() / "kept", "x");
    QNDuplicatesMonitorCrashHandler handler(folder.options(log.logger()));
    EXPECT_FALSE(handler.guardFilePath());
    handler.handleRegularLaunch();
    {
        // The operation raises the count for as long as it lives, so it reads 1 inside the block
        // and 0 after it, even with no file behind it.
        DuplicatesMonitorCrashHandler::OngoingOperation operation(handler);
        EXPECT_EQ(handler.ongoingDMOperationsCount(), 1);
    }
    EXPECT_EQ(handler.ongoingDMOperationsCount(), 0);
    EXPECT_EQ(readBytes(folder.file() / "kept"), "x");
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(contains(entries[0], "The monitor's guard file was not a regular file and could not be put in place")) << entries[0];
    EXPECT_TRUE(contains(entries[0], "this run keeps its counts in memory only")) << entries[0];
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename(), MonitorGuardFile::kFileName) << "no temporary file is left";
    }

    const auto notAFolder = folder.path() / "plain";
    writeBytes(notAFolder, "x");
    // A plain file stands where a parent folder is needed, so no folder can be made below it.
    // Opening still returns a usable result, with a notice and no path.
    auto opened = MonitorGuardFile::open(notAFolder / "base");
    EXPECT_FALSE(opened.file.path());
    ASSERT_TRUE(opened.notice);
    EXPECT_TRUE(contains(*opened.notice, "has no folder")) << *opened.notice;
}
