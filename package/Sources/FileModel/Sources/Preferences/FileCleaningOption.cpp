/*
 * Converts a cleaning choice to and from JSON, names it for people and for analytics, and wraps it
 * in shared boxes. The folder kind goes together with a folder URL: the factories, setUrl and the
 * import keep the two in step, and description, hash and export rely on that when they read the
 * URL without a check. The import stores the bookmark data it decoded beside the URL, and the
 * export falls back on it when no fresh bookmark can be made. The boxes pass their work on to the
 * option they hold, but replace its import error with their own.
 */
#include "FileModel/Sources/Preferences/FileCleaningOption.h"

#include <functional>

#include "FileModel/Sources/Preferences/RuleTexts.h"
#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "base/Sources/ByteEncodings.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

constexpr const char* kComment = "title of cleanup action";
constexpr const char* kKindKey = "kind";
constexpr const char* kURLDataKey = "urlData";
constexpr const char* kMoveToTrashKind = "move_to_trash";
constexpr const char* kRemovePermanentlyKind = "remove_permanently";
constexpr const char* kMoveToFolderKind = "move_to_folder";

}  // namespace

// The kept bookmark data belongs to the former folder; left in place, an export that cannot
// bookmark the new folder would write the old one. Passing no URL turns a permanent-removal option
// into a Trash option too.
void FileCleaningOption::setUrl(std::optional<FileUrl> url) {
    kind_ = url ? Kind::moveToFolder : Kind::moveToTrash;
    url_ = std::move(url);
    bookmarkData_.reset();
}

std::string FileCleaningOption::description() const {
    switch (kind_) {
        case Kind::moveToTrash: return localizedRuleText("Move to Trash", kComment);
        case Kind::removePermanently: return localizedRuleText("Remove Permanently", kComment);
        case Kind::moveToFolder: return localizedRuleFormat("Move to %@ Folder", kComment, url_->lastPathComponent());
    }
    return {};
}

std::string FileCleaningOption::analyticsIdentifier() const {
    switch (kind_) {
        case Kind::moveToTrash: return "Move to Trash";
        case Kind::removePermanently: return "Remove Permanently";
        case Kind::moveToFolder: return "Move to Folder";
    }
    return {};
}

// Equal options must hash alike, so the hash leaves out the bookmark data, as operator== does. Two
// options with the same folder URL, one made from the URL and one imported, compare equal and
// share a hash.
std::size_t FileCleaningOption::hash() const {
    switch (kind_) {
        case Kind::moveToTrash: return 0xFF00FF;
        case Kind::removePermanently: return 0xFFFF00;
        case Kind::moveToFolder: return std::hash<FileUrl>()(*url_);
    }
    return 0;
}

Result<JSONObject> FileCleaningOption::exportJSONObject() const {
    JSONObject object;
    switch (kind_) {
        case Kind::removePermanently: return object.set(kKindKey, kRemovePermanentlyKind);
        case Kind::moveToFolder: {
            // An unplugged disk cannot be bookmarked afresh; the data the option was read from
            // still finds the folder once the disk is back.
            auto data = TZBookmarkedURLTransformer::dataFromURL(*url_);
            if (!data) data = bookmarkData_;
            if (!data) {
                // Never the Trash in its place: the folder stays the choice, remembered by its path.
                logRuleProblem("The folder " + escapePath(url_->path()) +
                               " of a cleaning option cannot be bookmarked; the choice is kept by the folder's path alone");
                data = TZBookmarkedURLTransformer::pathOnlyDataFromURL(*url_);
            }
            return object.set(kKindKey, kMoveToFolderKind).set(kURLDataKey, base64Encode(*data));
        }
        case Kind::moveToTrash: break;
    }
    return object.set(kKindKey, kMoveToTrashKind);
}

// A missing kind, an unknown kind, missing folder data and data that is not Base64 are errors.
// Data that decodes but does not resolve to a URL is not: the recorded path is tried next, and the
// Trash comes last.
Result<FileCleaningOption> FileCleaningOption::importJSONObject(const JSONObject& object) {
    auto kind = importValue<FileCleaningOption, std::string>(object, kKindKey);
    if (!kind) return kind.error();
    if (*kind == kMoveToTrashKind) return moveToTrash();
    if (*kind == kRemovePermanentlyKind) return removePermanently();
    if (*kind != kMoveToFolderKind) return JSONError::importFailed("Unable to import FileCleaningOption of kind " + *kind);
    auto text = importValue<FileCleaningOption, std::string>(object, kURLDataKey);
    if (!text) return text.error();
    auto data = base64Decode(*text);
    if (!data) return JSONError::initializationFailedWithWrongValueType(jsonTypeName, kURLDataKey, object[kURLDataKey]);
    // The data is read before it is moved into the option, which keeps it for a later export.
    if (auto url = TZBookmarkedURLTransformer::URLFromData(*data)) return FileCleaningOption(Kind::moveToFolder, std::move(*url), std::move(*data));
    if (auto recorded = TZBookmarkedURLTransformer::recordedURLFromData(*data)) {
        logRuleProblem("The folder " + recorded->path().string() +
                       " of a cleaning option cannot be found now; the choice is kept");
        return FileCleaningOption(Kind::moveToFolder, std::move(*recorded), std::move(*data));
    }
    // A folder option needs a URL, and here neither the bookmark nor its recorded path gives one.
    logRuleProblem("A cleaning option's folder bookmark cannot be read; it reads as Move to Trash");
    return moveToTrash();
}

const FileCleaningOptionBoxPtr& FileCleaningOptionBox::moveToTrashBox() {
    static const auto box = std::make_shared<FileCleaningOptionBox>(FileCleaningOption::moveToTrash());
    return box;
}

const FileCleaningOptionBoxPtr& FileCleaningOptionBox::removePermanentlyBox() {
    static const auto box = std::make_shared<FileCleaningOptionBox>(FileCleaningOption::removePermanently());
    return box;
}

FileCleaningOptionBoxPtr FileCleaningOptionBox::moveToFolderBox(const FileUrl& url) {
    return std::make_shared<FileCleaningOptionBox>(FileCleaningOption::moveToFolder(url));
}

const kv::PropertyTable& FileCleaningOptionBox::propertyTable() const {
    static const auto table =
        kv::PropertyTableBuilder<FileCleaningOptionBox>()
            .computed<bool>("isMoveToFolder", [](const FileCleaningOptionBox& b) { return b.isMoveToFolder(); })
            .computed<std::string>("description", [](const FileCleaningOptionBox& b) { return b.description(); })
            .build();
    return table;
}

Result<Value> FileCleaningOptionBox::exportJSON() const { return quorin::exportJSON(boxed_); }

Result<FileCleaningOptionBoxPtr> FileCleaningOptionBox::importJSON(const Value& json) {
    auto option = quorin::importJSON<FileCleaningOption>(json);
    // The inner error is replaced: a kind "shred" is reported as a wrong value type for "root",
    // not as an unknown kind.
    if (!option) return JSONError::initializationFailedWithWrongValueType(jsonTypeName, "root", json);
    // A new box on each import: an imported Trash option equals the shared Trash box by value but
    // is another object, so compare contents, not pointers.
    return std::make_shared<FileCleaningOptionBox>(std::move(*option));
}

Result<Value> JSONCoding<FileCleaningOptionBoxPtr>::exportJSON(const FileCleaningOptionBoxPtr& box) {
    if (!box) return JSONError::exportFailed("No cleaning option to export");
    return box->exportJSON();
}

}  // namespace quorin
