/*
 * Writes each log line to the installed sink or, with none, to standard error.
 */
#include "base/Sources/TZSystemLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace quorin {

namespace {
std::mutex gSinkMutex;
TZSystemLogSink gSink;
}  // namespace

TZSystemLogSink TZSetSystemLogSink(TZSystemLogSink sink) {
    std::lock_guard lock(gSinkMutex);
    return std::exchange(gSink, std::move(sink));
}

void TZSystemLog(const std::string& line) {
    TZSystemLogSink sink;
    {
        // Copying the sink lets it run unlocked, so it may itself log or install another sink
        // without deadlock.
        std::lock_guard lock(gSinkMutex);
        sink = gSink;
    }
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace quorin
