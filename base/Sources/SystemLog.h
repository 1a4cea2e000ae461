#pragma once
// The base library's own log: the platform's plain system log (standard error, which the session's
// journal collects). The base library never uses the application's logger.

namespace quorin {

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorin
