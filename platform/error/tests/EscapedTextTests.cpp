/*
 * Checks the escaping in both directions: a table fixes the exact output, and unescaped, a small
 * decoder written independently of the code under test, must lead back to the input. Further tests
 * compare raw texts with their lookalikes and run a path through the same rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/error/EscapedText.h"
#include "platform/error/UTF8.h"

namespace quorin {
namespace {

using namespace std::string_view_literals;

// Reads an escaped line back to the bytes it stands for; none when it holds a lone backslash or an
// escape that is not "\\" or "\xNN".
std::optional<std::string> unescaped(std::string_view line) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            bytes += line[i];
            continue;
        }
        // substr may start right at the end of the line and then gives an empty view, so a
        // trailing backslash falls through to the refusal below.
        if (line.substr(i + 1, 1) == "\\") {
            bytes += '\\';
            ++i;
            continue;
        }
        // Both digits must exist: in "\x0A" i + 3 is 3 and the size 4, which passes, while "\x0"
        // has size 3 and is refused.
        if (line.substr(i + 1, 1) != "x" || i + 3 >= line.size()) return std::nullopt;
        bytes += static_cast<char>(std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16));
        // Skips the x and both digits; the loop's own ++i accounts for the backslash.
        i += 3;
    }
    return bytes;
}

TEST(EscapedTextTests, WhatCouldBreakOrForgeALineIsEscapedAndTheRestKept) {
    // The sv suffix keeps the length, so the NUL inside a text does not end it. Some literals are
    // split because a hex escape takes in every hex digit that follows: "\x85b" would be read as
    // one number.
    const struct {
        const char* name;
        std::string_view text;
        std::string_view escaped;
    } cases[] = {
        {"plain text", "Scan started"sv, "Scan started"sv},
        {"letters beyond ASCII", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"sv, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"sv},
        {"line feed and carriage return", "a\nb\rc"sv, "a\\x0Ab\\x0Dc"sv},
        {"tab, NUL and DEL", "a\tb\0c\x7F"sv, "a\\x09b\\x00c\\x7F"sv},
        {"a terminal's escape sequence", "\x1B]0;owned\x07"sv, "\\x1B]0;owned\\x07"sv},
        {"C1 controls: next line and the control sequence introducer", "a\xC2\x85" "b\xC2\x9B" "c"sv,
         "a\\xC2\\x85b\\xC2\\x9Bc"sv},
        {"the first and last C1 control", "\xC2\x80\xC2\x9F"sv, "\\xC2\\x80\\xC2\\x9F"sv},
        {"the character after the C1 controls is kept", "\xC2\xA0"sv, "\xC2\xA0"sv},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"sv, "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9c"sv},
        {"their neighbours are kept", "\xE2\x80\xA7\xE2\x80\xAA"sv, "\xE2\x80\xA7\xE2\x80\xAA"sv},
        {"bytes that are not UTF-8", "caf\xE9 \xC3"sv, "caf\\xE9 \\xC3"sv},
        {"a backslash", "C:\\dir"sv, "C:\\\\dir"sv},
        {"text that looks like an escape", "\\x0A"sv, "\\\\x0A"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string escaped = escapeLineText(c.text);
        EXPECT_EQ(escaped, c.escaped);
        // Holds even for input that is not UTF-8, since its bad bytes come out as plain ASCII
        // escapes.
        EXPECT_TRUE(utf8::isValid(escaped));
        EXPECT_EQ(unescaped(escaped), std::string(c.text)) << "reads back to the same bytes";
    }
}

TEST(EscapedTextTests, AnEscapedTextNeverReadsAsAnotherText) {
    // Pairs that one escaping without backslashes, C1 controls or separators would write alike.
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"a\nb"sv, "a\\x0Ab"sv},
        {"\xE9"sv, "\\xE9"sv},
        {"\xC2\x85"sv, "\\xC2\\x85"sv},
    };
    // For the first pair the line feed becomes \x0A with one backslash, while the lookalike's own
    // backslash is doubled, so the two results differ.
    for (const auto& [raw, lookalike] : pairs) {
        EXPECT_NE(escapeLineText(raw), escapeLineText(lookalike)) << testing::PrintToString(raw);
    }
}

TEST(EscapedTextTests, APathIsEscapedByTheSameRules) {
    // One name mixes the cases: a lone 0xE9, a line feed, a backslash and U+2028.
    const std::filesystem::path path("/data/caf\xE9\n\\x \xE2\x80\xA8.txt");
    EXPECT_EQ(escapePath(path), "/data/caf\\xE9\\x0A\\\\x \\xE2\\x80\\xA8.txt");
    EXPECT_EQ(escapePath(path), escapeLineText(path.native()));
}

}  // namespace
}  // namespace quorin
