#pragma once
// What the detection window asks of the application controller: the windows to close with it, the
// end of a monitor's review, the update check when the window comes into view, and the
// achievements popover over the window's achievements button. Main thread only.

class QWidget;

namespace quorin {

class QNDuplicatesDetectionWindowApplicationController {
public:
    virtual ~QNDuplicatesDetectionWindowApplicationController() = default;

    // The preferences and analytics debug windows, when the detection window closes.
    virtual void closeRemainingWindows() = 0;
    // The review window closed and its workflow finished the review.
    virtual void didFinishReview() = 0;
    // A background check when automatic checks are on and the last one is more than a day old.
    virtual void checkForUpdatesIfNeeded() = 0;
    virtual void presentAchievementsPopover(QWidget& relativeTo) = 0;
    // An achievement notice has opened beside the button: the popover follows it.
    virtual void adjustAchievementsPopover(QWidget& relativeTo) = 0;
};

}  // namespace quorin
