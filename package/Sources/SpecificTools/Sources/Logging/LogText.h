#pragma once
// Text helpers of the log: time stamps, durations and anonymous paths. The texts are not escaped:
// the entry they go into is (platform/error/EscapedText.h, shared with error descriptions).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::logtext {

// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd" in the process's local time zone.
std::string timestamp(std::chrono::system_clock::time_point time);
std::string dayStamp(std::chrono::system_clock::time_point time);

// A path as anonymous mode writes it: "directory" for a folder (a trailing slash, or a folder on
// disk), "[*.ext]" for a file with an extension, none for a file without one.
std::optional<std::string> anonymousPath(const std::filesystem::path& path);

// A duration in abbreviated units ("1d 2h 3m 4s", "0s"); "undefined" when it is not finite.
std::string duration(double seconds);

}  // namespace quorin::logtext
