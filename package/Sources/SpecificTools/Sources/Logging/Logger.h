#pragma once
// The one log writer of the application. Every entry is composed on the caller's thread, echoed to
// standard output there, and appended to the day's log file by the serial queue "Logging Queue":
// one write(2) per entry on a descriptor opened O_APPEND, so entries of several processes never
// interleave inside a line, and the caller never waits for the disk.
//
// An entry:   "[yyyy-MM-dd HH:mm:ss] author:  message\n"
// with tags:  "[…] author:  message\n\t\t\t\t\ttag, tag\n"
// An error entry's message is "[Type] NSError: <description>", followed by the continuation line
// "\t\t\t\t\t<file>:<line> -- <function>". There are no severity levels. A message, author or tag
// is one line, escaped once by escapeLineText (platform/error/EscapedText.h): controls, line
// separators and bytes that are not UTF-8 become "\xNN" and a backslash "\\", so no text put into a
// message can start a line that reads as another entry, nor pass for an escape. Paths go into tags
// and messages as their bytes (stringForFileURL) and are escaped with the rest. Failures of the
// logger are printed to standard output and never reach callers.
//
// The file: "<state home>/<base identifier>/Logs/<yyyy-MM-dd>.log", created 0600 (folder 0700),
// opened O_WRONLY|O_CREAT|O_APPEND|O_CLOEXEC|O_NOFOLLOW; named after the day the logger started.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "SpecificTools/Sources/Logging/ErrorLogging.h"
#include "SpecificTools/Sources/Logging/LoggingContextTag.h"
#include "Tools/Sources/ByteCountStyle.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/error/Error.h"

namespace quorin {

class Logger {
public:
    struct Options {
        // Where the day files go; none logs to standard output only.
        std::optional<std::filesystem::path> folder;
        std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
        // Receives each entry (and the logger's own messages) on the caller's thread.
        std::function<void(std::string_view)> standardOutput;
    };

    // The shared logger, started on first use: its folder is below the state home of the
    // Directories provider, named after Globals::baseIdentifier(), so set those first.
    static Logger& instance();
    static std::filesystem::path defaultFolder();

    explicit Logger(Options options);
    // Writes what is queued, then closes the file.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool isAnonymousMode() const { return anonymous_.load(); }
    void setAnonymousMode(bool anonymous) { anonymous_.store(anonymous); }

    std::vector<std::shared_ptr<ErrorLogging>> additionalErrorLoggers() const;
    void setAdditionalErrorLoggers(std::vector<std::shared_ptr<ErrorLogging>> loggers);

    std::optional<std::filesystem::path> logFileURL() const { return filePath_; }
    // Every ".log" file of the log folder, in listing order; none without a file or a listing.
    std::optional<std::vector<std::filesystem::path>> logFileURLs() const;

    void log(std::string_view message, std::optional<std::string_view> author, const std::vector<LoggingContextTag>& tags = {});
    void log(std::string_view message, std::optional<std::string_view> author, const std::optional<std::filesystem::path>& location);

    void logError(const Error& error, std::optional<std::string_view> author, const std::vector<LoggingContextTag>& tags = {},
                  std::source_location where = std::source_location::current());
    // Tags: the job first, then the location, each when given.
    void logError(const Error& error, std::optional<std::string_view> author, const std::optional<std::string>& jobDescription,
                  const std::optional<std::filesystem::path>& location, std::source_location where = std::source_location::current());

    std::string stringForFileSize(std::int64_t bytes) const { return stringForByteCount(bytes, ByteCountStyle::file); }
    std::string stringForMemorySize(std::int64_t bytes) const { return stringForByteCount(bytes, ByteCountStyle::memory); }
    // Anonymous mode: the fuzzy text ("dozens of MB"); otherwise the exact size ("12.3 MB").
    std::string stringForByteCount(std::int64_t bytes, ByteCountStyle style) const;

    std::string stringForTiming(double seconds) const;
    std::string stringForTiming(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end) const;
    std::string stringForTiming(std::chrono::system_clock::time_point from) const;

    // The path as the log puts it into a message (see LoggingContextTag.h): not escaped yet.
    std::optional<std::string> stringForFileURL(const std::filesystem::path& path) const;
    std::optional<std::string> stringForFileURL(const FileUrl& url) const;

    // Waits until every entry handed over so far is in the file (tests and shutdown).
    void flush();

    // The entry text without the file: exposed for the format's tests. `source` (an error's place
    // in the code) is a continuation line before the tags.
    std::string composeEntry(std::string_view message, std::optional<std::string_view> author,
                             const std::vector<LoggingContextTag>& tags, std::optional<std::string_view> source = std::nullopt) const;

private:
    // Echoes the composed entry and hands it to the file.
    void publish(std::string entry);
    void open(const std::filesystem::path& folder);
    void print(std::string_view text) const;
    void write(std::string entry);

    Options options_;
    std::atomic<bool> anonymous_{false};
    mutable std::mutex errorLoggersLock_;
    std::vector<std::shared_ptr<ErrorLogging>> errorLoggers_;
    std::shared_ptr<dispatch::SerialQueue> queue_;
    int fd_ = -1;  // written only by the constructor and destructor; used on queue_
    std::optional<std::filesystem::path> filePath_;
};

// The text under which an error is written: "NSError: " and its description.
std::string logDescription(const Error& error);

// The unqualified type name of an error: the last part of its "Module.Type" domain, else "NSError".
std::string errorTypeName(const Error& error);

}  // namespace quorin
