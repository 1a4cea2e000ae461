/*
 * Captures what the logger writes to standard error and checks that each call gives one whole line
 * with outside bytes escaped.
 */
#include "base/Sources/SystemLog.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// What `write` puts on standard error.
std::string standardErrorOf(const std::function<void()>& write) {
    const int captured = ::memfd_create("stderr", MFD_CLOEXEC);
    EXPECT_GE(captured, 0);
    // Text already buffered has to reach the real standard error before the descriptor is swapped.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured, STDERR_FILENO);
    write();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    char buffer[4096];
    // The length read so far is also the file offset, so the position left by the writes does not
    // matter.
    for (ssize_t got; (got = ::pread(captured, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(captured);
    return text;
}

TEST(SystemLogTests, EachCallIsOneLineWithItsOutsideTextEscaped) {
    // A real backslash comes out doubled, so the literal \x0A at the end differs from an escaped
    // newline.
    const std::string hostile = "/data/\x1B]0;owned\x07\n[forged] line \xE9\xC2\x85\\x0A";
    const std::string written = standardErrorOf([&] {
        quorin::systemLog("Did fail to bookmark url %s with error %d", hostile.c_str(), 2);
        quorin::systemLog("plain");
    });
    EXPECT_EQ(written,
              "Did fail to bookmark url /data/\\x1B]0;owned\\x07\\x0A[forged] line \\xE9\\xC2\\x85\\\\x0A with error 2\n"
              "plain\n");
}

TEST(SystemLogTests, ALongLineIsWrittenWhole) {
    const std::string name(10000, 'n');
    EXPECT_EQ(standardErrorOf([&] { quorin::systemLog("%s.", name.c_str()); }), name + ".\n");
}

}  // namespace
