#pragma once
// The application's names and icons of scan locations, read from the file system on a background
// pool:
// - name: the volume's label for a mount point that has one, else the last path component ("/"
//   for the root);
// - icon: the icon theme's "drive-harddisk" for a mount point, "user-home" for the home folder,
//   "folder" for other folders (ThemeIconFiles); for a folder the theme has no icon for, the
//   folder picture of the named images ("FolderIcon"); nothing of its own for anything else.
// Symbolic links are described as themselves. A location that cannot be examined fails the read.
//
// Named images: the module's compiled-in images ("Images/<name>.png" in its bundle), then the
// lookup it is given, through which the window layer supplies the other names the workflow hands
// out (the folder picture, the sidebar icons).
// Own it through a shared_ptr: a read under way keeps the provider alive.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationDisplayProvider.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ThemeIconFiles.h"
#include "platform/error/Result.h"
#include "platform/xdg/Directories.h"

namespace quorin {

class FileSystemScanLocationDisplayProvider final : public ScanLocationDisplayProvider {
public:
    // The label of the file system mounted at a folder; none when it has none.
    using VolumeLabelLookup = std::function<std::optional<std::string>(const std::filesystem::path& mountPoint)>;
    // An image by name; none when it has none.
    using NamedImageLookup = std::function<std::optional<QImage>(const std::string& name)>;
    static constexpr const char* kFolderImageName = "FolderIcon";

    // The label the system reports for the volume mounted there.
    static std::optional<std::string> systemVolumeLabel(const std::filesystem::path& mountPoint);

    FileSystemScanLocationDisplayProvider(xdg::Directories directories, std::vector<std::string> themes,
                                          VolumeLabelLookup volumeLabel, NamedImageLookup otherImages = nullptr);
    // The process's folders and the usual themes and system labels.
    static std::shared_ptr<const FileSystemScanLocationDisplayProvider> makeDefault(NamedImageLookup otherImages = nullptr);

    dispatch::Future<ScanLocationDisplayValues> displayValues(const FileUrl& url) const override;
    std::optional<QImage> namedImage(const std::string& resourceName) const override;
    QImage missingImage() const override;

    // The read itself, on the calling thread.
    Result<ScanLocationDisplayValues> readDisplayValues(const FileUrl& url) const;

private:
    std::shared_ptr<const ThemeIconFiles> themeIcons_;
    std::filesystem::path home_;
    VolumeLabelLookup volumeLabel_;
    NamedImageLookup otherImages_;
};

}  // namespace quorin
