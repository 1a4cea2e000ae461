#include <gtest/gtest.h>

#include <string_view>

#include "platform/error/UTF8.h"

namespace quorin::utf8 {
namespace {

TEST(UTF8Tests, TellsWellFormedTextFromBytesThatMustBeEscaped) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        bool valid;
        std::size_t firstLength;
    } cases[] = {
        {"plain"sv, true, 1},
        {"\xC3\xA9t\xC3\xA9"sv, true, 2},          // "été"
        {"\xE2\x82\xAC"sv, true, 3},               // the euro sign
        {"\xF0\x9F\x98\x80"sv, true, 4},           // an emoji
        {"\xE9"sv, false, 0},                      // Latin-1 "é", as an old file system names it
        {"\xC0\xAF"sv, false, 0},                  // an overlong "/"
        {"\xED\xA0\x80"sv, false, 0},              // a surrogate
        {"\xE2\x82"sv, false, 0},                  // cut short
        {"\xF4\x90\x80\x80"sv, false, 0},          // above U+10FFFF
        {"\x80"sv, false, 0},                      // a stray continuation byte
        {"a\0b"sv, true, 1},                       // NUL is a character; escaping is the caller's call
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValid(c.text), c.valid) << testing::PrintToString(c.text);
        EXPECT_EQ(sequenceLength(c.text, 0), c.firstLength) << testing::PrintToString(c.text);
    }
    EXPECT_FALSE(isValid("ok \xFF"sv));
}

}  // namespace
}  // namespace quorin::utf8
