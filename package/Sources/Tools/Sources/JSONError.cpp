/*
 * Turns JSON failures into Error values of one domain. The factories build a readable sentence and
 * pass it with their code through make; where there are details, setInfo then stores them again as
 * separate user info entries, so a handler can read the key or the value without parsing the
 * sentence.
 */
#include "Tools/Sources/JSONError.h"

#include "Tools/Sources/Value.h"

namespace quorin {

namespace {

Error make(JSONError::Code code, std::string description) {
    return Error(JSONError::kDomain, code, std::move(description));
}

// None gets the bare word, while a JSON string "none" would keep its quotes in the dump, so the
// two stay distinguishable.
std::string valueText(const Value& value) {
    return value.isNone() ? std::string("none") : value.dump();
}

}  // namespace

Error JSONError::initializationFailedMissingValue(std::string_view type, std::string_view key) {
    auto error = make(initializationFailedMissingValueCode,
                      std::string(type) + ": missing value for key \"" + std::string(key) + "\"");
    error.setInfo(kTypeKey, std::string(type)).setInfo(kKeyKey, std::string(key));
    return error;
}

Error JSONError::initializationFailedWithWrongValueType(std::string_view type, std::string_view key, const Value& value) {
    // The sentence names just the type of the value; its content goes into the user info below,
    // which keeps the description short for large values.
    auto error = make(initializationFailedWithWrongValueTypeCode,
                      std::string(type) + ": value of key \"" + std::string(key) + "\" has the wrong type (" +
                          value.typeName() + ")");
    error.setInfo(kTypeKey, std::string(type)).setInfo(kKeyKey, std::string(key)).setInfo(kValueKey, valueText(value));
    return error;
}

Error JSONError::setupFailed(std::string_view message) {
    // The message is both the description and an info entry, copied each time because the view
    // does not own its characters.
    return make(setupFailedCode, std::string(message)).setInfo(kMessageKey, std::string(message));
}

Error JSONError::importFailed(std::string_view message) {
    return make(importFailedCode, std::string(message)).setInfo(kMessageKey, std::string(message));
}

Error JSONError::exportFailed(std::string_view message) {
    return make(exportFailedCode, std::string(message)).setInfo(kMessageKey, std::string(message));
}

Error JSONError::mustBeJSONObject(const Value& value) {
    auto error = make(mustBeJSONObjectCode, "A JSON object was expected, got " + value.typeName());
    error.setInfo(kValueKey, valueText(value));
    return error;
}

Error JSONError::jsonConversionIsNotSupported() {
    return make(jsonConversionIsNotSupportedCode, "JSON conversion is not supported");
}

}  // namespace quorin
