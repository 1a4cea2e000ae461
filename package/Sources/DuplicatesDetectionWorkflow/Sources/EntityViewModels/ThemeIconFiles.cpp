/*
 * Finds an icon by probing the theme folders on disk in a fixed order and decoding the first file
 * that reads as an image. The constructor only stores the folders and themes; icon() does the
 * whole search anew on each call and keeps nothing, so a caller that needs an icon often should
 * hold on to the result.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ThemeIconFiles.h"

#include <array>

#include <QFile>
#include <QImageReader>

namespace quorin {

namespace {

// The order of these three lists is the order of preference; "scalable" comes last, after the
// smallest fixed size.
constexpr std::array<const char*, 7> kThemeIconSizes = {"256x256", "128x128", "96x96", "64x64", "48x48", "32x32", "scalable"};
constexpr std::array<const char*, 2> kThemeIconContexts = {"places", "devices"};
constexpr std::array<const char*, 2> kThemeIconExtensions = {".png", ".svg"};

std::optional<QImage> readThemeIconFile(const std::filesystem::path& file) {
    // The overload taking an error code does not throw on file system errors, so an unreachable
    // path simply counts as no icon.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) return std::nullopt;
    QImageReader reader(QFile::decodeName(file.c_str()));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace

ThemeIconFiles::ThemeIconFiles(xdg::Directories directories, std::vector<std::string> themes)
    : directories_(std::move(directories)), themes_(std::move(themes)) {}

std::optional<QImage> ThemeIconFiles::icon(const std::string& iconName) const {
    std::vector<std::filesystem::path> dataFolders{directories_.dataHome()};
    dataFolders.insert(dataFolders.end(), directories_.dataDirs().begin(), directories_.dataDirs().end());
    // The theme is the outermost loop, so a 32x32 icon of the first theme wins over a 256x256 one
    // of the second.
    for (const auto& theme : themes_) {
        for (const auto& dataFolder : dataFolders) {
            const auto themeFolder = dataFolder / "icons" / theme;
            std::error_code ignored;
            // Skipping an absent theme folder saves 7 * 2 * 2 = 28 file probes.
            if (!std::filesystem::is_directory(themeFolder, ignored)) continue;
            for (const char* size : kThemeIconSizes) {
                for (const char* context : kThemeIconContexts) {
                    for (const char* extension : kThemeIconExtensions) {
                        if (auto image = readThemeIconFile(themeFolder / size / context / (iconName + extension))) return image;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace quorin
