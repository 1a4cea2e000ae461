/*
 * Supplies the shared part of the two location-selection screens: the weak link to their phase,
 * the check for removing locations, and the property tables. The tables form a chain from each
 * concrete screen through the common base to the general screen table.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"

namespace quorin {

BaseLocationsSelectionScreen::BaseLocationsSelectionScreen(Spec spec, std::weak_ptr<LocationsSelectionPhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

// Gives null once the phase is gone, because phase() locks a weak pointer.
std::shared_ptr<BaseDuplicatesDetectionPhase> BaseLocationsSelectionScreen::basePhase() const { return phase(); }

// Only the size of the choice counts: no locations gives disabled, one or more gives enabled. The
// router is not consulted.
RouterValidationResult BaseLocationsSelectionScreen::validateRemoveScanLocations(const std::vector<ScanLocationPtr>& scanLocations,
                                                                                 Router&) const {
    return scanLocations.empty() ? RouterValidationResult::disabled : RouterValidationResult::enabled;
}

const kv::PropertyTable& BaseLocationsSelectionScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<BaseLocationsSelectionScreen>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName).build();
    return t;
}

// Building this table first builds the base one, which is fetched as an argument. Each is made
// once and then reused.
const kv::PropertyTable& NoneLocationsSelectionScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<NoneLocationsSelectionScreen>(&BaseLocationsSelectionScreen::table(), kRuntimeName).build();
    return t;
}

const kv::PropertyTable& SomeLocationsSelectionScreen::table() {
    static const auto t =
        kv::PropertyTableBuilder<SomeLocationsSelectionScreen>(&BaseLocationsSelectionScreen::table(), kRuntimeName).build();
    return t;
}

}  // namespace quorin
