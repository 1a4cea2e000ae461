#pragma once
// The two screens of the location-selection phase: one for an empty list of scan locations, one for
// a list with locations. Both offer adding locations and accept the URLs the input model accepts
// while adding is enabled; removing is enabled for a non-empty choice; start scan and start over
// are enabled only with locations.

#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

namespace quorin {

class LocationsSelectionPhase;

class BaseLocationsSelectionScreen : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNBaseLocationsSelectionScreen";
    static constexpr const char* kName = "Add Folders";

    BaseLocationsSelectionScreen(Spec spec, std::weak_ptr<LocationsSelectionPhase> phase);

    std::shared_ptr<LocationsSelectionPhase> phase() const { return phase_.lock(); }
    void setPhase(std::weak_ptr<LocationsSelectionPhase> phase) { phase_ = std::move(phase); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return kName; }

    RouterValidationResult validationOfAddScanLocations() const override { return RouterValidationResult::enabled; }
    RouterValidationResult validationOfStartScan() const override { return RouterValidationResult::disabled; }
    RouterValidationResult validateRemoveScanLocations(const std::vector<ScanLocationPtr>& scanLocations, Router&) const override;
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable,
                                                            Router& router) const override {
        return acceptableURLsWhileAddingIsEnabled(urls, allowsUnreadable, router);
    }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::weak_ptr<LocationsSelectionPhase> phase_;
};

class NoneLocationsSelectionScreen final : public BaseLocationsSelectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNNoneLocationsSelectionScreen";
    using BaseLocationsSelectionScreen::BaseLocationsSelectionScreen;

    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::disabled; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class SomeLocationsSelectionScreen final : public BaseLocationsSelectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNSomeLocationsSelectionScreen";
    using BaseLocationsSelectionScreen::BaseLocationsSelectionScreen;

    RouterValidationResult validationOfStartScan() const override { return RouterValidationResult::enabled; }
    RouterValidationResult validationOfStartOverWorkflow() const override { return RouterValidationResult::enabled; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
