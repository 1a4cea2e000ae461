#pragma once
// Text helpers of the log: every entry is valid UTF-8, and a path is written so that any name,
// including one that is not UTF-8 or holds control characters, can be read back unambiguously.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::logtext {

// Text for one line of the log: bytes that are not part of valid UTF-8, and control characters
// (a line feed in a file name put into a message), become "\xNN"; everything else is kept.
std::string escapeLineText(std::string_view text);

// A path for the log: invalid UTF-8 bytes and control characters become "\xNN", a backslash "\\".
std::string escapePath(const std::filesystem::path& path);

// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd" in the process's local time zone.
std::string timestamp(std::chrono::system_clock::time_point time);
std::string dayStamp(std::chrono::system_clock::time_point time);

// A path as anonymous mode writes it: "directory" for a folder (a trailing slash, or a folder on
// disk), "[*.ext]" for a file with an extension, none for a file without one.
std::optional<std::string> anonymousPath(const std::filesystem::path& path);

// A duration in abbreviated units ("1d 2h 3m 4s", "0s"); "undefined" when it is not finite.
std::string duration(double seconds);

}  // namespace quorin::logtext
