/*
 * Maps the source of added locations to the texts analytics reports and checks raw values before
 * they become enumerators. The enumerators' raw values are the indices of the label tables, so a
 * table and its enumeration must change together. Each constructor fixes the category, which then
 * decides how the stored integers are read.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"

#include <array>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

namespace quorin {

namespace {

// In the order of the enumerators: raw value 1, dragToAppIcon, gives "Drag to App Icon".
constexpr std::array<const char*, 3> kOutsideApplicationLabels = {"Drag and Drop", "Drag to App Icon", "Services Menu"};
constexpr std::array<const char*, 3> kWithinApplicationActions = {"Add Scan Location", "Add Suggested Scan Location",
                                                                  "Add Suggested Custom Location"};
// Indexed by the sender's raw value; a sender of 5 or above would make the lookup throw.
constexpr std::array<const char*, 5> kSenderLabels = {"Internal", "Click Plus", "Scan Menu Item", "Scan Menu Item Shortcut",
                                                      "Scan Touchbar"};

// Works only for enumerations numbered from 0 without gaps, with `count` their size: for a count
// of 3, 2 converts while 3 and -1 give none.
template <typename Enumeration, std::size_t count>
std::optional<Enumeration> sourceEnumerationFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(count)) return std::nullopt;
    return static_cast<Enumeration>(rawValue);
}

}  // namespace

// This enumeration has no label table to take its size from, so a new category needs the 2 raised
// by hand.
std::optional<ScanLocationsSourceCategory> scanLocationsSourceCategoryFromRawValue(int rawValue) {
    return sourceEnumerationFromRawValue<ScanLocationsSourceCategory, 2>(rawValue);
}

std::optional<ScanLocationsSourceOutsideApplication> scanLocationsSourceOutsideApplicationFromRawValue(int rawValue) {
    return sourceEnumerationFromRawValue<ScanLocationsSourceOutsideApplication, kOutsideApplicationLabels.size()>(rawValue);
}

std::optional<ScanLocationsSourceWithinApplication> scanLocationsSourceWithinApplicationFromRawValue(int rawValue) {
    return sourceEnumerationFromRawValue<ScanLocationsSourceWithinApplication, kWithinApplicationActions.size()>(rawValue);
}

// The sender stays empty here, so readers must look at the category before using it.
ScanLocationsSource::ScanLocationsSource(ScanLocationsSourceOutsideApplication origin)
    : category_(ScanLocationsSourceCategory::outsideApplication), constantValue_(static_cast<int>(origin)) {}

ScanLocationsSource::ScanLocationsSource(ScanLocationsSourceWithinApplication action, RouterActionSender sender)
    : category_(ScanLocationsSourceCategory::withinApplication),
      constantValue_(static_cast<int>(action)),
      associatedConstantValue_(static_cast<int>(sender)) {}

std::string ScanLocationsSource::analyticsLabel() const {
    if (category_ == ScanLocationsSourceCategory::outsideApplication) return kOutsideApplicationLabels.at(constantValue_);
    // The dereference relies on the inside constructor, which sets category and sender together.
    return kSenderLabels.at(static_cast<std::size_t>(*associatedConstantValue_));
}

std::string ScanLocationsSource::analyticsAction() const {
    // Every addition from outside reports the plain action of adding a location.
    if (category_ == ScanLocationsSourceCategory::outsideApplication) {
        return kWithinApplicationActions[static_cast<std::size_t>(ScanLocationsSourceWithinApplication::addScanLocation)];
    }
    return kWithinApplicationActions.at(constantValue_);
}

CustomDimensions ScanLocationsSource::customDimensions() const {
    return CustomDimensionsHolder::customDimensions(kCustomDimensionsTemplate);
}

}  // namespace quorin
