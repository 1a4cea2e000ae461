#pragma once
// One monitored location as the Duplicates Monitor page of the Preferences window lists it.
// Immutable; may be shared between threads.

#include <memory>

#include "FileModel/Sources/Preferences/ScanLocation.h"

namespace quorin {

class PreferencesScanLocationViewModel {
public:
    explicit PreferencesScanLocationViewModel(ScanLocationPtr scanLocation) : scanLocation_(std::move(scanLocation)) {}

    const ScanLocationPtr& scanLocation() const { return scanLocation_; }

private:
    ScanLocationPtr scanLocation_;
};

using PreferencesScanLocationViewModelPtr = std::shared_ptr<const PreferencesScanLocationViewModel>;

}  // namespace quorin
