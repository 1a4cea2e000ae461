/*
 * Answers access to undefined keys with a log line and a harmless result: none for a read, success
 * for a write. Both go through log, which picks the replaceable sink or syslog.
 */
#include "Tools/Sources/ObjectAcceptingMissingKeyPaths.h"

#include <syslog.h>

#include <mutex>

namespace quorin {

namespace {
std::mutex sinkMutex;
// A function-local static is built on first use, so a sink can be set even during static
// initialisation.
ObjectAcceptingMissingKeyPaths::LogSink& sink() {
    static ObjectAcceptingMissingKeyPaths::LogSink current;
    return current;
}
}  // namespace

void ObjectAcceptingMissingKeyPaths::setLogSink(LogSink newSink) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(newSink);
}

void ObjectAcceptingMissingKeyPaths::log(const std::string& line) {
    LogSink current;
    {
        // Copying under the lock and calling after it lets a sink call log or setLogSink without
        // deadlock.
        std::lock_guard lock(sinkMutex);
        current = sink();
    }
    if (current) {
        current(line);
    } else {
        syslog(LOG_NOTICE, "%s", line.c_str());  // the line is data, never a format
    }
}

kv::AnyValue ObjectAcceptingMissingKeyPaths::valueForUndefinedKey(std::string_view key) const {
    log("Did fail to get value for key " + std::string(key) + " for " + description());
    return {};
}

Result<void> ObjectAcceptingMissingKeyPaths::setValueForUndefinedKey(std::string_view key, const kv::AnyValue& value) {
    log("Did fail to set value " + value.description() + " for key " + std::string(key) + " for " + description());
    return {};
}

}  // namespace quorin
