#pragma once
// Where the Duplicates Monitor page of the Preferences window reads, adds and removes the
// monitored locations; the application supplies it. kv: "scanLocations" (read-only), announced
// whenever the list changes. Main thread only.

#include <vector>

#include "PreferencesWorkflow/Sources/Pages/PreferencesScanLocationViewModel.h"
#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"

namespace quorin {

class PreferencesScanLocationsProvider : public kv::Object {
public:
    static constexpr const char* kScanLocationsKey = "scanLocations";

    virtual std::vector<PreferencesScanLocationViewModelPtr> scanLocations() const = 0;
    // The folders the user chose to monitor.
    virtual void addLocationsAt(const std::vector<FileUrl>& urls) = 0;
    virtual void removeLocation(const PreferencesScanLocationViewModel& location) = 0;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
