#pragma once
// The Exec key of a desktop entry, written and read after the Desktop Entry rules: an argument with
// any reserved character is double-quoted, with `"`, `` ` ``, `$` and `\` escaped by a backslash
// inside the quotes and `%` written as "%%"; the whole value then takes the string escapes of the
// file format (a backslash doubled, a line break as "\n"). The command is never run through a shell,
// so nothing in a path can become a second command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

// A string value of a desktop entry with its escapes (a backslash doubled, a line break as "\n").
std::string desktopEntryStringValue(const std::string& text);

// The Exec value (as it stands in the file after "Exec=") that runs `arguments` as given.
std::string desktopEntryExecValue(const std::vector<std::string>& arguments);

// The arguments an Exec value runs; none when the value is malformed (an unclosed quote, a
// dangling escape). Field codes other than "%%" are kept as written.
std::optional<std::vector<std::string>> desktopEntryExecArguments(std::string_view value);

}  // namespace quorin
