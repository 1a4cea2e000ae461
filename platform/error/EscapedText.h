#pragma once
// Text that carries names into logs and error descriptions. A name read from disk, a key of a file
// the user edits, a line a peer sent may hold any byte: escape sequences that drive a terminal, line
// feeds and the Unicode line and paragraph separators that forge a log line, bytes that are not
// UTF-8. Escaped, it stays one line of valid UTF-8 that reads back unambiguously: every escape is
// "\xNN" for one byte, a backslash of the text is "\\", and everything else stands for itself, so
// an escaped text never looks like a raw one that happens to hold a backslash.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

// The one escaping of outside text for a line of a log or an error description. Each byte of these
// becomes "\xNN": a byte that is not part of valid UTF-8, a C0 control or DEL, a C1 control
// (U+0080 to U+009F), U+2028 and U+2029. A backslash becomes "\\"; everything else is kept.
std::string escapeLineText(std::string_view text);

// escapeLineText of the path's bytes.
std::string escapePath(const std::filesystem::path& path);

}  // namespace quorin
