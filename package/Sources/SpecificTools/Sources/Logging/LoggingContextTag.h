#pragma once
// Context added to a log entry: where (a file or folder), the type an error had before it was
// wrapped, an underlying error, or the job being done. Written on one continuation line.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/Sources/FileUrl.h"
#include "platform/error/Error.h"

namespace quorin {

class LoggingContextTag {
public:
    static LoggingContextTag location(std::filesystem::path path) { return LoggingContextTag(Location{std::move(path), false}); }
    // A location whose folder mark says it is a folder even when nothing is on disk to ask.
    static LoggingContextTag location(const FileUrl& url) { return LoggingContextTag(Location{url.path(), url.hasDirectoryPath()}); }
    // The unqualified name of the original type, e.g. "FileServicesError".
    static LoggingContextTag originalErrorType(std::string typeName) { return LoggingContextTag(OriginalType{std::move(typeName)}); }
    static LoggingContextTag underlyingError(Error error) { return LoggingContextTag(Underlying{std::move(error)}); }
    static LoggingContextTag jobDescription(std::string job) { return LoggingContextTag(Job{std::move(job)}); }

    // The tag's text, or none when anonymous mode drops it (a file without an extension).
    std::optional<std::string> text(bool anonymous) const;

private:
    struct Location {
        std::filesystem::path path;
        bool markedFolder;
    };
    struct OriginalType {
        std::string name;
    };
    struct Underlying {
        Error error;
    };
    struct Job {
        std::string description;
    };
    using Payload = std::variant<Location, OriginalType, Underlying, Job>;

    explicit LoggingContextTag(Payload payload) : payload_(std::move(payload)) {}
    Payload payload_;
};

// A path as the log puts it into an entry: its bytes, or in anonymous mode "directory" / "[*.ext]" /
// none. Not escaped: the entry escapes the whole text once (Logger.h).
std::optional<std::string> logTextForPath(const std::filesystem::path& path, bool anonymous, bool markedFolder = false);

}  // namespace quorin
