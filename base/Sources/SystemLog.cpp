#include "base/Sources/SystemLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

std::string formatted(const char* format, std::va_list arguments) {
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return format;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

void systemLog(const char* format, ...) {
    static std::mutex lineMutex;  // keeps lines of different threads whole
    std::va_list arguments;
    va_start(arguments, format);
    // The arguments carry file names and texts from outside: the line is escaped whole.
    const std::string line = escapeLineText(formatted(format, arguments)) + '\n';
    va_end(arguments);
    std::lock_guard lock(lineMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quorin
