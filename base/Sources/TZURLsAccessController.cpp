/*
 * Keeps one counted record per secure access URL, so overlapping uses of a location share a single
 * platform start and stop. Begin and end first resolve the given URL to its secure access URL,
 * then change the count under the mutex; a record outlives a call only while its count is above
 * zero. The FileUrl members at the end forward to the process-wide controller, and a begin that
 * returned true needs one matching end.
 */
#include "base/Sources/TZURLsAccessController.h"

#include "base/Sources/SystemLog.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"

namespace quorin {

TZURLsAccessController::Platform TZURLsAccessController::Platform::noSandbox() {
    return Platform{[](const FileUrl&) { return true; }, [](const FileUrl&) {}};
}

TZURLsAccessController& TZURLsAccessController::defaultURLsAccessController() {
    static TZURLsAccessController controller;
    return controller;
}

TZURLsAccessController::TZURLsAccessController(Platform platform) : platform_(std::move(platform)) {}

bool TZURLsAccessController::beginAccessingSecurityScopedResourceAtURL(const FileUrl& url, std::string_view propose) {
    if (!isBookmarkingEnabled_) return true;
    const auto secureAccessURL = url.secureAccessURL();
    if (!secureAccessURL) return false;
    std::lock_guard lock(mutex_);
    const auto& key = secureAccessURL->native();
    auto it = accessInfosByURL_.find(key);
    const bool created = it == accessInfosByURL_.end();
    if (created) it = accessInfosByURL_.emplace(key, TZDeploymentURLsAccessInfo(*secureAccessURL)).first;
    // The first begin starts the platform and counts 1; a second skips the start and counts 2. Of
    // the two matching ends, only the one that reaches 0 stops access.
    if (it->second.isAccessing() || platform_.startAccessing(*secureAccessURL)) {
        it->second.beginAccessingWithPropose(propose);
        return true;
    }
    // The count is still 0 here; a record left behind would let a stray end take it below zero.
    if (created) accessInfosByURL_.erase(it);
    return false;
}

void TZURLsAccessController::endAccessingSecurityScopedResource(const FileUrl& url, std::string_view propose) {
    if (!isBookmarkingEnabled_) return;
    const auto secureAccessURL = url.secureAccessURL();
    if (!secureAccessURL) return;
    std::lock_guard lock(mutex_);
    auto it = accessInfosByURL_.find(secureAccessURL->native());
    // An end without a record, such as one too many, is logged and changes nothing.
    if (it == accessInfosByURL_.end()) {
        systemLog("Did fail to get access info for url %s with propose %.*s.", url.path().c_str(),
                  static_cast<int>(propose.size()), propose.data());
        return;
    }
    const bool wasAccessing = it->second.isAccessing();
    it->second.endAccessingWithPropose(propose);
    if (wasAccessing && !it->second.isAccessing()) {
        // The URL belongs to the record, so the stop has to come before the erase.
        platform_.stopAccessing(it->second.url());
        accessInfosByURL_.erase(it);
    }
}

std::optional<FileUrl> TZURLsAccessController::bookmarkedURL(const FileUrl& url) const {
    if (!isBookmarkingEnabled_ || url.empty()) return url;
    return TZBookmarkedURLTransformer::bookmarkedURLForURL(url);
}

std::optional<std::int64_t> TZURLsAccessController::proposesCount(const FileUrl& secureAccessURL) const {
    std::lock_guard lock(mutex_);
    // The path is looked up as given, without resolving it to a secure access URL first.
    auto it = accessInfosByURL_.find(secureAccessURL.native());
    if (it == accessInfosByURL_.end()) return std::nullopt;
    return it->second.proposesCount();
}

// The FileUrl members that go to the shared controller.

std::optional<FileUrl> FileUrl::secureAccessURL() const {
    // A stored secure URL wins; a URL marked as bookmarked stands for itself. Any other gets none
    // while bookmarking is on, which makes begin return false.
    if (auto stored = storedSecureAccessURL()) return stored;
    if (!TZURLsAccessController::defaultURLsAccessController().isBookmarkingEnabled()) return *this;
    if (storedIsBookmarked()) return *this;
    return std::nullopt;
}

bool FileUrl::beginAccessingSecurityScopedResource(std::string_view propose) const {
    return TZURLsAccessController::defaultURLsAccessController().beginAccessingSecurityScopedResourceAtURL(*this, propose);
}

void FileUrl::endAccessingSecurityScopedResource(std::string_view propose) const {
    TZURLsAccessController::defaultURLsAccessController().endAccessingSecurityScopedResource(*this, propose);
}

std::optional<FileUrl> FileUrl::bookmarkedURL() const {
    return TZURLsAccessController::defaultURLsAccessController().bookmarkedURL(*this);
}

}  // namespace quorin
