#pragma once
// What the detection view controller asks of the application: whether the first screen after
// launch may play the start sound, and the end of the window's launch animations (reported at most
// once per controller). Main thread.

namespace quorin {

class QNDuplicatesDetectionViewController;

class QNDuplicatesDetectionViewControllerDelegate {
public:
    virtual ~QNDuplicatesDetectionViewControllerDelegate() = default;
    virtual bool duplicatesDetectionViewControllerShouldPlayStartSound(QNDuplicatesDetectionViewController& controller) = 0;
    virtual void duplicatesDetectionViewControllerDidFinishLaunchAnimations(QNDuplicatesDetectionViewController& controller) = 0;
};

}  // namespace quorin
