/*
 * Builds and reads error values. The description is an ordinary user-info entry: the constructor
 * stores it, setInfo can replace it, and description() reads it back through infoString and info.
 * The setters return the error itself, so calls can be chained, and describe recurses down the
 * underlying errors.
 */
#include "platform/error/Error.h"

#include <cstring>

namespace quorin {

Error::Error(std::string domain, std::int64_t code, std::string description)
    : domain_(std::move(domain)), code_(code) {
    // An empty text leaves no entry, so userInfo() stays empty and description() builds its
    // fallback.
    if (!description.empty()) {
        userInfo_[kLocalizedDescriptionKey] = std::move(description);
    }
}

std::string Error::description() const {
    auto text = infoString(kLocalizedDescriptionKey);
    if (!text.empty()) {
        return text;
    }
    return domain_ + " error " + std::to_string(code_);
}

Error& Error::setInfo(const std::string& key, ErrorInfoValue value) {
    userInfo_[key] = std::move(value);
    return *this;
}

// The pointer leads into this error's own map, so it must not outlive the error.
const ErrorInfoValue* Error::info(const std::string& key) const {
    auto it = userInfo_.find(key);
    return it == userInfo_.end() ? nullptr : &it->second;
}

std::string Error::infoString(const std::string& key) const {
    const auto* value = info(key);
    if (value == nullptr) {
        return {};
    }
    if (const auto* text = std::get_if<std::string>(value)) {
        return *text;
    }
    if (const auto* path = std::get_if<std::filesystem::path>(value)) {
        return path->string();
    }
    if (const auto* number = std::get_if<std::int64_t>(value)) {
        return std::to_string(*number);
    }
    // A list of strings has no single text, so it reads as empty, just like an absent key.
    return {};
}

Error& Error::setUnderlying(Error underlying) {
    underlying_ = std::make_shared<const Error>(std::move(underlying));
    return *this;
}

Error& Error::setAttachment(std::shared_ptr<ErrorAttachment> attachment) {
    attachment_ = std::move(attachment);
    return *this;
}

Error posixError(int errnoValue, const std::string& context) {
    // Copied at once, because a later strerror call may overwrite the buffer it returns.
    std::string text = std::strerror(errnoValue);
    if (!context.empty()) {
        text = context + ": " + text;
    }
    return Error("NSPOSIXErrorDomain", errnoValue, text);
}

std::string describe(const Error& error) {
    std::string text = error.domain() + "(" + std::to_string(error.code()) + "): " + error.description();
    if (const auto* under = error.underlying()) {
        text += " [underlying: " + describe(*under) + "]";
    }
    return text;
}

}  // namespace quorin
