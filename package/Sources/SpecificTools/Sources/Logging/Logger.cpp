/*
 * Composes log entries, echoes them and appends them to a file in the background. The log and
 * logError overloads end in composeEntry and publish, which prints on the calling thread and then
 * queues the write; logError afterwards passes the error to the additional loggers. The descriptor
 * is set while the constructor runs, before an entry can be queued, so the queue reads it without
 * a lock. If the file cannot be opened, the logger goes on with the echo alone. The anonymous flag
 * is atomic and the list of error loggers has its own mutex.
 */
#include "SpecificTools/Sources/Logging/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QLocale>

#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/Logging/LogText.h"
#include "Tools/Sources/FuzzyByteCountFormatter.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/xdg/Directories.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

constexpr const char* kContinuation = "\n\t\t\t\t\t";

}  // namespace

std::string logDescription(const Error& error) {
    return "NSError: " + describe(error);
}

// "Tools.FileError" gives "FileError"; a domain without a dot, or one ending in a dot, gives
// "NSError".
std::string errorTypeName(const Error& error) {
    const auto& domain = error.domain();
    const auto dot = domain.rfind('.');
    if (dot == std::string::npos || dot + 1 == domain.size()) {
        return "NSError";
    }
    return domain.substr(dot + 1);
}

std::filesystem::path Logger::defaultFolder() {
    return xdg::Directories::current()->stateHome() / Globals::baseIdentifier() / "Logs";
}

Logger& Logger::instance() {
    static Logger shared(Options{defaultFolder()});
    return shared;
}

Logger::Logger(Options options)
    : options_(std::move(options)),
      queue_(dispatch::SerialQueue::create("Logging Queue", dispatch::QoS::background)) {
    if (options_.folder) {
        open(*options_.folder);
    } else {
        print("Will NOT store log\n");
    }
}

Logger::~Logger() {
    // Must come before the close: queued blocks hold this object and use fd_, and would otherwise
    // write to a closed or reused descriptor.
    flush();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Logger::open(const std::filesystem::path& folder) {
    const auto path = folder / (logtext::dayStamp(options_.now()) + ".log");
    auto failed = [&](const Error& error) {
        print("Unable to write log to file " + escapePath(path) + " with error " + describe(error) + "\n");
        print("Will NOT store log\n");
    };
    // Each early return leaves fd_ at -1 and filePath_ empty, which is how write() and
    // logFileURLs() know that there is no file.
    if (auto created = xdg::createPrivateDirectories(folder); !created) {
        failed(created.error());
        return;
    }
    // O_NONBLOCK so a FIFO planted at the path cannot stall the start; cleared once it is known to
    // be a regular file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        failed(posixError(errno, "open"));
        return;
    }
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the answer is about the very file that
    // will be written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // When fstat succeeds errno says nothing, so a fixed code is reported.
        failed(posixError(EINVAL, "not a regular file"));
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    filePath_ = path;
    print("Will store log at " + escapePath(path) + "\n");
}

