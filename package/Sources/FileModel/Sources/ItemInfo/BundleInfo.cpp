/*
 * Derives a bundle's identifier, name and version from its dictionaries and archives them. read()
 * opens the bundle, merges its dictionaries, fills a Fields value with fallbacks and passes it to
 * make(), which refuses a wholly empty one. An object is not altered after that: updateVersion()
 * builds a new one from a copy of the fields.
 */
#include "FileModel/Sources/ItemInfo/BundleInfo.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

namespace {

// The info dictionary with every localised entry laid over it.
Value mergedInfo(const Bundle& bundle) {
    // A copy, so the bundle's own dictionary stays as it was read. A localised key replaces the
    // plain one, and keys found only there are added.
    Value merged = bundle.infoDictionary();
    const auto& localized = bundle.localizedInfoDictionary();
    for (const auto& key : localized.keys()) merged.set(key, localized[key]);
    return merged;
}

}  // namespace

BundleInfoPtr BundleInfo::make(Fields fields) {
    if (!fields.bundleIdentifier && !fields.localizedName && !fields.arrangeVersion && !fields.displayVersion &&
        !fields.bundle) {
        return nullptr;
    }
    return std::make_shared<const BundleInfo>(std::move(fields));
}

BundleInfoPtr BundleInfo::read(const std::filesystem::path& path, const std::vector<std::string>& preferredLocalizations,
                               const std::filesystem::path& scanRoot,
                               const std::optional<fs::FileIdentity>& rootIdentity) {
    auto bundle = Bundle::open(path, preferredLocalizations, scanRoot, rootIdentity);
    if (!bundle) return nullptr;
    const Value info = mergedInfo(*bundle);

    Fields fields;
    fields.bundleIdentifier = info["CFBundleIdentifier"].stringValue();
    fields.localizedName = info["CFBundleName"].stringValue();
    if (!fields.localizedName) fields.localizedName = path.lexically_normal().filename().string();
    // lexically_normal() keeps a trailing slash, so "/Apps/Foo.app/" has an empty filename(); its
    // parent_path() is "/Apps/Foo.app", which gives "Foo.app".
    if (fields.localizedName->empty()) fields.localizedName = path.lexically_normal().parent_path().filename().string();
    auto versionText = info["CFBundleShortVersionString"].stringValue();
    if (!versionText) versionText = info["CFBundleVersion"].stringValue();
    if (versionText) fields.arrangeVersion = Version::parse(*versionText);
    // Display keeps the text as the bundle wrote it, while ordering uses the parsed form.
    fields.displayVersion = versionText;
    // Setting the bundle means make() has at least one field and cannot return null here.
    fields.bundle = std::move(bundle);
    return make(std::move(fields));
}

// Built once on first use, so the returned reference stays valid between calls. Lookups in the set
// are case-sensitive.
const std::set<std::string>& BundleInfo::iTunesDBFileNames() {
    static const std::set<std::string> names{"Music Library.musiclibrary", "iTunes Library.itl"};
    return names;
}

bool BundleInfo::isValidAppBundle() const { return fields_.bundleIdentifier && !fields_.bundleIdentifier->empty(); }

// Both version fields change together, so display and ordering agree. The copy shares the same
// bundle, and the result is not null because arrangeVersion is set.
BundleInfoPtr BundleInfo::updateVersion(const Version& version) const {
    Fields fields = fields_;
    fields.arrangeVersion = version;
    fields.displayVersion = version.description();
    return make(std::move(fields));
}

Result<void> BundleInfo::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, fields_.localizedName, kLocalizedNameKey);
    tzEncodeObject(encoder, fields_.bundleIdentifier, kBundleIdentifierKey);
    tzEncodeJSONConvertableObject(encoder, fields_.arrangeVersion, kArrangeVersionKey);
    tzEncodeObject(encoder, fields_.displayVersion, kDisplayVersionKey);
    return {};
}

// Constructs the object directly instead of through make(), so an archive with every value absent
// still gives an object rather than null. Its bundle is null, as encode() writes none.
Result<std::shared_ptr<BundleInfo>> BundleInfo::decode(archive::Decoder& decoder) {
    Fields fields;
    auto name = tzDecodeOptionalString(decoder, kLocalizedNameKey);
    if (!name) return name.error();
    fields.localizedName = *name;
    auto identifier = tzDecodeOptionalString(decoder, kBundleIdentifierKey);
    if (!identifier) return identifier.error();
    fields.bundleIdentifier = *identifier;
    auto version = tzDecodeOptionalJSONConvertableObject<Version>(decoder, kArrangeVersionKey);
    if (!version) return version.error();
    fields.arrangeVersion = *version;
    auto display = tzDecodeOptionalString(decoder, kDisplayVersionKey);
    if (!display) return display.error();
    fields.displayVersion = *display;
    return std::make_shared<BundleInfo>(std::move(fields));
}

}  // namespace quorin
