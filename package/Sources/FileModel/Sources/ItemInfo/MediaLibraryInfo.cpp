/*
 * Archives the facts of a media library and finds the format version of a library. The concrete
 * kinds read their common part through decodeBase and then build themselves from it, as the base
 * cannot be made alone. The Photos version comes from a property list, where a file that gives no
 * usable number ends as no version, while the iTunes version is fixed.
 */
#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"

#include <cmath>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "Tools/Sources/Coding.h"

namespace quorin {

namespace {

// The version file holds a handful of keys.
constexpr PropertyListLimits kVersionFileLimits{64u * 1024u, 8, 256};

// Integers are returned directly because a double would round large ones: 9007199254740993 would
// become 9007199254740992. A real is cut towards zero, so 17.9 gives 17 and -17.9 gives -17.
std::optional<std::int64_t> integerValueOf(const Value& number) {
    if (number.isInteger()) return number.int64Value();
    if (!number.isNumber()) return std::nullopt;
    const double value = std::trunc(*number.doubleValue());
    // A real outside the 64-bit range has no integer value; such a file is damaged.
    if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) return std::nullopt;
    // The bounds lie just inside ±2^63, about 9.223e18, so the cast is defined for each value that
    // gets here.
    return static_cast<std::int64_t>(value);
}

}  // namespace

Result<void> MediaLibraryInfo::encode(archive::Encoder& encoder) const {
    tzEncodeJSONConvertableObject(encoder, version_, kVersionKey);
    encoder.encodeBool(kIsTestedVersionKey, isTestedVersion_);
    return {};
}

Result<MediaLibraryInfo::Decoded> MediaLibraryInfo::decodeBase(const archive::Decoder& decoder) {
    Decoded decoded;
    // The result wraps an optional: a failed read is an error, while an absent version passes on
    // as an empty value.
    auto version = tzDecodeOptionalJSONConvertableObject<Version>(decoder, kVersionKey);
    if (!version) return version.error();
    decoded.version = std::move(*version);
    auto tested = decoder.decodeBool(kIsTestedVersionKey);
    if (!tested) return tested.error();
    decoded.isTestedVersion = *tested;
    return decoded;
}

Result<void> ITunesLibraryInfo::encode(archive::Encoder& encoder) const {
    encoder.encodeBool(kIsDefaultKey, isDefault_);
    return MediaLibraryInfo::encode(encoder);
}

Result<std::shared_ptr<ITunesLibraryInfo>> ITunesLibraryInfo::decode(archive::Decoder& decoder) {
    auto isDefault = decoder.decodeBool(kIsDefaultKey);
    if (!isDefault) return isDefault.error();
    auto base = decodeBase(decoder);
    if (!base) return base.error();
    return std::make_shared<ITunesLibraryInfo>(*isDefault, std::move(base->version), base->isTestedVersion);
}

std::optional<Version> fetchPhotosLibraryVersion(const FileUrl& libraryURL, const std::filesystem::path& scanRoot) {
    std::optional<Version> version;
    // The lambda fills the outer variable, and its return leaves only the lambda. If it never
    // runs, the version stays empty.
    libraryURL.accessSecurityScopedResource("photos library version", [&] {
        for (const char* folder : {"database", "Database"}) {
            auto plist = readPropertyListFile(libraryURL.path() / folder / "DataModelVersion.plist", kVersionFileLimits, scanRoot);
            // An unreadable file, or one whose top level is no object, only moves the search to
            // the other spelling of the folder; the first number found wins.
            if (!plist || !plist->isObject()) continue;
            if (auto number = integerValueOf((*plist)["LibrarySchemaVersion"])) {
                version = Version({*number}, Version::Label::release);
                return;
            }
        }
    });
    return version;
}

std::optional<Version> fetchITunesLibraryVersion(const FileUrl&) { return Version::parse("13"); }

}  // namespace quorin
