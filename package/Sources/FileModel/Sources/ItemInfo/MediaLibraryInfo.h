#pragma once
// What a media-library folder node carries: the kind of library (by class: the archive's class name
// is what tells the kind), the version of its format, and whether that version lies in the range
// the application was tested with. Immutable.
//
// Archived with "version" (the Version's JSON form, left out when absent) and "isTestedVersion";
// a Music/iTunes library writes "isDefault" first. Missing keys decode as false and absent.
// Only the four library kinds can be made: the base class is no library of its own.

#include <memory>
#include <optional>

#include "FileModel/Sources/Node/NodeType.h"
#include "Tools/Sources/Version.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class MediaLibraryInfo : public archive::Codable {
public:
    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kIsTestedVersionKey = "isTestedVersion";

    const std::optional<Version>& version() const { return version_; }
    bool isTestedVersion() const { return isTestedVersion_; }
    // The node kind of this library.
    virtual NodeType libraryType() const = 0;

    Result<void> encode(archive::Encoder& encoder) const override;

protected:
    MediaLibraryInfo(std::optional<Version> version, bool isTestedVersion)
        : version_(std::move(version)), isTestedVersion_(isTestedVersion) {}

    struct Decoded {
        std::optional<Version> version;
        bool isTestedVersion = false;
    };
    static Result<Decoded> decodeBase(const archive::Decoder& decoder);

private:
    std::optional<Version> version_;
    bool isTestedVersion_;
};

using MediaLibraryInfoPtr = std::shared_ptr<const MediaLibraryInfo>;

class ITunesLibraryInfo final : public MediaLibraryInfo {
public:
    static constexpr const char* kArchiveClassName = "ITunesLibraryInfo";
    static constexpr const char* kIsDefaultKey = "isDefault";

    // `isDefault`: the library is the one the Music/iTunes application uses now.
    ITunesLibraryInfo(bool isDefault, std::optional<Version> version, bool isTestedVersion)
        : MediaLibraryInfo(std::move(version), isTestedVersion), isDefault_(isDefault) {}

    bool isDefault() const { return isDefault_; }
    NodeType libraryType() const override { return NodeType::iTunesLibrary; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ITunesLibraryInfo>> decode(archive::Decoder& decoder);

private:
    bool isDefault_;
};

// A library kind without facts of its own.
template <NodeType::Case Kind, const char* ClassName>
class PlainMediaLibraryInfo final : public MediaLibraryInfo {
public:
    static constexpr const char* kArchiveClassName = ClassName;

    PlainMediaLibraryInfo(std::optional<Version> version, bool isTestedVersion)
        : MediaLibraryInfo(std::move(version), isTestedVersion) {}

    NodeType libraryType() const override { return Kind; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<PlainMediaLibraryInfo>> decode(archive::Decoder& decoder) {
        auto base = decodeBase(decoder);
        if (!base) return base.error();
        return std::make_shared<PlainMediaLibraryInfo>(std::move(base->version), base->isTestedVersion);
    }
};

inline constexpr char kPhotosLibraryInfoClassName[] = "PhotosLibraryInfo";
inline constexpr char kIPhotoLibraryInfoClassName[] = "IPhotoLibraryInfo";
inline constexpr char kApertureLibraryInfoClassName[] = "ApertureLibraryInfo";

using PhotosLibraryInfo = PlainMediaLibraryInfo<NodeType::photosLibrary, kPhotosLibraryInfoClassName>;
using IPhotoLibraryInfo = PlainMediaLibraryInfo<NodeType::iPhotoLibrary, kIPhotoLibraryInfoClassName>;
using ApertureLibraryInfo = PlainMediaLibraryInfo<NodeType::apertureLibrary, kApertureLibraryInfoClassName>;

// The schema version in a Photos library's "database/DataModelVersion.plist" (or
// "Database/DataModelVersion.plist"), read inside security-scoped access to the library: the
// integer value of the number under "LibrarySchemaVersion" as a one-component release version.
// None when access cannot begin or neither file gives a number; never fails.
std::optional<Version> fetchPhotosLibraryVersion(const FileUrl& libraryURL, const std::filesystem::path& scanRoot = {});

// The format version of a Music/iTunes library: always 13.
std::optional<Version> fetchITunesLibraryVersion(const FileUrl& libraryURL);

}  // namespace quorin
