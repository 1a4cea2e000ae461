#pragma once
// One monitor finding as the menu-bar interface sees it: a snapshot made by the monitor store on
// its queue from the finding's record, so that no reader ever touches a store record. Immutable;
// may be kept and read on any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FileModel/Sources/Node/NodeType.h"
#include "base/Sources/FileUrl.h"
#include "platform/objectstore/ObjectID.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class RecentDuplicate {
public:
    RecentDuplicate(objectstore::ObjectID id, std::string name, std::filesystem::path path, std::string abbreviatedPath,
                    objectstore::Date foundDate, bool isActive, bool isIgnored, bool isCleaned, std::optional<FileUrl> bookmarkedURL,
                    NodeType fileType, std::int64_t size)
        : id_(id), name_(std::move(name)), path_(std::move(path)), abbreviatedPath_(std::move(abbreviatedPath)), foundDate_(foundDate),
          isActive_(isActive), isIgnored_(isIgnored), isCleaned_(isCleaned), bookmarkedURL_(std::move(bookmarkedURL)),
          fileType_(fileType), size_(size) {}

    // The permanent identity of the finding's record: the key of every action on the finding.
    const objectstore::ObjectID& id() const { return id_; }
    // The file's name as shown.
    const std::string& name() const { return name_; }
    // The file's full path, as bytes.
    const std::filesystem::path& path() const { return path_; }
    // The path as shown, "~" for the home folder.
    const std::string& abbreviatedPath() const { return abbreviatedPath_; }
    objectstore::Date foundDate() const { return foundDate_; }
    // Whether the finding's group still counts as a group of duplicates.
    bool isActive() const { return isActive_; }
    bool isIgnored() const { return isIgnored_; }
    bool isCleaned() const { return isCleaned_; }
    // The file's URL when its node has one.
    const std::optional<FileUrl>& bookmarkedURL() const { return bookmarkedURL_; }
    NodeType fileType() const { return fileType_; }
    // In bytes.
    std::int64_t size() const { return size_; }

private:
    const objectstore::ObjectID id_;
    const std::string name_;
    const std::filesystem::path path_;
    const std::string abbreviatedPath_;
    const objectstore::Date foundDate_;
    const bool isActive_;
    const bool isIgnored_;
    const bool isCleaned_;
    const std::optional<FileUrl> bookmarkedURL_;
    const NodeType fileType_;
    const std::int64_t size_;
};

using RecentDuplicatePtr = std::shared_ptr<const RecentDuplicate>;

}  // namespace quorin
