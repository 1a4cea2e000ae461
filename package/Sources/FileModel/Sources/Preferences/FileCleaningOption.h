#pragma once
// What happens to a removed copy: moved to the Trash, moved into a chosen folder, or removed
// permanently. FileCleaningOptionBox holds an option as an immutable object for settings, pages
// and bindings.
//
// JSON: {"kind": "move_to_trash"}, {"kind": "remove_permanently"} or {"kind": "move_to_folder",
// "urlData": <Base64 of the folder's bookmark data>}. A folder choice is never turned into the
// Trash behind the user's back: bookmark data that does not resolve now (the disk is unplugged)
// imports as a folder option at the recorded path, and the data it was read from is kept and
// written back whenever the folder cannot be bookmarked afresh. A folder with neither (chosen
// while it could not be bookmarked) is written as a bookmark of its path alone, with a line in the
// settings log, and reads back as that folder. Whether the folder is there and can be written to
// is checked when cleaning, not here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/JSON.h"
#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"

namespace quorin {

class FileCleaningOption {
public:
    enum class Kind { moveToFolder, moveToTrash, removePermanently };
    static constexpr std::string_view jsonTypeName = "FileCleaningOption";

    static FileCleaningOption moveToTrash() { return FileCleaningOption(Kind::moveToTrash, std::nullopt); }
    static FileCleaningOption removePermanently() { return FileCleaningOption(Kind::removePermanently, std::nullopt); }
    static FileCleaningOption moveToFolder(FileUrl folder) { return FileCleaningOption(Kind::moveToFolder, std::move(folder)); }

    Kind kind() const { return kind_; }
    // The folder of a folder option; none for the other two.
    const std::optional<FileUrl>& url() const { return url_; }
    // A folder makes this a folder option; none makes it the Trash option.
    void setUrl(std::optional<FileUrl> url);
    // The bookmark data a folder option was read from; none for an option made from a URL.
    const std::optional<std::vector<std::uint8_t>>& bookmarkData() const { return bookmarkData_; }

    // "Move to Trash", "Remove Permanently" or "Move to <folder name> Folder" (localised).
    std::string description() const;
    std::string titleOfAction() const { return description(); }
    // "Move to Trash", "Move to Folder", "Remove Permanently"; never localised.
    std::string analyticsIdentifier() const;

    Result<JSONObject> exportJSONObject() const;
    // An unknown kind fails with importFailed "Unable to import FileCleaningOption of kind <kind>".
    static Result<FileCleaningOption> importJSONObject(const JSONObject& object);

    // Same kind and, for folders, equal URLs; the kept bookmark data takes no part.
    friend bool operator==(const FileCleaningOption& a, const FileCleaningOption& b) {
        return a.kind_ == b.kind_ && a.url_ == b.url_;
    }
    std::size_t hash() const;

private:
    FileCleaningOption(Kind kind, std::optional<FileUrl> url, std::optional<std::vector<std::uint8_t>> bookmarkData = std::nullopt)
        : kind_(kind), url_(std::move(url)), bookmarkData_(std::move(bookmarkData)) {}

    Kind kind_;
    std::optional<FileUrl> url_;
    std::optional<std::vector<std::uint8_t>> bookmarkData_;
};

class FileCleaningOptionBox;
using FileCleaningOptionBoxPtr = std::shared_ptr<FileCleaningOptionBox>;

// Immutable; "isMoveToFolder" and "description" are readable by key.
class FileCleaningOptionBox final : public kv::Object {
public:
    static constexpr const char* kClassName = "FileModel.FileCleaningOptionBox";
    static constexpr std::string_view jsonTypeName = "FileCleaningOptionBox";

    explicit FileCleaningOptionBox(FileCleaningOption boxed) : boxed_(std::move(boxed)) {}

    // Shared boxes, each made once; the default box is the Trash box itself.
    static const FileCleaningOptionBoxPtr& moveToTrashBox();
    static const FileCleaningOptionBoxPtr& removePermanentlyBox();
    static const FileCleaningOptionBoxPtr& defaultBox() { return moveToTrashBox(); }
    // A new box for each call.
    static FileCleaningOptionBoxPtr moveToFolderBox(const FileUrl& url);

    const FileCleaningOption& boxed() const { return boxed_; }
    bool isMoveToFolder() const { return boxed_.kind() == FileCleaningOption::Kind::moveToFolder; }
    std::string description() const override { return boxed_.description(); }
    std::size_t hash() const { return boxed_.hash(); }
    friend bool operator==(const FileCleaningOptionBox& a, const FileCleaningOptionBox& b) { return a.boxed_ == b.boxed_; }

    const kv::PropertyTable& propertyTable() const override;

    Result<Value> exportJSON() const;
    // Fails with initializationFailedWithWrongValueType for the key "root" when the JSON is no option.
    static Result<FileCleaningOptionBoxPtr> importJSON(const Value& json);

private:
    FileCleaningOption boxed_;
};

template <>
struct JSONCoding<FileCleaningOptionBoxPtr> {
    static Result<Value> exportJSON(const FileCleaningOptionBoxPtr& box);
    static Result<FileCleaningOptionBoxPtr> importJSON(const Value& json) { return FileCleaningOptionBox::importJSON(json); }
};

}  // namespace quorin
