#pragma once
// The system photo library. Linux has no system-wide photo library, so every lookup answers
// "none": no library URL, and no package is the system library. Libraries copied from another
// machine are still recognised by their type identifier elsewhere; they are never "the system one".

#include <filesystem>
#include <optional>

namespace quorin {

struct PhotoLibraryLookups {
    static std::optional<std::filesystem::path> systemLibraryURL();
    static bool itemAtUrlIsSystemPhotosLibrary(const std::filesystem::path& url);
};

class PhotoLibraryPropertiesExtractor {
public:
    explicit PhotoLibraryPropertiesExtractor(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const { return url_; }
    bool isSystemLibrary() const { return PhotoLibraryLookups::itemAtUrlIsSystemPhotosLibrary(url_); }

private:
    std::filesystem::path url_;
};

}  // namespace quorin
