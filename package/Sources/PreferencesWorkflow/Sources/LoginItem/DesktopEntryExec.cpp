/*
 * Converts between argument lists and the text after "Exec=". Writing works in two layers:
 * arguments are quoted and joined with spaces, then the joined command takes the string escapes of
 * the file. Reading undoes the layers in the opposite order, unescaping the value before splitting
 * it. A change to one direction has to be matched in the other, or a written entry no longer reads
 * back as the same arguments.
 */
#include "PreferencesWorkflow/Sources/LoginItem/DesktopEntryExec.h"

namespace quorin {

namespace {

constexpr std::string_view kReservedExecCharacters = " \t\n\"'\\><~|&;$*?#()`";

bool needsQuotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(kReservedExecCharacters) != std::string::npos;
}

// For example, /opt/a$b holds a reserved character and becomes "/opt/a\$b" with its quotes; the
// string escapes then double that backslash. A percent sign is doubled with or without quotes and
// does not itself call for them.
std::string quotedExecArgument(const std::string& argument) {
    std::string quoted;
    const bool quote = needsQuotes(argument);
    if (quote) quoted += '"';
    for (char c : argument) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (quote) quoted += '"';
    return quoted;
}

}  // namespace

std::string desktopEntryStringValue(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

namespace {

std::optional<std::string> unescapedStringValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the value is malformed.
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            default: return std::nullopt;
        }
    }
    return text;
}

}  // namespace

std::string desktopEntryExecValue(const std::vector<std::string>& arguments) {
    std::string command;
    for (const auto& argument : arguments) {
        // An empty first argument has already been written as two quotes, so an empty command
        // means that no argument came before.
        if (!command.empty()) command += ' ';
        command += quotedExecArgument(argument);
    }
    return desktopEntryStringValue(command);
}

std::optional<std::vector<std::string>> desktopEntryExecArguments(std::string_view value) {
    const auto command = unescapedStringValue(value);
    if (!command) return std::nullopt;
    std::vector<std::string> arguments;
    std::optional<std::string> current;
    bool quoted = false;
    for (std::size_t i = 0; i < command->size(); ++i) {
        const char c = (*command)[i];
        // Checked ahead of the quote state because "%%" stands for one percent sign both inside
        // and outside quotes.
        if (c == '%' && i + 1 < command->size() && (*command)[i + 1] == '%') {
            current = current.value_or("") + '%';
            ++i;
            continue;
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (++i == command->size()) return std::nullopt;
                *current += (*command)[i];
            } else {
                *current += c;
            }
            continue;
        }
        // Separators end an argument only when one has begun, so a run of spaces adds no empty
        // arguments.
        if (c == ' ' || c == '\t' || c == '\n') {
            if (current) arguments.push_back(std::move(*current));
            current.reset();
        } else if (c == '"') {
            quoted = true;
            // Starting the argument here makes "" count as an empty one, and text directly before
            // the quote is kept: a"b c" reads as the single argument ab c.
            current = current.value_or("");
        } else {
            current = current.value_or("") + c;
        }
    }
    if (quoted) return std::nullopt;
    if (current) arguments.push_back(std::move(*current));
    return arguments;
}

}  // namespace quorin
