/*
 * Gives path elements their equality and their key-value tables. Equality looks at the dynamic
 * type first and then at the title or the URL, and lists are compared pairwise. File-system
 * elements also look up their bookmarked URL lazily.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"

#include "base/Sources/TZURLsAccessController.h"

namespace quorin {

const kv::PropertyTable& PathComponent::table() {
    static const auto t =
        kv::PropertyTableBuilder<PathComponent>().computed<std::string>(kTitleKey, [](const PathComponent& c) { return c.title(); }).build();
    return t;
}

bool PathComponent::isEqual(const PathComponent& other) const {
    // An album titled Live equals an artist titled Live, but a folder Live differs from both
    // whichever side is asked: here the cast succeeds, in the file-system override it fails.
    return dynamic_cast<const FileSystemPathComponent*>(&other) == nullptr && title() == other.title();
}

bool equalPathComponents(const PathComponents& a, const PathComponents& b) {
    // Checked first so that b[i] stays in range; the elements themselves must not be null.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i]->isEqual(*b[i])) return false;
    }
    return true;
}

FileSystemPathComponent::FileSystemPathComponent(std::optional<FileUrl> url, std::string lastPathComponent)
    : url_(std::move(url)), lastPathComponent_(std::move(lastPathComponent)) {}

// The URL is copied, not moved, since the title argument reads it too and the order of evaluation
// is not fixed.
FileSystemPathComponent::FileSystemPathComponent(const std::optional<FileUrl>& url)
    : FileSystemPathComponent(url, url ? url->lastPathComponent() : std::string(kUndefinedTitle)) {}

std::optional<FileUrl> FileSystemPathComponent::bookmarkedURL() const {
    // An absent answer is kept as well, so a URL without a bookmarked form is not looked up again.
    if (!bookmarkedURL_) {
        bookmarkedURL_ = url_ ? TZURLsAccessController::defaultURLsAccessController().bookmarkedURL(*url_) : std::nullopt;
    }
    return *bookmarkedURL_;
}

void FileSystemPathComponent::setBookmarkedURL(std::optional<FileUrl> url) {
    willChangeValueForKey(kBookmarkedURLKey);
    // This fills the outer optional even when the new URL is absent, so writing none also prevents
    // a later lookup.
    bookmarkedURL_ = std::move(url);
    didChangeValueForKey(kBookmarkedURLKey);
}

bool FileSystemPathComponent::isEqual(const PathComponent& other) const {
    const auto* fileSystem = dynamic_cast<const FileSystemPathComponent*>(&other);
    // Titles play no part: a library element and a plain one with the same URL are equal.
    return fileSystem && fileSystem->url_ == url_;
}

std::string FileSystemPathComponent::debugDescription() const {
    return url_ ? description() + " " + url_->native() : description();
}

const kv::PropertyTable& FileSystemPathComponent::table() {
    using C = FileSystemPathComponent;
    static const auto t =
        kv::PropertyTableBuilder<C>(&PathComponent::table())
            .computed<std::optional<FileUrl>>(kURLKey, [](const C& c) { return c.url(); },
                                              [](C& c, std::optional<FileUrl> url) { c.setURL(std::move(url)); })
            .computed<std::string>(kLastPathComponentKey, [](const C& c) { return c.lastPathComponent(); },
                                   [](C& c, std::string name) { c.setLastPathComponent(std::move(name)); })
            .computed<std::optional<FileUrl>>(kBookmarkedURLKey, [](const C& c) { return c.bookmarkedURL(); },
                                              [](C& c, std::optional<FileUrl> url) { c.setBookmarkedURL(std::move(url)); })
            .dependent(kTitleKey, {kLastPathComponentKey})
            .build();
    return t;
}

}  // namespace quorin
