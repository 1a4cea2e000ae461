#pragma once
// The saved part of a detection session: its scan locations (in the order the user added them) and
// its status. A settings object: every change is announced with the storage change notice, on
// which the session schedules a write of its state file.
//
// Archived under "scanLocations" (the view models) and "status". A damaged or missing list reads
// as no locations; a status that cannot be read (a scanning status among them, which the state file
// never stores) makes the whole state undecodable, so the file is treated as damaged.

#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStatus.h"
#include "Tools/Sources/StorageClass.h"

namespace quorin {

class DuplicatesDetectionSessionState final : public StorageClass<DuplicatesDetectionSessionState> {
public:
    using ScanLocationViewModels = std::vector<QNScanLocationViewModelPtr>;
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSessionState";
    static constexpr const char* kScanLocationsKey = "scanLocations";
    static constexpr const char* kStatusKey = "status";

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    const ScanLocationViewModels& scanLocations() const { return scanLocations_; }
    void setScanLocations(ScanLocationViewModels scanLocations) { assign(kScanLocationsKey, scanLocations_, std::move(scanLocations)); }
    const DuplicatesDetectionSessionStatusPtr& status() const { return status_; }
    void setStatus(DuplicatesDetectionSessionStatusPtr status) { assign(kStatusKey, status_, std::move(status)); }

    // The scan location of each view model, in order.
    std::vector<ScanLocationPtr> scanLocationObjects() const;

    // The status is valid and, for a state read back from a file, there is a location to scan.
    bool isValid() const;

    // Fails when the status cannot be read; see above.
    static Result<std::shared_ptr<DuplicatesDetectionSessionState>> decode(archive::Decoder& decoder);

private:
    ScanLocationViewModels scanLocations_;
    DuplicatesDetectionSessionStatusPtr status_ = std::make_shared<const SelectingLocationsStatus>();
};

using DuplicatesDetectionSessionStatePtr = std::shared_ptr<DuplicatesDetectionSessionState>;

}  // namespace quorin
