#pragma once
// What the user feeds into a scan: the session's scan locations, which of the folders the user
// offers may become new ones, and the adding of them.
//
// Acceptable: an existing folder (a symbolic link is not one) that is not already a location (paths
// compared normalised: "//", "/./" and a trailing "/" do not count) and not an application bundle,
// which the user can enter, or which is a package, or any such folder when unreadable ones are
// allowed. A folder inside or around a location is acceptable. An item whose facts cannot be read
// is refused and logged; one that no longer exists is refused silently.
//
// Adding waits for the workflow's first load (a saved session may still be being restored), then
// adds to the session attached at that moment, on the main executor; it is dropped when there is
// no workflow, the load does not succeed, no session is attached then, or the model has gone.
//
// Main thread only. Its locations are read from the session on demand, so attaching and detaching
// have nothing to load or drop. Key-value keys: "scanLocations" (following the session's), and
// those of ProcessModel.

#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationCandidateFacts.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/ScanLocationInput.h"

namespace quorin {

class InputModel : public ProcessModel {
public:
    static constexpr const char* kRuntimeName = "DuplicatesDetectionWorkflow.InputModel";
    static constexpr const char* kScanLocationsKey = "scanLocations";
    static constexpr const char* kUnreadableLocationMessage = "Failed to get resource values for scan location: ";

    using ProcessModel::ProcessModel;

    // Locations overlapping existing ones are never refused for that alone.
    bool shouldCheckCollisionsOnAcceptingURLs() const { return false; }
    // The attached session's locations; none without a session.
    std::vector<QNScanLocationViewModelPtr> scanLocations() const;

    // The acceptable ones among `urls`, in their order.
    std::vector<FileUrl> acceptableURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable) const;
    // Each URL as an input without filters or custom names.
    void addScanLocationURLs(const std::vector<FileUrl>& urls);
    void addScanLocationInputs(std::vector<ScanLocationInput> inputs);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    // The file system's answer for one offered URL.
    virtual Result<ScanLocationCandidateFacts> candidateFacts(const FileUrl& url) const;

private:
    bool isAcceptable(const FileUrl& url, const std::vector<std::string>& locationPaths, bool allowsUnreadable) const;
};

}  // namespace quorin
