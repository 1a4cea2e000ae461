#pragma once
// Errors as values: a domain ("Module.Type"), an integer code, user info and an optional underlying
// error. Every module reports failures through this type; nothing is thrown across module edges.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorin {

using ErrorInfoValue = std::variant<std::string, std::int64_t, std::vector<std::string>, std::filesystem::path>;

// Live state that travels with an error beside its user info (a recovery record, for one). It is
// shared by every copy of the error and never archived: user info holds plain values only.
class ErrorAttachment {
public:
    virtual ~ErrorAttachment() = default;
};

class Error {
public:
    // Well-known user-info keys.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
    static constexpr const char* kLocalizedRecoveryOptionsKey = "NSLocalizedRecoveryOptions";
    static constexpr const char* kFilePathKey = "NSFilePath";

    Error() = default;
    Error(std::string domain, std::int64_t code, std::string description = {});

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }

    // The localized description when one was given, else "<domain> error <code>".
    std::string description() const;

    const std::map<std::string, ErrorInfoValue>& userInfo() const { return userInfo_; }
    Error& setInfo(const std::string& key, ErrorInfoValue value);
    const ErrorInfoValue* info(const std::string& key) const;
    std::string infoString(const std::string& key) const;

    const Error* underlying() const { return underlying_.get(); }
    Error& setUnderlying(Error underlying);

    const std::shared_ptr<ErrorAttachment>& attachment() const { return attachment_; }
    Error& setAttachment(std::shared_ptr<ErrorAttachment> attachment);

    bool is(const std::string& domain, std::int64_t code) const { return domain_ == domain && code_ == code; }

    // Equality compares identity (domain and code), which is what callers branch on.
    friend bool operator==(const Error& a, const Error& b) { return a.domain_ == b.domain_ && a.code_ == b.code_; }

private:
    std::string domain_;
    std::int64_t code_ = 0;
    std::map<std::string, ErrorInfoValue> userInfo_;
    std::shared_ptr<const Error> underlying_;
    std::shared_ptr<ErrorAttachment> attachment_;
};

// The error of a failed POSIX call: domain "NSPOSIXErrorDomain", code errno, with the system's text.
Error posixError(int errnoValue, const std::string& context = {});

std::string describe(const Error& error);  // "domain(code): description [underlying: ...]"

}  // namespace quorin
