#pragma once
// The module object of the app-wide services, and the module's fallback error.

#include <string>

#include "SpecificTools/Sources/Module/BaseModule.h"
#include "platform/error/Error.h"

namespace quorin {

class SpecificToolsModule final : public BaseModule {
public:
    static SpecificToolsModule& instance() { return sharedInstance<SpecificToolsModule>(); }
    static std::string localized(std::string_view key) { return instance().localizedString(key); }

    std::string identifier() const override;
    using BaseModule::identifier;

private:
    friend class BaseModule;
    SpecificToolsModule() = default;
    std::string bundleName() const override { return "quorin-package_SpecificTools"; }

public:
    std::string logAuthor() const override { return "SpecificToolsModule"; }
};

// Thrown where an operation failed without a more specific error.
struct GenericError {
    static constexpr const char* kDomain = "SpecificTools.GenericError";
    enum Code : std::int64_t { generic = 0 };

    static Error make() { return Error(kDomain, generic, logDescription()); }
    static std::string logDescription() { return "Did fail to catch specifi error. Falling back to generic error."; }
};

// Decimal megabytes, truncated toward zero: 1,500,000 bytes is 1; -1,500,000 is -1.
constexpr std::int64_t mbFileSize(std::int64_t bytes) { return bytes / 1000000; }
// "2 MB" for 2,500,000 bytes.
inline std::string stringMbFileSize(std::int64_t bytes) { return std::to_string(mbFileSize(bytes)) + " MB"; }

}  // namespace quorin
