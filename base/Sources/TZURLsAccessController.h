#pragma once
// Balanced, shared security-scoped access to user locations.
//
// One process-wide controller counts begins and ends per secure access URL (whatever the purpose;
// purposes only label log lines) and calls the platform's start on the first begin and its stop on
// the last end. On Linux there is no sandbox: start and stop do nothing and start succeeds, so the
// counting is what remains. A location without a secure access URL (never resolved from a
// bookmark) cannot begin access. A begin that fails counts nothing and leaves no record behind.
// Begin and end may be called from any thread; the table and the platform calls are serialised.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/Sources/FileUrl.h"

namespace quorin {

// The access record of one secure access URL.
class TZDeploymentURLsAccessInfo {
public:
    explicit TZDeploymentURLsAccessInfo(FileUrl url) : url_(std::move(url)) {}
    const FileUrl& url() const { return url_; }
    std::int64_t proposesCount() const { return proposesCount_; }
    bool isAccessing() const { return proposesCount_ > 0; }
    void beginAccessingWithPropose(std::string_view) { ++proposesCount_; }
    void endAccessingWithPropose(std::string_view) { --proposesCount_; }

private:
    FileUrl url_;
    std::int64_t proposesCount_ = 0;
};

class TZURLsAccessController {
public:
    // The platform's start and stop of access to one location.
    struct Platform {
        std::function<bool(const FileUrl&)> startAccessing;
        std::function<void(const FileUrl&)> stopAccessing;
        static Platform noSandbox();  // no sandbox: start succeeds, stop does nothing
    };

    static TZURLsAccessController& defaultURLsAccessController();
    explicit TZURLsAccessController(Platform platform = Platform::noSandbox());

    bool isBookmarkingEnabled() const { return isBookmarkingEnabled_; }

    bool beginAccessingSecurityScopedResourceAtURL(const FileUrl& url, std::string_view propose);
    void endAccessingSecurityScopedResource(const FileUrl& url, std::string_view propose);
    // A bookmarked form of the location (see TZBookmarkedURLTransformer), or the location itself
    // when bookmarking is off.
    std::optional<FileUrl> bookmarkedURL(const FileUrl& url) const;

    // The count of a secure access URL; nullopt when it has no record.
    std::optional<std::int64_t> proposesCount(const FileUrl& secureAccessURL) const;

private:
    const bool isBookmarkingEnabled_ = true;
    const Platform platform_;
    mutable std::mutex mutex_;  // stands for the serial internal queue
    std::map<std::string, TZDeploymentURLsAccessInfo> accessInfosByURL_;
};

}  // namespace quorin
