#pragma once
// What the detection window shows for each phase and screen of the workflow: derived, read-only
// keys that the window layer adds to the workflow's phase and screen classes through their property
// tables (kv::PropertyTableExtensions, by each class's kRuntimeName), with the key paths each one
// follows, and the three button actions of a screen. The workflow itself knows none of it.
//
// Every key is computed on each read from constants, the screen's phase and router, and the
// router's validations; a subclass's entry replaces its base's, and a class without an entry of its
// own answers its base's. Keys and value types:
// - screens: "titleForMainActionButton", "titleForSecondaryActionButton", "titleForBackActionButton"
//   (std::string, empty: no title); "validationOfMainAction", "validationOfSecondaryAction",
//   "validationOfBackAction" (RouterValidationResult); "backButtonTextColor" (QColor);
//   "backgroundViewContentsHidden", "diagramHidden", "showsDescription" (locations screens only)
//   (bool); "mainCircleBackgroundType", "mainCirclePosition", "mainCircleProgressType",
//   "mainCircleProgressTypeBeforeDismiss", "logoViewVisibility", "achievementButtonAppearance"
//   (std::int64_t, the enumerations of QNPresentationAttributeTypes.h); "mainCircleScale" (double);
//   "embeddedViewController" (QNEmbeddedPhaseViewController); the no-duplicates screen also
//   "detectionFractionCompleted" (float).
// - phases: "detectionFractionCompleted" (float, 0…1), "showsDetailedDetectionResult" (bool).
//
// Main thread only, like the objects they extend.

#include <cstdint>

#include <QColor>

#include "DuplicatesDetectionWorkflow/Sources/Router/RouterArgumentTypes.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"
#include "platform/error/Result.h"

namespace quorin {

class BaseDuplicatesDetectionScreen;

namespace presentation {

inline constexpr const char* kTitleForMainActionButtonKey = "titleForMainActionButton";
inline constexpr const char* kTitleForSecondaryActionButtonKey = "titleForSecondaryActionButton";
inline constexpr const char* kTitleForBackActionButtonKey = "titleForBackActionButton";
inline constexpr const char* kValidationOfMainActionKey = "validationOfMainAction";
inline constexpr const char* kValidationOfSecondaryActionKey = "validationOfSecondaryAction";
inline constexpr const char* kValidationOfBackActionKey = "validationOfBackAction";
inline constexpr const char* kBackButtonTextColorKey = "backButtonTextColor";
inline constexpr const char* kBackgroundViewContentsHiddenKey = "backgroundViewContentsHidden";
inline constexpr const char* kMainCircleBackgroundTypeKey = "mainCircleBackgroundType";
inline constexpr const char* kMainCirclePositionKey = "mainCirclePosition";
inline constexpr const char* kMainCircleScaleKey = "mainCircleScale";
inline constexpr const char* kMainCircleProgressTypeKey = "mainCircleProgressType";
inline constexpr const char* kMainCircleProgressTypeBeforeDismissKey = "mainCircleProgressTypeBeforeDismiss";
inline constexpr const char* kDiagramHiddenKey = "diagramHidden";
inline constexpr const char* kLogoViewVisibilityKey = "logoViewVisibility";
inline constexpr const char* kAchievementButtonAppearanceKey = "achievementButtonAppearance";
inline constexpr const char* kEmbeddedViewControllerKey = "embeddedViewController";
inline constexpr const char* kShowsDescriptionKey = "showsDescription";
inline constexpr const char* kDetectionFractionCompletedKey = "detectionFractionCompleted";
inline constexpr const char* kShowsDetailedDetectionResultKey = "showsDetailedDetectionResult";

// The circle's scales. The three fractional ones are single-precision values widened, as the
// circle's own geometry computes them.
inline constexpr double kRegularCircleScale = 1.0;
inline constexpr double kChosenLocationsCircleScale = static_cast<double>(4.31f);
inline constexpr double kProgressCircleScale = static_cast<double>(0.9f);
inline constexpr double kEstimationCircleScale = 0.82;
inline constexpr double kDetailedResultsCircleScale = static_cast<double>(6.3f);

inline QColor backButtonTextColor() { return QColor::fromRgb(0x6B6B7A); }
inline QColor detailedResultsBackButtonTextColor() { return QColor::fromRgb(0x2186F3); }

// Adds the keys above to the workflow's classes. Runs its registrations once per process; call it
// at start-up, before any phase or screen exists: a class whose table is already built refuses
// them (kv::kExtendedTableAlreadyBuilt), and the first refusal is the answer of every call.
Result<void> registerPresentationAttributes();

// The screen's button actions, with the kind of control that sent them passed on to the router.
// A screen without the action (its validation hides it) logs the call and ignores it: a click can
// race a change of the validation.
void performMainAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender);
void performSecondaryAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender);
void performBackAction(BaseDuplicatesDetectionScreen& screen, RouterActionSender sender);

}  // namespace presentation
}  // namespace quorin
