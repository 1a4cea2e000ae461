/*
 * Ends the process for states that must not occur: both public entries hand a fixed message and
 * their caller's location to one helper, which prints to stderr and aborts.
 */
#include "Tools/Sources/ToolsAssertions.h"

#include <cstdio>
#include <cstdlib>

namespace quorin {

namespace {

[[noreturn]] void stop(const char* message, const std::source_location& where) {
    // stderr is written before the abort, since abort runs no exit handlers or destructors that
    // could report later.
    std::fprintf(stderr, "Fatal error: %s: file %s, line %u\n", message, where.file_name(),
                 static_cast<unsigned>(where.line()));
    std::abort();
}

}  // namespace

void assertUnreachable(std::source_location where) {
    stop("Unreachable Condition", where);
}

void assertAbstract(std::source_location where) {
    stop("Abstract Method Call", where);
}

}  // namespace quorin
