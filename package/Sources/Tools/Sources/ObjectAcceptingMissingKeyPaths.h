#pragma once
// A kv object for which reading or writing a key it does not have is not an error: the attempt
// writes one line to the system log and is otherwise ignored (a read gives none).

#include <functional>
#include <string>

#include "platform/kv/Object.h"

namespace quorin {

class ObjectAcceptingMissingKeyPaths : public kv::Object {
public:
    kv::AnyValue valueForUndefinedKey(std::string_view key) const override;
    Result<void> setValueForUndefinedKey(std::string_view key, const kv::AnyValue& value) override;

    // Where the log lines go (the system log by default); tests catch them here.
    using LogSink = std::function<void(const std::string&)>;
    static void setLogSink(LogSink sink);
    static void log(const std::string& line);
};

}  // namespace quorin
