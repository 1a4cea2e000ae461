#pragma once
// What a preview view is given to show. A SafePreviewItem holds security-scoped access to its
// location for exactly as long as it exists, so a preview can read the file; it cannot be made
// when access does not begin. A pane falls back to the selected entry itself as its item.

#include <memory>
#include <optional>

#include "base/Sources/FileUrl.h"

namespace quorin::app {

class PreviewItem {
public:
    virtual ~PreviewItem() = default;
    virtual std::optional<FileUrl> previewItemURL() const = 0;
};
using PreviewItemPtr = std::shared_ptr<const PreviewItem>;

class SafePreviewItem final : public PreviewItem {
public:
    static constexpr const char* kAccessPurpose = "safe preview item";

    // None when access to the location cannot begin.
    static std::shared_ptr<const SafePreviewItem> make(const FileUrl& url);
    ~SafePreviewItem() override;
    SafePreviewItem(const SafePreviewItem&) = delete;
    SafePreviewItem& operator=(const SafePreviewItem&) = delete;

    std::optional<FileUrl> previewItemURL() const override { return url_; }

private:
    explicit SafePreviewItem(FileUrl url) : url_(std::move(url)) {}
    FileUrl url_;
};

}  // namespace quorin::app
