#pragma once
// A folder read as a bundle in the macOS layout, as such folders are found on Linux disks (copied
// applications, media libraries, document packages): its info dictionary and its localised info
// dictionary.
//
// - Any folder that can be opened is a bundle; one without an Info.plist has an empty info
//   dictionary (library packages have none). A symbolic link is not followed: it is no bundle.
// - The info dictionary is the first of "Contents/Info.plist", "Resources/Info.plist" and
//   "Info.plist" that exists. The localised one is "InfoPlist.strings" in the "<name>.lproj"
//   folder of the first preferred localisation that has one, under "Contents/Resources",
//   "Resources" or the folder itself.
// - Every file is read with the property-list caps; a file that exists but cannot be read or
//   parsed leaves its dictionary empty and its error in `problems()` for the caller to report.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/Value.h"
#include "platform/error/Error.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

class Bundle;
using BundlePtr = std::shared_ptr<const Bundle>;

class Bundle {
public:
    // The system's user-interface languages ("pt_BR" and "pt" for pt-BR), then "en", "English", "Base".
    static std::vector<std::string> defaultPreferredLocalizations();

    // Null when the path is not a folder that can be opened.
    // `scanRoot`: the scan root the bundle lies below. The bundle, and every file of it, is found
    // and opened beneath it without following a link; `rootIdentity`, when given, is the folder
    // the walk opened there, and a root that is another folder now gives no bundle.
    static BundlePtr open(const std::filesystem::path& path,
                          const std::vector<std::string>& preferredLocalizations = defaultPreferredLocalizations(),
                          const std::filesystem::path& scanRoot = {},
                          const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

    const std::filesystem::path& path() const { return path_; }
    const Value& infoDictionary() const { return infoDictionary_; }
    const Value& localizedInfoDictionary() const { return localizedInfoDictionary_; }
    const std::vector<Error>& problems() const { return problems_; }

    Bundle(std::filesystem::path path, Value infoDictionary, Value localizedInfoDictionary, std::vector<Error> problems);

private:
    std::filesystem::path path_;
    Value infoDictionary_;
    Value localizedInfoDictionary_;
    std::vector<Error> problems_;
};

}  // namespace quorin
