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

namespace quorin {

namespace {

namespace fsys = std::filesystem;

bool isFolder(const fsys::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool entryExists(const fsys::path& path) {
    std::error_code error;
    return fsys::exists(fsys::symlink_status(path, error));
}

// The dictionary of the first existing candidate; none when no candidate exists.
template <typename Reader>
std::optional<Value> readFirst(const std::vector<fsys::path>& candidates, Reader read, std::vector<Error>& problems) {
    for (const auto& candidate : candidates) {
        if (!entryExists(candidate)) continue;
        auto value = read(candidate);
        if (!value) {
            problems.push_back(value.error());
        } else if (!value->isObject()) {
            problems.push_back(Error(kPropertyListErrorDomain, static_cast<std::int64_t>(PropertyListError::malformed),
                                     escapePath(candidate) + " holds no dictionary"));
        } else {
            return std::move(*value);
        }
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

std::vector<std::string> Bundle::defaultPreferredLocalizations() {
    std::vector<std::string> names;
    auto add = [&](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (const auto& language : QLocale::system().uiLanguages()) {
        auto name = language.toStdString();
        std::replace(name.begin(), name.end(), '-', '_');
        add(name);
        add(name.substr(0, name.find('_')));
    }
    for (const char* fallback : {"en", "English", "Base"}) add(fallback);
    return names;
}

BundlePtr Bundle::open(const fsys::path& path, const std::vector<std::string>& preferredLocalizations,
                       const fsys::path& scanRoot) {
    if (!isFolder(path)) return nullptr;
    std::vector<Error> problems;
    auto readPlist = [&scanRoot](const fsys::path& file) { return readPropertyListFile(file, {}, scanRoot); };
    auto readStrings = [&scanRoot](const fsys::path& file) { return readStringsFile(file, {}, scanRoot); };

    auto info = readFirst({path / "Contents" / "Info.plist", path / "Resources" / "Info.plist", path / "Info.plist"},
                          readPlist, problems);

    std::vector<fsys::path> localized;
    for (const auto& name : preferredLocalizations) {
        for (const auto& resources : {path / "Contents" / "Resources", path / "Resources", path}) {
            localized.push_back(resources / (name + ".lproj") / "InfoPlist.strings");
        }
    }
    auto localizedInfo = readFirst(localized, readStrings, problems);

    return std::make_shared<const Bundle>(path, info.value_or(Value::object()), localizedInfo.value_or(Value::object()),
                                          std::move(problems));
}

}  // namespace quorin
