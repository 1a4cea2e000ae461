#pragma once
// One scan location as the detection window lists it and as the saved session state keeps it: its
// specification (the location and its filters) and the custom name and image name it was added
// with, its shown name and icon, and paths inside it shortened to start with that name.
//
// Name: the custom name; else the name read from the location (ScanLocationDisplayProvider); else,
// until that read answers or when it failed, the last component of the location's path ("/" for
// the root). Image: the application image named by the custom image name, or none when there is no
// such image (a name with "/" or ".." never names one: it came from an archive and is not a path);
// else the icon read; else the provider's missing image. Reading a value that is not custom starts
// the read, once per object; its outcome, failure included, is final, and both keys are announced
// in one grouped change. A failed read is reported on standard output only. Main thread only.
//
// Equality and hash are those of the scan location alone: filters and custom names play no part.
//
// Archived as "QNScanLocationViewModel": "scanLocationSpecification", "customImageName" and
// "customLocationName" (each nil when absent). Archives of earlier versions hold "scanLocation"
// instead of a specification; it is read, when the specification cannot be, as that location
// without filters. Neither readable makes the view model undecodable. A custom name of another
// kind than text reads as absent.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationDisplayProvider.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationSpecification.h"
#include "Tools/Sources/FetchableValue.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/kv/Object.h"

namespace quorin {

class QNScanLocationViewModel : public kv::Object, public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNScanLocationViewModel";
    static constexpr const char* kScanLocationSpecificationKey = "scanLocationSpecification";
    static constexpr const char* kScanLocationKey = "scanLocation";
    static constexpr const char* kCustomImageNameKey = "customImageName";
    static constexpr const char* kCustomLocationNameKey = "customLocationName";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kImageKey = "image";

    // `specification` must not be null. Names and icons come from the provider current now.
    explicit QNScanLocationViewModel(ScanLocationSpecificationPtr specification);
    QNScanLocationViewModel(const QNScanLocationViewModel&) = delete;
    QNScanLocationViewModel& operator=(const QNScanLocationViewModel&) = delete;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    const ScanLocationSpecificationPtr& scanLocationSpecification() const { return scanLocationSpecification_; }
    const ScanLocationPtr& scanLocation() const { return scanLocationSpecification_->scanLocation(); }
    const std::optional<FileUrl>& url() const { return scanLocation()->url(); }

    const std::optional<std::string>& customImageName() const { return customImageName_; }
    void setCustomImageName(std::optional<std::string> name) { assign(kCustomImageNameKey, customImageName_, std::move(name)); }
    const std::optional<std::string>& customLocationName() const { return customLocationName_; }
    void setCustomLocationName(std::optional<std::string> name) {
        assign(kCustomLocationNameKey, customLocationName_, std::move(name));
    }

    // Reading may start the read of the location's name and icon.
    std::optional<std::string> name() const;
    std::optional<QImage> image() const;
    bool isFetchingURLData() const { return isFetchingURLData_; }
    const std::string& lastResortName() const;
    void setLastResortName(std::string name) { lastResortName_ = std::move(name); }
    // Starts the read unless one is under way or done.
    void fetchURLDataIfNeeded() const;

    // `path` with the location's own path replaced by its name, when `path` is the location or
    // inside it (whole components, both normalised: "//", "/./" and a trailing "/" do not count);
    // any other path unchanged. None without a name or a URL.
    std::optional<std::string> relativePath(const std::string& path) const;

    std::size_t hash() const { return scanLocation()->hash(); }
    friend bool operator==(const QNScanLocationViewModel& a, const QNScanLocationViewModel& b) {
        return *a.scanLocation() == *b.scanLocation();
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNScanLocationViewModel>> decode(archive::Decoder& decoder);

private:
    // Stores the read's outcome inside one grouped notice of "image" and "name".
    void applyFetchedValues(FetchableValue<QImage> image, FetchableValue<std::string> name) const;

    ScanLocationSpecificationPtr scanLocationSpecification_;
    std::shared_ptr<const ScanLocationDisplayProvider> displayProvider_;
    // The getters are const for key-value reading, yet start the read and keep its outcome.
    mutable bool isFetchingURLData_ = false;
    mutable std::optional<std::string> lastResortName_;
    mutable FetchableValue<QImage> image_;
    std::optional<std::string> customImageName_;
    mutable FetchableValue<std::string> name_;
    std::optional<std::string> customLocationName_;
    // Last, so that it goes first: a read still under way is then never delivered.
    dispatch::ReleasePool releasePool_;
};

using QNScanLocationViewModelPtr = std::shared_ptr<QNScanLocationViewModel>;

}  // namespace quorin
