#pragma once
// The base library's own log: the platform's plain system log (standard error, which the session's
// journal collects). The base library never uses the application's logger.
//
// Each call writes one line: the formatted text escaped whole (platform/error/EscapedText.h), so a
// file name or other outside text among the arguments can neither start a line nor drive a
// terminal.

namespace quorin {

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorin
