/*
 * Exercises Result and Error together: parsePositive supplies successes and failures, which the
 * tests read directly, pass through map and andThen, or misuse on purpose. The last test covers
 * the underlying error and the user info.
 */
#include "platform/error/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using quorin::Error;
using quorin::Result;

namespace {

Result<int> parsePositive(int v) {
    if (v <= 0) return Error("Test.Parse", 1, "not positive");
    return v;
}

}  // namespace

TEST(ResultTests, ValueAndErrorAreKeptApart) {
    auto good = parsePositive(3);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 3);

    auto bad = parsePositive(-1);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().domain(), "Test.Parse");
    EXPECT_EQ(bad.error().code(), 1);
    EXPECT_EQ(bad.error().description(), "not positive");
    // The fallback is returned because the parse failed; no abort, as valueOr does not go through
    // value().
    EXPECT_EQ(bad.valueOr(7), 7);
}

TEST(ResultTests, MapAndAndThenPassErrorsThrough) {
    auto doubled = parsePositive(4).map([](int v) { return v * 2; });
    ASSERT_TRUE(doubled.ok());
    EXPECT_EQ(*doubled, 8);

    // The first parse already fails, so its error is handed on and the lambda is not called.
    auto chained = parsePositive(-2).andThen([](int v) { return parsePositive(v - 10); });
    ASSERT_FALSE(chained.ok());
    EXPECT_TRUE(chained.error().is("Test.Parse", 1));
}

TEST(ResultTests, VoidResult) {
    Result<void> fine;
    EXPECT_TRUE(fine.ok());
    Result<void> failed = Error("Test.Void", 2);
    ASSERT_FALSE(failed.ok());
    // No description was given, so the text is built from domain and code.
    EXPECT_EQ(failed.error().description(), "Test.Void error 2");
}

TEST(ResultTests, MisuseAborts) {
    auto bad = parsePositive(0);
    // EXPECT_DEATH runs the statement in a child process and matches stderr against a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH((void)bad.value(), "value\\(\\) of a failed Result");
}

TEST(ErrorTests, UnderlyingAndInfo) {
    Error outer("Outer.Type", 5, "outer");
    outer.setInfo(Error::kFilePathKey, std::filesystem::path("/tmp/\xff\xfe"));
    outer.setUnderlying(quorin::posixError(ENOENT, "open"));
    ASSERT_NE(outer.underlying(), nullptr);
    EXPECT_EQ(outer.underlying()->code(), ENOENT);
    // The path is stored as a path, and infoString returns its bytes unchanged although they are
    // not UTF-8.
    EXPECT_EQ(outer.infoString(Error::kFilePathKey), std::string("/tmp/\xff\xfe"));
    EXPECT_NE(quorin::describe(outer).find("underlying: NSPOSIXErrorDomain"), std::string::npos);
}
