#pragma once
// Text that carries names into logs and error descriptions. A name read from disk may hold any
// byte: escape sequences that drive a terminal, line feeds that forge a log line, bytes that are
// not UTF-8. Escaped, it stays one line of valid UTF-8 that reads back unambiguously.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

// Text for one line: bytes that are not part of valid UTF-8, and control characters (a line feed in
// a file name put into a message), become "\xNN"; everything else is kept.
std::string escapeLineText(std::string_view text);

// A path for a log or an error text: invalid UTF-8 bytes and control characters become "\xNN", a
// backslash "\\".
std::string escapePath(const std::filesystem::path& path);

}  // namespace quorin
