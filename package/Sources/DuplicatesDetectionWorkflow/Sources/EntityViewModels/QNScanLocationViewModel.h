#pragma once
// One scan location as the detection window lists it and as the saved session state keeps it: its
// specification (the location and its filters) and the custom name and image name it was added
// with. Name and icon resolution and the shortened paths come with the window's view models.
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

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ScanLocationSpecification.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/kv/Object.h"

namespace quorin {

class QNScanLocationViewModel : public kv::Object, public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNScanLocationViewModel";
    static constexpr const char* kScanLocationSpecificationKey = "scanLocationSpecification";
    static constexpr const char* kScanLocationKey = "scanLocation";
    static constexpr const char* kCustomImageNameKey = "customImageName";
    static constexpr const char* kCustomLocationNameKey = "customLocationName";

    // `specification` must not be null.
    explicit QNScanLocationViewModel(ScanLocationSpecificationPtr specification);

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

    std::size_t hash() const { return scanLocation()->hash(); }
    friend bool operator==(const QNScanLocationViewModel& a, const QNScanLocationViewModel& b) {
        return *a.scanLocation() == *b.scanLocation();
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<QNScanLocationViewModel>> decode(archive::Decoder& decoder);

private:
    ScanLocationSpecificationPtr scanLocationSpecification_;
    std::optional<std::string> customImageName_;
    std::optional<std::string> customLocationName_;
};

using QNScanLocationViewModelPtr = std::shared_ptr<QNScanLocationViewModel>;

}  // namespace quorin
