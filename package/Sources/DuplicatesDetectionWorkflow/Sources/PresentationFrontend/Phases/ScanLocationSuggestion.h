#pragma once
// Suggested scan locations: one suggestion (a location with the filters, image and name it is added
// with) and a group of them, which the location-selection screen shows and then adds.
//
// Suggestions made from URLs carry the location's own icon, read off the main thread through the
// scan-location display provider before the group exists; a URL whose icon cannot be read is not
// suggested. The provider gives every existing folder an icon (the module's folder image when the
// desktop has no icon theme), so a folder is always suggestible.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationDisplayProvider.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationFilter.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"
#include "platform/kv/Object.h"

namespace quorin {

class ScanLocationSuggestion final : public kv::Object {
public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.ScanLocationSuggestion";
    static constexpr const char* kImageNameKey = "imageName";

    ScanLocationSuggestion(FileUrl url, ScanLocationFilters filters, std::optional<QImage> image,
                           std::optional<std::string> imageName, std::optional<std::string> name);
    // The suggestion of `url` with its own icon, no filters, image name or name; none when the icon
    // cannot be read.
    static dispatch::Future<std::shared_ptr<ScanLocationSuggestion>> fromURL(const FileUrl& url,
                                                                             const ScanLocationDisplayProvider& provider);

    const FileUrl& url() const { return url_; }
    const ScanLocationFilters& filters() const { return filters_; }
    // The icon read when the suggestion was made, else the image named imageName, else none.
    std::optional<QImage> image() const;
    const std::optional<std::string>& imageName() const { return imageName_; }
    void setImageName(std::optional<std::string> imageName);
    const std::optional<std::string>& name() const { return name_; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    const FileUrl url_;
    const ScanLocationFilters filters_;
    const std::optional<QImage> image_;
    std::optional<std::string> imageName_;
    const std::optional<std::string> name_;
};

using ScanLocationSuggestionPtr = std::shared_ptr<ScanLocationSuggestion>;

class ScanLocationSuggestionsGroup final : public kv::Object {
    struct Key {};

public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.ScanLocationSuggestionsGroup";
    using GroupPtr = std::shared_ptr<ScanLocationSuggestionsGroup>;

    // None for an empty list: a group is never empty.
    static GroupPtr make(std::vector<ScanLocationSuggestionPtr> suggestions);
    // A suggestion for each URL that gives one, in order; none when none does.
    static dispatch::Future<GroupPtr> fromURLs(const std::vector<FileUrl>& urls, const ScanLocationDisplayProvider& provider);
    // The single suggestion of the user's home folder (the current XDG folders' home), made once per
    // process and home folder; none when that folder gives no suggestion.
    static dispatch::Future<GroupPtr> homeFolderGroup(const ScanLocationDisplayProvider& provider);

    ScanLocationSuggestionsGroup(Key, std::vector<ScanLocationSuggestionPtr> suggestions);

    const std::vector<ScanLocationSuggestionPtr>& suggestions() const { return suggestions_; }
    // The suggestions' URLs, in order.
    std::vector<FileUrl> urls() const;
    // The first suggestion.
    const ScanLocationSuggestionPtr& presentationItem() const { return suggestions_.front(); }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    const std::vector<ScanLocationSuggestionPtr> suggestions_;
};

using ScanLocationSuggestionsGroupPtr = ScanLocationSuggestionsGroup::GroupPtr;

}  // namespace quorin
