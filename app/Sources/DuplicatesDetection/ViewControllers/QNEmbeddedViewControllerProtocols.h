#pragma once
// What the detection view controller asks of the phase controllers it embeds, beyond their base
// class. A phase controller offers each by deriving from it; the detection view controller checks
// with a cast and leaves out what a controller does not offer.

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNDiagramLayer.h"

class QWidget;

namespace quorin {

// The keyboard side of an embedded controller: the widget to focus when it is shown, and the two
// ends of its Tab chain, which the window stitches between the top bar's ends. Any may be null.
class QNKeyViewSupportingViewController {
public:
    virtual ~QNKeyViewSupportingViewController() = default;
    virtual QWidget* initialView() const = 0;
    virtual QWidget* firstKeyView() const = 0;
    virtual QWidget* lastKeyView() const = 0;
};

// The scan-progress controller waits for the main circle's closing turns before it lets the next
// screen in.
class QNMainCircleClosingAnimationsReceiver {
public:
    virtual ~QNMainCircleClosingAnimationsReceiver() = default;
    virtual void didFinishEstimationAnimation() = 0;
    virtual void didFinishScanningAnimation() = 0;
};

// The brief-results controller hears the diagram's clicks (a null segment: a click off the segments).
class QNDiagramSegmentSelectionReceiver {
public:
    virtual ~QNDiagramSegmentSelectionReceiver() = default;
    virtual void diagramDidSelectSegment(const QNDiagramSegmentPtr& segment) = 0;
};

}  // namespace quorin
