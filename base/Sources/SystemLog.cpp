#include "base/Sources/SystemLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quorin {

void systemLog(const char* format, ...) {
    static std::mutex lineMutex;  // keeps lines of different threads whole
    std::va_list arguments;
    va_start(arguments, format);
    std::lock_guard lock(lineMutex);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

}  // namespace quorin