// Also reached from the logging queue when a write fails, so standardOutput must cope with calls
// from more than one thread.
void Logger::print(std::string_view text) const {
    if (options_.standardOutput) {
        options_.standardOutput(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

// Returns a copy so that logError can call the loggers without holding the lock; the shared
// pointers keep them alive even if the list is replaced meanwhile.
std::vector<std::shared_ptr<ErrorLogging>> Logger::additionalErrorLoggers() const {
    std::lock_guard guard(errorLoggersLock_);
    return errorLoggers_;
}

void Logger::setAdditionalErrorLoggers(std::vector<std::shared_ptr<ErrorLogging>> loggers) {
    std::lock_guard guard(errorLoggersLock_);
    errorLoggers_ = std::move(loggers);
}

std::optional<std::vector<std::filesystem::path>> Logger::logFileURLs() const {
    if (!filePath_) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::directory_iterator it(filePath_->parent_path(), error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : it) {
        if (entry.path().extension() == ".log") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Each part is escaped on its own and the separators are added raw, so the line breaks and tabs in
// an entry come from this method and not from its arguments.
std::string Logger::composeEntry(std::string_view message, std::optional<std::string_view> author,
                                 const std::vector<LoggingContextTag>& tags, std::optional<std::string_view> source) const {
    std::string entry = "[" + logtext::timestamp(options_.now()) + "] ";
    entry += escapeLineText(author.value_or(""));
    entry += ":  ";
    entry += escapeLineText(message);
    if (source) {
        entry += kContinuation;
        entry += escapeLineText(*source);
    }
    // Read once, so that all tags of an entry follow the same mode even if it is switched
    // meanwhile.
    const bool anonymous = isAnonymousMode();
    bool first = true;
    for (const auto& tag : tags) {
        auto text = tag.text(anonymous);
        // A dropped tag must not clear `first`: with a dropped location followed by the job
        // "scan", the line still starts with kContinuation and not with ", ".
        if (!text) continue;
        entry += first ? kContinuation : ", ";
        entry += escapeLineText(*text);
        first = false;
    }
    entry += '\n';
    return entry;
}

void Logger::log(std::string_view message, std::optional<std::string_view> author, const std::vector<LoggingContextTag>& tags) {
    publish(composeEntry(message, author, tags));
}

void Logger::publish(std::string entry) {
    // Print before the move; write() takes the text over.
    print(entry);
    write(std::move(entry));
}

void Logger::log(std::string_view message, std::optional<std::string_view> author,
                 const std::optional<std::filesystem::path>& location) {
    std::vector<LoggingContextTag> tags;
    if (location) tags.push_back(LoggingContextTag::location(*location));
    log(message, author, tags);
}

void Logger::logError(const Error& error, std::optional<std::string_view> author, const std::vector<LoggingContextTag>& tags,
                      std::source_location where) {
    const std::string message = "[" + errorTypeName(error) + "] " + logDescription(error);
    const std::string source = std::filesystem::path(where.file_name()).filename().string() + ":" +
                               std::to_string(where.line()) + " -- " + where.function_name();
    publish(composeEntry(message, author, tags, source));
    // Runs on the caller's thread once the entry is queued, which may be before it is in the file.
    for (const auto& logger : additionalErrorLoggers()) {
        logger->logError(error);
    }
}

void Logger::logError(const Error& error, std::optional<std::string_view> author, const std::optional<std::string>& jobDescription,
                      const std::optional<std::filesystem::path>& location, std::source_location where) {
    std::vector<LoggingContextTag> tags;
    if (jobDescription) tags.push_back(LoggingContextTag::jobDescription(*jobDescription));
    if (location) tags.push_back(LoggingContextTag::location(*location));
    logError(error, author, tags, where);
}

void Logger::write(std::string entry) {
    if (fd_ < 0) {
        return;
    }
    // The block owns the entry, but holds the logger by plain pointer; the flush in the destructor
    // keeps that pointer valid.
    queue_->async([this, entry = std::move(entry)] {
        // One write(2) per entry keeps the line whole in an O_APPEND file shared with other
        // processes; a short write (disk full) gets the rest written rather than lost.
        std::string_view rest = entry;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd_, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            // Zero counts as a failure, reported as EIO because errno is not set then; retrying it
            // could loop for ever, since `rest` would not shrink.
            if (written <= 0) {
                print(std::string("Did fail to write log to file with error ") + std::strerror(written < 0 ? errno : EIO) + "\n");
                return;
            }
            // If 60 of 100 bytes were written, the next round appends the other 40; another
            // process may get its own entry in between.
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    });
}

// The queue is serial, so the empty block runs after all blocks queued before it.
void Logger::flush() {
    (void)queue_->sync([] {});
}

std::string Logger::stringForByteCount(std::int64_t bytes, ByteCountStyle style) const {
    if (isAnonymousMode()) {
        return FuzzyByteCountFormatter::stringFromByteCount(bytes, style);
    }
    // The C locale keeps the decimal point whatever the user's language. With one decimal, 1536
    // bytes read "1.5 KiB" in the binary format, and 12300000 bytes "12.3 MB" in the SI format.
    const auto format = isBinary(style) ? QLocale::DataSizeIecFormat : QLocale::DataSizeSIFormat;
    return QLocale::c().formattedDataSize(bytes, 1, format).toStdString();
}

std::string Logger::stringForTiming(double seconds) const {
    return logtext::duration(seconds);
}

// An end before the start gives a negative text such as "-5s".
std::string Logger::stringForTiming(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end) const {
    return stringForTiming(std::chrono::duration<double>(end - start).count());
}

std::string Logger::stringForTiming(std::chrono::system_clock::time_point from) const {
    return stringForTiming(from, options_.now());
}

std::optional<std::string> Logger::stringForFileURL(const std::filesystem::path& path) const {
    return logTextForPath(path, isAnonymousMode());
}

// Passes the URL's folder mark on, so a folder that is not on disk still reads "directory" in
// anonymous mode.
std::optional<std::string> Logger::stringForFileURL(const FileUrl& url) const {
    return logTextForPath(url.path(), isAnonymousMode(), url.hasDirectoryPath());
}

}  // namespace quorin
