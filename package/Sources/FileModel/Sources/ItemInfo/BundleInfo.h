#pragma once
// BundleInfo: identifier, name and version of a bundle (an application, or a media library whose
// version it carries). Immutable; archived as "BundleInfo" with "localizedName",
// "bundleIdentifier", "displayVersion" (nil when absent) and "arrangeVersion" (the Version's JSON
// form, left out when absent). The bundle it was read from is never archived.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "FileModel/Sources/ItemInfo/Bundle.h"
#include "Tools/Sources/Version.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class BundleInfo;
using BundleInfoPtr = std::shared_ptr<const BundleInfo>;

class BundleInfo final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "BundleInfo";
    static constexpr const char* kLocalizedNameKey = "localizedName";
    static constexpr const char* kBundleIdentifierKey = "bundleIdentifier";
    static constexpr const char* kArrangeVersionKey = "arrangeVersion";
    static constexpr const char* kDisplayVersionKey = "displayVersion";

    struct Fields {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> localizedName;
        std::optional<Version> arrangeVersion;
        std::optional<std::string> displayVersion;
        BundlePtr bundle;
    };

    // Null only when all five are absent.
    static BundleInfoPtr make(Fields fields);
    // The facts of the bundle at `path`; null when it is no bundle (see Bundle::open). The info
    // dictionary with the localised entries laid over it gives the identifier
    // ("CFBundleIdentifier"), the name ("CFBundleName", else the folder's last path component) and
    // the version text ("CFBundleShortVersionString", else "CFBundleVersion"), parsed for ordering.
    static BundleInfoPtr read(const std::filesystem::path& path,
                              const std::vector<std::string>& preferredLocalizations = Bundle::defaultPreferredLocalizations(),
                              const std::filesystem::path& scanRoot = {},
                              const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

    // The names of a Music/iTunes library's database file.
    static const std::set<std::string>& iTunesDBFileNames();

    const std::optional<std::string>& bundleIdentifier() const { return fields_.bundleIdentifier; }
    const std::optional<std::string>& localizedName() const { return fields_.localizedName; }
    const std::optional<Version>& arrangeVersion() const { return fields_.arrangeVersion; }
    const std::optional<std::string>& displayVersion() const { return fields_.displayVersion; }
    const BundlePtr& bundle() const { return fields_.bundle; }

    // An identifier that is present and not empty.
    bool isValidAppBundle() const;
    // The same facts with `version` for ordering and its description for display.
    BundleInfoPtr updateVersion(const Version& version) const;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<BundleInfo>> decode(archive::Decoder& decoder);

    explicit BundleInfo(Fields fields) : fields_(std::move(fields)) {}

private:
    Fields fields_;
};

}  // namespace quorin
