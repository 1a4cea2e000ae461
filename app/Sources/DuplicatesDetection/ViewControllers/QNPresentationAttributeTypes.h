#pragma once
// The values the detection window's screens answer and its main circle, logo and achievements
// button consume. The raw values are fixed: views store and compare them.

#include <cstdint>

namespace quorin {

enum QNMainCirclePosition : std::int64_t {
    QNMainCirclePositionUndefined = -1,  // no place yet: moving away from it is not animated
    QNMainCirclePositionCenter = 0,
    QNMainCirclePositionRegular = 1,  // horizontal centre scaled by the layout configuration
    QNMainCirclePositionShiftedLeft = 2,
    QNMainCirclePositionBackground = 3,
};

enum QNMainCircleBackgroundType : std::int64_t {
    QNMainCircleBackgroundTypeLight = 0,
    QNMainCircleBackgroundTypeDark = 1,
    QNMainCircleBackgroundTypePale = 3,
};

enum QNMainCircleProgressType : std::int64_t {
    QNMainCircleProgressTypeUndefined = 0,
    QNMainCircleProgressTypeNone = 1,
    QNMainCircleProgressTypeEstimation = 2,
    QNMainCircleProgressTypeEstimationFinishing = 3,
    QNMainCircleProgressTypeScanning = 4,
    QNMainCircleProgressTypeScanningFinishing = 5,
    QNMainCircleProgressTypeCleaning = 6,
    QNMainCircleProgressTypeCleanupComplete = 7,
    QNMainCircleProgressTypeNothingCleaned = 8,
    QNMainCircleProgressTypeNothingFound = 9,
};

enum QNLogoViewVisibility : std::int64_t {
    QNLogoViewVisibilityHidden = 0,
    QNLogoViewVisibilityVisible = 1,
    QNLogoViewVisibilityDimmed = 2,
    QNLogoViewVisibilityWithTitle = 3,
};

enum QNAchievementButtonAppearance : std::int64_t {
    QNAchievementButtonAppearanceRegular = 0,
    QNAchievementButtonAppearanceLight = 1,
};

// Which of the detection view controller's phase view controllers a screen embeds; the detection
// view controller maps each to the controller it makes on first use.
enum class QNEmbeddedPhaseViewController : std::int64_t {
    none = 0,
    loadingState,
    addScanLocations,
    addMoreScanLocations,
    scanProgress,
    noScanResults,
    briefScanResults,
    detailedScanResults,
    cleanProgress,
    cleanResults,
};

}  // namespace quorin
