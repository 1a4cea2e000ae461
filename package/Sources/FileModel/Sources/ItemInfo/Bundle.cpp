/*
 * Finds and reads the two dictionaries of a bundle folder. Bundle::open() first settles whether
 * the folder can be opened, then builds ordered candidate lists and takes the first entry that
 * exists in each. Lookups go through one held folder descriptor when a scan root is given and
 * through plain paths otherwise; the file readers get the same root and identity. Read problems of
 * both dictionaries collect in one list, which is handed to the finished Bundle.
 */
#include "FileModel/Sources/ItemInfo/Bundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <system_error>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"
#include "FileModel/Sources/PropertyList/StringsFile.h"
#include "platform/error/EscapedText.h"
#include "platform/fs/BeneathOpener.h"
#include "platform/fs/Descriptor.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/KeptFolders.h"
#include "platform/fs/SystemCalls.h"

namespace quorin {

namespace {

namespace fsys = std::filesystem;

// The bundle's folder as its entries are looked up. Below a scan root it is opened beneath the
// root's folder (the one the walk opened, when its identity is given), one descriptor held, and
// every entry is looked up beneath it without following a link; without one, by path.
class BundleFolder {
public:
    BundleFolder(const fsys::path& path, const fsys::path& scanRoot, const std::optional<fs::FileIdentity>& rootIdentity)
        : path_(path) {
        if (scanRoot.empty()) {
            // Opened only to learn whether it can be. O_NOFOLLOW refuses a link in the last path
            // component alone, and O_DIRECTORY refuses anything that is no folder.
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) return;
            ::close(fd);
            // folder_ stays invalid on this branch, which is what makes holds() look entries up by
            // path.
            found_ = true;
            return;
        }
        const auto relative = fs::relativePathBelow(scanRoot, path);
        if (!relative) return;
        const auto calls = fs::liveSystemCalls();
        fs::Descriptor root(fs::openRootFolder(scanRoot, rootIdentity, *calls), calls);
        if (!root.valid()) return;
        // The bundle is the scan root itself, so the root's descriptor serves directly.
        if (relative->empty()) {
            folder_ = std::move(root);
        } else {
            // O_PATH gives a starting point for lookups without needing read permission on the
            // folder.
            folder_ = fs::Descriptor(opener().open(root.get(), *relative, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), calls);
        }
        found_ = folder_.valid();
    }

    bool found() const { return found_; }

    // Whether `entry`, a path below the bundle's, names anything (a link counts, unfollowed).
    bool holds(const fsys::path& entry) const {
        if (!folder_.valid()) {
            std::error_code error;
            // symlink_status() looks at the link itself, so a dangling link exists too. An error
            // here does not throw and counts as absent.
            return fsys::exists(fsys::symlink_status(entry, error));
        }
        const auto relative = fs::relativePathBelow(path_, entry);
        // An empty relative path is the bundle folder itself, not an entry of it.
        if (!relative || relative->empty()) return false;
        // With O_PATH the entry is located but not opened for reading. A FIFO cannot block here,
        // and a file without read permission still counts as present, so its failure shows up when
        // it is read.
        const int fd = opener().open(folder_.get(), *relative, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

private:
    static const fs::BeneathOpener& opener() {
        static const fs::BeneathOpener beneath;
        return beneath;
    }

    // A reference, so the path given to the constructor must outlive this object; in
    // Bundle::open() it is the caller's argument.
    const fsys::path& path_;
    fs::Descriptor folder_;
    bool found_ = false;
};

// The dictionary of the first existing candidate; none when no candidate exists.
template <typename Reader>
std::optional<Value> readFirst(const BundleFolder& folder, const std::vector<fsys::path>& candidates, Reader read,
                               std::vector<Error>& problems) {
    for (const auto& candidate : candidates) {
        if (!folder.holds(candidate)) continue;
        auto value = read(candidate);
        if (!value) {
            problems.push_back(value.error());
        } else if (!value->isObject()) {
            // A readable list whose root is, say, an array gets the same code as a malformed one,
            // and the text tells them apart.
            problems.push_back(Error(kPropertyListErrorDomain, static_cast<std::int64_t>(PropertyListError::malformed),
                                     escapePath(candidate) + " holds no dictionary"));
        } else {
            return std::move(*value);
        }
        // The first candidate that exists decides, even when it fails. A broken
        // "Contents/Info.plist" gives one problem and no dictionary, although a good "Info.plist"
        // may lie beside it.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Bundle::Bundle(fsys::path path, Value infoDictionary, Value localizedInfoDictionary, std::vector<Error> problems)
    : path_(std::move(path)),
      infoDictionary_(std::move(infoDictionary)),
      localizedInfoDictionary_(std::move(localizedInfoDictionary)),
      problems_(std::move(problems)) {}

// Order is preference and duplicates are dropped: system languages pt-BR and en-US give pt_BR, pt,
// en_US, en, English, Base.
std::vector<std::string> Bundle::defaultPreferredLocalizations() {
    std::vector<std::string> names;
    auto add = [&](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (const auto& language : QLocale::system().uiLanguages()) {
        auto name = language.toStdString();
        std::replace(name.begin(), name.end(), '-', '_');
        add(name);
        // Without an underscore, find() returns npos and substr() the whole name, which add() then
        // drops as a duplicate.
        add(name.substr(0, name.find('_')));
    }
    for (const char* fallback : {"en", "English", "Base"}) add(fallback);
    return names;
}

BundlePtr Bundle::open(const fsys::path& path, const std::vector<std::string>& preferredLocalizations,
                       const fsys::path& scanRoot, const std::optional<fs::FileIdentity>& rootIdentity) {
    const BundleFolder folder(path, scanRoot, rootIdentity);
    if (!folder.found()) return nullptr;
    std::vector<Error> problems;
    auto readPlist = [&](const fsys::path& file) { return readPropertyListFile(file, {}, scanRoot, rootIdentity); };
    auto readStrings = [&](const fsys::path& file) { return readStringsFile(file, {}, scanRoot, rootIdentity); };

    auto info = readFirst(folder, {path / "Contents" / "Info.plist", path / "Resources" / "Info.plist", path / "Info.plist"},
                          readPlist, problems);

    std::vector<fsys::path> localized;
    // The name is the outer loop, so language outranks place: with pt_BR before en, a pt_BR folder
    // directly in the bundle beats an en folder under "Contents/Resources".
    for (const auto& name : preferredLocalizations) {
        for (const auto& resources : {path / "Contents" / "Resources", path / "Resources", path}) {
            localized.push_back(resources / (name + ".lproj") / "InfoPlist.strings");
        }
    }
    auto localizedInfo = readFirst(folder, localized, readStrings, problems);

    // A dictionary that was missing or failed becomes an empty object here, so users of the Bundle
    // need not tell the two apart from the dictionary alone.
    return std::make_shared<const Bundle>(path, info.value_or(Value::object()), localizedInfo.value_or(Value::object()),
                                          std::move(problems));
}

}  // namespace quorin
