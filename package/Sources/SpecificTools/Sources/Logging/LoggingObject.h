#pragma once
// What a type adopts to log under its own author name (as a rule its type name, e.g.
// "ScanningTask"), through the shared logger unless it names another.

#include <concepts>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "SpecificTools/Sources/Logging/Logger.h"

namespace quorin {

// A value with its own text for the log (usually an error).
template <typename T>
concept CustomLogStringConvertible = requires(const T& value) {
    { value.logDescription() } -> std::convertible_to<std::string>;
};

class LoggingObject {
public:
    virtual ~LoggingObject() = default;

    virtual Logger& logger() const { return Logger::instance(); }
    virtual std::string logAuthor() const = 0;

    void log(std::string_view message, const std::vector<LoggingContextTag>& tags = {}) const {
        logger().log(message, logAuthor(), tags);
    }
    void log(std::string_view message, const std::optional<std::filesystem::path>& location) const {
        logger().log(message, logAuthor(), location);
    }
    void logError(const Error& error, const std::vector<LoggingContextTag>& tags = {},
                  std::source_location where = std::source_location::current()) const {
        logger().logError(error, logAuthor(), tags, where);
    }
    void logError(const Error& error, const std::optional<std::string>& jobDescription,
                  const std::optional<std::filesystem::path>& location,
                  std::source_location where = std::source_location::current()) const {
        logger().logError(error, logAuthor(), jobDescription, location, where);
    }
};

}  // namespace quorin
