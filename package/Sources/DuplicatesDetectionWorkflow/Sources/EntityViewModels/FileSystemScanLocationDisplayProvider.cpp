/*
 * Builds the name and icon of a scan location from its resource values, a volume label lookup and
 * the theme's icon files. displayValues queues readDisplayValues on a background executor and
 * returns a future at once; a failed read travels through the same promise as its error. The image
 * lookup doubles as the last resort for a folder's icon. Both lookups given to the constructor can
 * therefore be called on a pool thread.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"

#include <QFile>
#include <QImageReader>
#include <QStorageInfo>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "base/Sources/URLResourceValues.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

// A key absent from the values counts as false.
bool resourceFlag(const ResourceValues& values, const char* key) {
    auto found = values.find(key);
    return found != values.end() && std::get<bool>(found->second);
}

}  // namespace

// Qt also describes the enclosing volume for a path inside one, so readDisplayValues asks for a
// label only after the volume flag is set.
std::optional<std::string> FileSystemScanLocationDisplayProvider::systemVolumeLabel(const std::filesystem::path& mountPoint) {
    const QStorageInfo storage(QFile::decodeName(mountPoint.c_str()));
    if (!storage.isValid() || storage.name().isEmpty()) return std::nullopt;
    return storage.name().toStdString();
}

// `directories` is passed on without a move because home_ is still read from it afterwards.
FileSystemScanLocationDisplayProvider::FileSystemScanLocationDisplayProvider(xdg::Directories directories,
                                                                             std::vector<std::string> themes,
                                                                             VolumeLabelLookup volumeLabel, NamedImageLookup otherImages)
    : themeIcons_(std::make_shared<const ThemeIconFiles>(directories, std::move(themes))),
      home_(directories.home()),
      volumeLabel_(std::move(volumeLabel)),
      otherImages_(std::move(otherImages)) {}

std::shared_ptr<const FileSystemScanLocationDisplayProvider> FileSystemScanLocationDisplayProvider::makeDefault(NamedImageLookup otherImages) {
    return std::make_shared<const FileSystemScanLocationDisplayProvider>(*xdg::Directories::current(), ThemeIconFiles::defaultThemes(),
                                                                         &systemVolumeLabel, std::move(otherImages));
}

Result<ScanLocationDisplayValues> FileSystemScanLocationDisplayProvider::readDisplayValues(const FileUrl& url) const {
    auto values = readResourceValues(url, {QNURLIsDirectoryKey, QNURLIsVolumeKey, QNURLNameKey});
    if (!values) return values.error();
    const bool isVolume = resourceFlag(*values, QNURLIsVolumeKey);
    const bool isFolder = resourceFlag(*values, QNURLIsDirectoryKey);
    ScanLocationDisplayValues display;
    if (isVolume) display.localizedName = volumeLabel_(url.path());
    // Reached for a volume without a label as well as for ordinary locations.
    if (!display.localizedName) display.localizedName = std::get<std::string>(values->at(QNURLNameKey));
    // The special cases come first: a home folder that is itself a mount point gets the drive
    // icon.
    if (isVolume) {
        display.effectiveIcon = themeIcons_->icon("drive-harddisk");
    } else if (isFolder && normalizedPathComponents(url.path().native()) == normalizedPathComponents(home_.native())) {
        display.effectiveIcon = themeIcons_->icon("user-home");
    }
    // An icon the theme lacks leaves the field empty, so a home folder without "user-home" tries
    // "folder" and then the named image.
    if (!display.effectiveIcon && isFolder) display.effectiveIcon = themeIcons_->icon("folder");
    if (!display.effectiveIcon && isFolder) display.effectiveIcon = namedImage(kFolderImageName);
    return display;
}

// Needs a provider already owned by a shared_ptr, since shared_from_this throws otherwise.
dispatch::Future<ScanLocationDisplayValues> FileSystemScanLocationDisplayProvider::displayValues(const FileUrl& url) const {
    dispatch::Promise<ScanLocationDisplayValues> promise;
    // The read holds what it uses, so it may outlive the provider.
    auto self = std::static_pointer_cast<const FileSystemScanLocationDisplayProvider>(shared_from_this());
    dispatch::backgroundExecutor(dispatch::QoS::utility)->execute([self, url, promise] { promise.complete(self->readDisplayValues(url)); });
    return promise.future();
}

std::optional<QImage> FileSystemScanLocationDisplayProvider::namedImage(const std::string& resourceName) const {
    QImageReader reader(workflowImagePath(resourceName));
    QImage image = reader.read();
    // A missing file and one that cannot be decoded both give a null image and go on to the other
    // lookup, which is tested first because calling an empty std::function throws.
    if (!image.isNull()) return image;
    if (otherImages_) return otherImages_(resourceName);
    return std::nullopt;
}

QImage FileSystemScanLocationDisplayProvider::missingImage() const { return missingIcon(); }

}  // namespace quorin
