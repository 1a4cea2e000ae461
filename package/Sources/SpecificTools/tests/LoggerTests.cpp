/*
 * Pins the exact text a Logger writes to its day file and to standard output. LoggerFixture gives
 * each logger a fixed clock and a captured output, so whole entries can be compared as strings. A
 * test logs through the fixture, then calls written(), which flushes before reading the day file,
 * or flush() and printed() where no file could be opened. The cases cover the entry layout,
 * anonymous mode, escaping of hostile text, unusable log files, concurrent writers and the
 * LoggingObject interface.
 */
#include "SpecificTools/Sources/Logging/Logger.h"

#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

#include "platform/fs/FsError.h"
#include "platform/xdg/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using quorin::Error;
using quorin::Logger;
using quorin::LoggingContextTag;

namespace {

// 13 December 2026, 14:05:09 UTC; the tests run with TZ=UTC.
const auto kFixedTime = std::chrono::system_clock::from_time_t(1797170709);

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a missing log shows up as a failed comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ties a logger to a clock that stands still and an output kept in memory. The output callback
// holds a pointer to the fixture, so the fixture has to stay where it was built; its mutex member
// already rules out copying and moving.
struct LoggerFixture {
    explicit LoggerFixture(std::optional<std::filesystem::path> folder) {
        Logger::Options options;
        options.folder = std::move(folder);
        options.now = [] { return kFixedTime; };
        options.standardOutput = [this](std::string_view text) {
            // The same lock is taken in printed(), so the text can be read while another thread is
            // appending to it.
            std::lock_guard guard(lock);
            output += text;
        };
        logger = std::make_unique<Logger>(options);
    }
    std::string printed() {
        std::lock_guard guard(lock);
        return output;
    }
    // Flushes first so that entries logged before the call are in the file when it is read. It
    // dereferences the file path, so it needs a logger that has a day file; tests without one read
    // printed() instead.
    std::string written() {
        logger->flush();
        return readFile(*logger->logFileURL());
    }
    std::mutex lock;
    std::string output;
    // Declared last and therefore destroyed first: output and its lock still exist for anything
    // the logger prints while it shuts down.
    std::unique_ptr<Logger> logger;
};

class RecordingErrorLogger : public quorin::ErrorLogging {
public:
    void logError(const Error& error) override { errors.push_back(error); }
    std::vector<Error> errors;
};

}  // namespace

TEST(LoggerTests, EntriesMatchTheFormatByteForByte) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path() / "Logs");
    auto& logger = *fixture.logger;
    // The day file takes its name from the fixed clock, here 13 December 2026, and the missing
    // Logs folder does not prevent it.
    ASSERT_EQ(logger.logFileURL(), root.path() / "Logs" / "2026-12-13.log");

    logger.log("Scan started", "ScanningTask");
    logger.log("no author", std::nullopt);
    // Text placed into a message cannot start a line of its own.
    logger.log("a\nb\r\tc", "A\nB");
    // Tags share one indented line below the message, in the order they are passed, each behind
    // its own label.
    logger.log("with tags", "Cleaner",
               {LoggingContextTag::jobDescription("clean 3 files"), LoggingContextTag::location("/home/u/Pictures/a.jpg"),
                LoggingContextTag::originalErrorType("FileServicesError")});

    // A missing author leaves nothing before the colon, and control characters come out as hex
    // escapes: a newline is \x0A, a carriage return \x0D, a tab \x09.
    const std::string expected =
        "[2026-12-13 14:05:09] ScanningTask:  Scan started\n"
        "[2026-12-13 14:05:09] :  no author\n"
        "[2026-12-13 14:05:09] A\\x0AB:  a\\x0Ab\\x0D\\x09c\n"
        "[2026-12-13 14:05:09] Cleaner:  with tags\n"
        "\t\t\t\t\tjob: clean 3 files, location: /home/u/Pictures/a.jpg, originally: FileServicesError\n";
    EXPECT_EQ(fixture.written(), expected);
    // Standard output carries the same entries after one extra line that names the log file. The
    // flush inside written() on the line above comes before this read.
    EXPECT_EQ(fixture.printed(), "Will store log at " + logger.logFileURL()->string() + "\n" + expected);
}

TEST(LoggerTests, AnErrorEntrySpansThreeLinesWithItsTags) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    auto recorder = std::make_shared<RecordingErrorLogger>();
    fixture.logger->setAdditionalErrorLoggers({recorder});

    Error error("FileServices.FileServicesError", 3, "The file changed since the scan");
    error.setUnderlying(quorin::posixError(ENOENT));
    // Captured here and passed in explicitly, so the expected line number and function name come
    // from the same object as the logged ones and the test survives edits above it.
    const auto here = std::source_location::current();
    fixture.logger->logError(error, "Cleaner", std::string("move to trash"), std::filesystem::path("/data/x.txt"), here);

    // The bracket holds the part of the error domain after the dot: FileServices.FileServicesError
    // becomes FileServicesError. The description comes from describe(), so its wording is not
    // pinned here.
    const std::string expected = "[2026-12-13 14:05:09] Cleaner:  [FileServicesError] NSError: " + quorin::describe(error) +
                                 "\n\t\t\t\t\tLoggerTests.cpp:" + std::to_string(here.line()) + " -- " + here.function_name() +
                                 "\n\t\t\t\t\tjob: move to trash, location: /data/x.txt\n";
    EXPECT_EQ(fixture.written(), expected);
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors.front(), error);
}

TEST(LoggerTests, AnonymousModeHidesPathsAndSizes) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path() / "Logs");
    auto& logger = *fixture.logger;
    logger.setAnonymousMode(true);
    // This folder exists on disk and is reduced to the word "directory"; the photo below keeps
    // just its extension, and a file without one loses its location line altogether.
    logger.log("folder", "A", root.path());
    logger.log("photo", "A", std::filesystem::path("/home/u/Trip/IMG_1.JPG"));
    logger.log("no extension", "A", std::filesystem::path("/home/u/Makefile"));
    // Nothing exists at this path, so the directory flag of the FileUrl decides, and the
    // .photoslibrary extension is not shown.
    logger.log("gone folder", "A", {LoggingContextTag::location(quorin::FileUrl("/gone/Trip.photoslibrary", true))});
    EXPECT_EQ(fixture.written(),
              "[2026-12-13 14:05:09] A:  folder\n\t\t\t\t\tlocation: directory\n"
              "[2026-12-13 14:05:09] A:  photo\n\t\t\t\t\tlocation: [*.JPG]\n"
              "[2026-12-13 14:05:09] A:  no extension\n"
              "[2026-12-13 14:05:09] A:  gone folder\n\t\t\t\t\tlocation: directory\n");
    // Just the last extension survives: a.tar.gz gives [*.gz]. Two lines down, a trailing slash
    // makes folder.jpg a directory in spite of its extension.
    EXPECT_EQ(logger.stringForFileURL("/home/u/a.tar.gz"), "[*.gz]");
    EXPECT_EQ(logger.stringForFileURL("/home/u/Makefile"), std::nullopt);
    EXPECT_EQ(logger.stringForFileURL(quorin::FileUrl("/gone/folder.jpg/")), "directory");
    // 12288 bytes is 12.288 kB in decimal units and 12 KiB in binary ones, so both calls land on
    // "dozens" but keep their own unit. The words are joined by no-break spaces.
    EXPECT_EQ(logger.stringForFileSize(12288), "dozens\u00A0of\u00A0kB");
    EXPECT_EQ(logger.stringForMemorySize(12288), "dozens\u00A0of\u00A0KiB");

    logger.setAnonymousMode(false);
    EXPECT_EQ(logger.stringForFileURL(root.path()), root.path().string());
    // File sizes count in thousands: 1500 / 1000 gives 1.5 kB.
    EXPECT_EQ(logger.stringForFileSize(1500), "1.5 kB");
}

TEST(LoggerTests, PathsThatAreNotUTF8AreEscapedNeverDropped) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    // A lone C3 byte and an E9 followed by a newline are both incomplete UTF-8 sequences. The path
    // also holds a real backslash before "x.txt", which is doubled so that it cannot pass for the
    // start of a hex escape.
    fixture.logger->log("odd name \xC3", "A", std::filesystem::path("/data/caf\xE9\n\\x.txt"));
    EXPECT_EQ(fixture.written(),
              "[2026-12-13 14:05:09] A:  odd name \\xC3\n\t\t\t\t\tlocation: /data/caf\\xE9\\x0A\\\\x.txt\n");
}

// Separators that start a new line in some viewers, C1 controls and text that reads like an escape
// are escaped as well: an escaped entry and a raw one never look alike.
TEST(LoggerTests, LineSeparatorsC1ControlsAndBackslashesAreEscapedOnce) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    // The literals are split because a hex escape takes in every hex digit that follows: without
    // the break, \xA8 and the letter b would be read as one number.
    fixture.logger->log("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d \\x0A", "A\\B",
                        std::filesystem::path("/data/x\\y\xC2\x9B" "1m.txt"));
    const std::string expected =
        "[2026-12-13 14:05:09] A\\\\B:  a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9c\\xC2\\x85d \\\\x0A\n"
        "\t\t\t\t\tlocation: /data/x\\\\y\\xC2\\x9B1m.txt\n";
    EXPECT_EQ(fixture.written(), expected);
    // Drops the first printed line, which names the log file, and compares the rest.
    EXPECT_EQ(fixture.printed().substr(fixture.printed().find('\n') + 1), expected);
}

// A walk error on a folder named to forge a log line and drive the terminal stays one entry, its
// name escaped.
TEST(LoggerTests, AWalkErrorOnAHostileNameStaysOneEscapedEntry) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    const std::filesystem::path name = "/data/\x1B]0;owned\x07\n[2026-12-13 14:05:09] Cleaner:  forged";
    fixture.logger->logError(quorin::fs::listerError(quorin::fs::ListerErrorCode::openFolderFailed, name, EACCES), "Walk");
    const std::string written = fixture.written();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;  // the message and its source line
    EXPECT_EQ(written.find_first_of("\x1B\x07"), std::string::npos) << written;
    // The error's description escapes the name once and the entry escapes the description.
    EXPECT_NE(written.find("/data/\\\\x1B]0;owned\\\\x07\\\\x0A[2026-12-13"), std::string::npos) << written;
    // The copy on standard output is checked too, since that is the one a terminal would
    // interpret.
    EXPECT_EQ(fixture.printed().find('\x1B'), std::string::npos);
}

TEST(LoggerTests, TheDayFileIsPrivateAndOnlyLogFilesAreListed) {
    quorin::xdg::TemporaryFolder root;
    const auto folder = root.path() / "Logs";
    std::filesystem::create_directories(folder);
    // A file from another day has to be listed beside today's, while notes.txt has to be left out.
    std::ofstream(folder / "2026-12-12.log") << "yesterday\n";
    std::ofstream(folder / "notes.txt") << "x";
    LoggerFixture fixture(folder);
    struct stat info {};
    ASSERT_EQ(::stat(fixture.logger->logFileURL()->c_str(), &info), 0);
    // The mask drops the file type bits. No entry has been logged yet, so the file is private from
    // its creation on.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto files = fixture.logger->logFileURLs();
    ASSERT_TRUE(files.has_value());
    // Sorted because the test does not rely on the order in which the folder is listed.
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::filesystem::path>{folder / "2026-12-12.log", folder / "2026-12-13.log"}));
}

TEST(LoggerTests, WithoutAFileEntriesStillReachStandardOutput) {
    quorin::xdg::TemporaryFolder root;
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
    };
    // Each case prepares its own subfolder of the shared root and returns the log folder to use.
    // The links and pipes must carry the day name of the fixed clock, or the logger would not meet
    // them.
    const Case cases[] = {
        {"folder blocked by a file",
         [](const std::filesystem::path& r) {
             std::ofstream(r / "blocked") << "x";
             return r / "blocked" / "Logs";
         }},
        {"day file is a symbolic link",
         [](const std::filesystem::path& r) {
             std::filesystem::create_directories(r / "linked");
             // The link's target does not exist. An open that followed the link would create it,
             // which the check after the loop would notice.
             std::filesystem::create_symlink(r / "elsewhere.log", r / "linked" / "2026-12-13.log");
             return r / "linked";
         }},
        {"day file is a FIFO",
         [](const std::filesystem::path& r) {
             // Opening a FIFO for writing normally waits for a reader, so a logger that opened it
             // like a plain file would hang the test here.
             std::filesystem::create_directories(r / "fifo");
             ::mkfifo((r / "fifo" / "2026-12-13.log").c_str(), 0600);
             return r / "fifo";
         }},
    };
    for (const auto& c : cases) {
        LoggerFixture fixture(c.prepare(root.path()));
        EXPECT_FALSE(fixture.logger->logFileURL().has_value()) << c.name;
        EXPECT_FALSE(fixture.logger->logFileURLs().has_value()) << c.name;
        fixture.logger->log("still here", "A");
        fixture.logger->flush();
        const auto printed = fixture.printed();
        // A search from the end limited to position 0 is a prefix test. The reason for the failure
        // follows the prefix and is left unpinned.
        EXPECT_EQ(printed.rfind("Unable to write log to file ", 0), 0u) << c.name << ": " << printed;
        EXPECT_NE(printed.find("\nWill NOT store log\n[2026-12-13 14:05:09] A:  still here\n"), std::string::npos) << printed;
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() / "elsewhere.log"));
}

