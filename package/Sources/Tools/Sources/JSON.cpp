/*
 * Holds the checked way into JSONObject and the locked state of JSONBox.
 */
#include "Tools/Sources/JSON.h"

namespace quorin {

std::optional<JSONObject> JSONObject::from(const Value& value) {
    if (!value.isObject()) return std::nullopt;
    return JSONObject(value);
}

JSONBox::JSONBox(JSONBox&& other) noexcept {
    // Only the source needs locking, since no other thread can reach the box under construction.
    std::lock_guard lock(other.mutex_);
    jsonBuilder_ = std::move(other.jsonBuilder_);
    bridgedValue_ = std::move(other.bridgedValue_);
    exportError_ = std::move(other.exportError_);
}

Value JSONBox::bridgedValue() {
    // Held while the builder runs, so concurrent readers share one export; a builder must not read
    // its own box.
    std::lock_guard lock(mutex_);
    if (!bridgedValue_) {
        auto exported = jsonBuilder_ ? jsonBuilder_() : Result<Value>(Value());
        if (exported) {
            bridgedValue_ = std::move(*exported);
        } else {
            exportError_ = exported.error();
            // Caching none stops a failed export from running again.
            bridgedValue_ = Value();
        }
    }
    return *bridgedValue_;
}

void JSONBox::setBridgedValue(Value value) {
    std::lock_guard lock(mutex_);
    bridgedValue_ = std::move(value);
    exportError_.reset();
}

std::optional<Error> JSONBox::exportError() const {
    std::lock_guard lock(mutex_);
    return exportError_;
}

}  // namespace quorin
