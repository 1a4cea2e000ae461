#pragma once
// A file name a hostile tree can hold (terminal escapes, a line feed, a byte that is no UTF-8) and
// the check that a text naming it escapes it: no control reaches the reader, no forged line starts,
// and the name is there in its escaped form.

#include <gtest/gtest.h>

#include <string>

namespace quorin::testing {

inline const std::string kHostileName = "\x1B[2J\nforged line\x07\xFF";
inline const std::string kHostileNameEscaped = "\\x1B[2J\\x0Aforged line\\x07\\xFF";

inline ::testing::AssertionResult escapesHostileName(const std::string& text) {
    if (text.find_first_of("\x1B\x07") != std::string::npos) return ::testing::AssertionFailure() << "a control is left: " << text;
    if (text.find("\nforged line") != std::string::npos) return ::testing::AssertionFailure() << "a forged line starts: " << text;
    if (text.find(kHostileNameEscaped) == std::string::npos) return ::testing::AssertionFailure() << "the escaped name is missing: " << text;
    return ::testing::AssertionSuccess();
}

}  // namespace quorin::testing