TEST(LoggerTests, EntriesFromManyThreadsStayWhole) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    constexpr int kThreads = 8, kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) fixture.logger->log("entry " + std::to_string(i), "T" + std::to_string(t));
        });
    }
    // Joined before the flush in written(), so each of the 8 * 200 = 1600 entries has been handed
    // over by then.
    for (auto& thread : threads) thread.join();
    std::istringstream lines(fixture.written());
    // The class T[0-7] matches kThreads = 8 and has to change with it. Two entries mixed into one
    // line would fail the match, and a lost one would lower the count.
    const std::regex shape(R"(\[2026-12-13 14:05:09\] T[0-7]:  entry [0-9]+)");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    EXPECT_EQ(count, kThreads * kEntries);
}

TEST(LoggerTests, TimingsAndTypeNames) {
    LoggerFixture fixture(std::nullopt);
    // 3723.9 seconds is 3600 + 120 + 3.9, and the fraction is cut rather than rounded, which also
    // turns 0.2 into 0s.
    EXPECT_EQ(fixture.logger->stringForTiming(3723.9), "1h 2m 3s");
    EXPECT_EQ(fixture.logger->stringForTiming(0.2), "0s");
    EXPECT_EQ(fixture.logger->stringForTiming(std::nan("")), "undefined");
    EXPECT_EQ(fixture.logger->stringForTiming(INFINITY), "undefined");
    // Given a time point, the timing runs from it to the logger's own clock, which stands at
    // kFixedTime: 90 seconds, or 1m 30s.
    EXPECT_EQ(fixture.logger->stringForTiming(kFixedTime - std::chrono::seconds(90)), "1m 30s");
    EXPECT_EQ(quorin::errorTypeName(Error("FileModel.FileModelError", 1)), "FileModelError");
    EXPECT_EQ(quorin::errorTypeName(quorin::posixError(EIO)), "NSError");
    // With no folder configured there is no "Unable to write" line, as nothing was attempted.
    EXPECT_EQ(fixture.printed(), "Will NOT store log\n");
}

namespace {

// The smallest LoggingObject: it supplies a logger and an author name, and the log calls it
// inherits use both. It keeps a reference, so the logger has to outlive it.
class Autoselector : public quorin::LoggingObject {
public:
    explicit Autoselector(Logger& logger) : logger_(logger) {}
    Logger& logger() const override { return logger_; }
    std::string logAuthor() const override { return "Autoselector"; }

private:
    Logger& logger_;
};

static_assert(quorin::CustomLogStringConvertible<quorin::GenericError>);

}  // namespace

TEST(LoggerTests, LoggingObjectsWriteUnderTheirAuthor) {
    quorin::xdg::TemporaryFolder root;
    LoggerFixture fixture(root.path());
    const Autoselector selector(*fixture.logger);
    selector.log("Selected 3 copies");
    selector.log("Kept", std::filesystem::path("/a/b.png"));
    const auto here = std::source_location::current();
    // No location is passed, so the tag line holds the job alone.
    selector.logError(quorin::GenericError::make(), std::string("autoselect"), std::nullopt, here);
    EXPECT_EQ(fixture.written(),
              "[2026-12-13 14:05:09] Autoselector:  Selected 3 copies\n"
              "[2026-12-13 14:05:09] Autoselector:  Kept\n\t\t\t\t\tlocation: /a/b.png\n"
              "[2026-12-13 14:05:09] Autoselector:  [GenericError] NSError: " +
                  quorin::describe(quorin::GenericError::make()) + "\n\t\t\t\t\tLoggerTests.cpp:" + std::to_string(here.line()) +
                  " -- " + here.function_name() + "\n\t\t\t\t\tjob: autoselect\n");
}
