#pragma once
// Where added scan locations came from: from outside the application (a drop, an open request,
// the file manager's scan service) or from an action inside it, with the kind of control that sent
// the action. Travels with the locations through the router and names the analytics event of the
// addition: inside the application the label follows the sender, not the action.
//
// Immutable; made only through its two constructors, so every stored value is a known one.

#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "Tools/Sources/RouterActionSender.h"

namespace quorin {

enum class ScanLocationsSourceCategory : int { outsideApplication = 0, withinApplication = 1 };

enum class ScanLocationsSourceOutsideApplication : int {
    dragAndDrop = 0,    // dropped on a drop area of the detection window
    dragToAppIcon = 1,  // opened with the application
    servicesMenu = 2,   // the file manager's scan service
};

enum class ScanLocationsSourceWithinApplication : int {
    addScanLocation = 0,  // the add-location panel, and pasting
    addSuggestedScanLocation = 1,
    addSuggestedCustomLocation = 2,
};

// None for a raw value outside the enumeration.
std::optional<ScanLocationsSourceCategory> scanLocationsSourceCategoryFromRawValue(int rawValue);
std::optional<ScanLocationsSourceOutsideApplication> scanLocationsSourceOutsideApplicationFromRawValue(int rawValue);
std::optional<ScanLocationsSourceWithinApplication> scanLocationsSourceWithinApplicationFromRawValue(int rawValue);

class ScanLocationsSource {
public:
    static constexpr const char* kRuntimeName = "QNScanLocationsSource";
    // The analytics custom dimensions every addition carries.
    static constexpr const char* kCustomDimensionsTemplate = "cd2, cd4-6, cd11";

    explicit ScanLocationsSource(ScanLocationsSourceOutsideApplication origin);
    ScanLocationsSource(ScanLocationsSourceWithinApplication action, RouterActionSender sender);

    ScanLocationsSourceCategory sourceTypeCategory() const { return category_; }
    // The origin's raw value, of the enumeration the category names.
    int constantValue() const { return constantValue_; }
    // The sender's raw value inside the application; none outside it.
    std::optional<int> associatedConstantValue() const { return associatedConstantValue_; }

    std::string analyticsLabel() const;
    std::string analyticsAction() const;
    // The current values of the dimensions above, read from the shared holder at each call.
    CustomDimensions customDimensions() const;

private:
    ScanLocationsSourceCategory category_;
    int constantValue_;
    std::optional<int> associatedConstantValue_;
};

}  // namespace quorin
