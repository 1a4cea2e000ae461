#pragma once
// Stops for impossible states. Both never return; they name the caller's file and line.

#include <source_location>

namespace quorin {

// A branch that cannot be taken: "Fatal error: Unreachable Condition".
[[noreturn]] void assertUnreachable(std::source_location where = std::source_location::current());
// A member every subclass overrides: "Fatal error: Abstract Method Call".
[[noreturn]] void assertAbstract(std::source_location where = std::source_location::current());

}  // namespace quorin
