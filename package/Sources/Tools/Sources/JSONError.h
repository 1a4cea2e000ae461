#pragma once
// JSONError: the one error of JSON import and export, domain "Tools.JSONError", codes 0 to 6.
// The associated values travel in the user info: "type" (the importing type), "key", "value" (the
// offending value as compact JSON text) and "message".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace quorin {

class Value;

struct JSONError {
    static constexpr const char* kDomain = "Tools.JSONError";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kKeyKey = "key";
    static constexpr const char* kValueKey = "value";
    static constexpr const char* kMessageKey = "message";

    enum Code : std::int64_t {
        initializationFailedMissingValueCode = 0,
        initializationFailedWithWrongValueTypeCode = 1,
        setupFailedCode = 2,
        importFailedCode = 3,
        exportFailedCode = 4,
        mustBeJSONObjectCode = 5,
        jsonConversionIsNotSupportedCode = 6,
    };

    static Error initializationFailedMissingValue(std::string_view type, std::string_view key);
    static Error initializationFailedWithWrongValueType(std::string_view type, std::string_view key, const Value& value);
    static Error setupFailed(std::string_view message);
    static Error importFailed(std::string_view message);
    static Error exportFailed(std::string_view message);
    static Error mustBeJSONObject(const Value& value);
    static Error jsonConversionIsNotSupported();
};

}  // namespace quorin
