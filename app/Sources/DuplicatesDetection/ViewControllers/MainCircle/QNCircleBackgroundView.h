#pragma once
// QNCircleBackgroundView: the large circle behind every phase screen of the detection window. It
// hosts, back to front, the concentric rings, the results diagram, the operations progress and the
// main circle, and turns what the screen asks for (position, scale, fill, progress, diagram) into
// layer changes, animated with the window's common spring while `animates` is on. It gives the
// circle its interaction looks (pressed, hovered, dragged over), routes pointer events to the
// diagram, offers the diagram to assistive technologies and tells its delegate when a progress
// type's closing animation has ended. Main thread only.

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNConcentricCirclesLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNDiagramLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleLayer.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMorphingArrowButton.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNOperationsProgressLayer.h"
#include "platform/kv/Object.h"
#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin {

class QNCircleBackgroundView;

// Lets assistive technologies see the diagram of every circle view; made once.
void installCircleBackgroundViewAccessibility();

class QNCircleBackgroundViewDelegate {
public:
    virtual ~QNCircleBackgroundViewDelegate() = default;
    // With the type that was set, once the operations layer has shown it (after the closing turn
    // for the finishing types).
    virtual void circleBackgroundViewDidFinishAnimatingProgressType(QNCircleBackgroundView& view, std::int64_t type) = 0;
};

// Every property below is also a key of the view's kv table, announced on each write, so the
// detection view can bind the screen's attributes to it and observe the diagram's segments.
class QNCircleBackgroundView : public layers::LayerHostWidget, public kv::Object {
public:
    static constexpr double kHoveredScale = 1.05;
    static constexpr float kDraggedScale = 1.15f;
    static constexpr double kPressedScale = 0.98;
    static constexpr double kShiftedLeftOffset = -542;
    static constexpr double kInitialAppearanceScale = 4.05;

    QNCircleBackgroundView(std::shared_ptr<layers::Animator> animator, QNEstimationRadarLayer::ImageSource images, QWidget* parent = nullptr,
                           QNEstimationRadarLayer::RandomSource random = {});
    ~QNCircleBackgroundView() override;

    // How long the common spring takes to settle; the detection view times its own steps by it.
    static double defaultAnimationsLength();

    std::int64_t mainCircleBackgroundType() const { return backgroundType_; }
    void setMainCircleBackgroundType(std::int64_t type);
    std::int64_t mainCirclePosition() const { return position_; }
    void setMainCirclePosition(std::int64_t position);
    std::int64_t mainCircleProgressType() const { return progressType_; }
    void setMainCircleProgressType(std::int64_t type);
    double mainCircleScale() const { return scale_; }
    void setMainCircleScale(double scale);
    double mainCircleXCenterMultiplier() const { return xCenterMultiplier_; }
    void setMainCircleXCenterMultiplier(double multiplier);
    bool contentsHidden() const { return contentsHidden_; }
    void setContentsHidden(bool hidden);
    bool diagramHidden() const { return diagramHidden_; }
    void setDiagramHidden(bool hidden);
    bool draggingInside() const { return draggingInside_; }
    // Ignored while the circle shows larger than the dragged look (the locations list's big circle).
    void setDraggingInside(bool inside);
    bool mainCirclePressed() const { return pressed_; }
    void setMainCirclePressed(bool pressed);
    bool animates() const { return animates_; }
    void setAnimates(bool animates) { assign("animates", animates_, animates); }
    double progressValue() const { return progress_->progressValue(); }
    void setProgressValue(double value);

    const DuplicatesStatisticianPtr& duplicatesStatistician() const { return statistician_; }
    // Keeps a copy; the diagram and its accessible items show its meaningful rows.
    void setDuplicatesStatistician(const DuplicatesStatisticianPtr& statistician);
    void populateSegmentsForDataDescriptor(QNDiagramDataDescriptor descriptor) { diagram_->populateSegmentsForDataDescriptor(std::move(descriptor)); }
    const QNDiagramSegmentPtr& hoveredSegment() const { return diagram_->hoveredSegment(); }
    const QNDiagramSegmentPtr& selectedSegment() const { return diagram_->selectedSegment(); }
    // Called with the selected segment (null for a click off the segments) and by assistive presses.
    void setDiagramAction(std::function<void(const QNDiagramSegmentPtr&)> action);

    // Held weakly: a delegate that is gone is not told.
    void setDelegate(std::weak_ptr<QNCircleBackgroundViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // What an arrow button over the circle reports to; it expires with this view.
    std::weak_ptr<QNMorphingArrowButtonHostingBackgroundLayer> arrowButtonHost() const;

    // The circle shrinks into place from four times its size.
    void performInitialAppearanceAnimation();

    // The interaction looks.
    void applyNormalLook();
    void applyPressedLook();
    void applyHoveredLook();
    void applyDraggedLook();

    // The diagram as assistive technologies see it: one item per row, each a slice of the 20-point
    // strip through the diagram's middle, in screen coordinates.
    struct DiagramItem {
        QString label;
    };
    QString diagramAccessibilityLabel() const { return diagramLabel_; }
    const std::vector<DiagramItem>& diagramAccessibilityItems() const { return items_; }
    // Whether the diagram element is offered at all (not while the diagram is hidden).
    bool offersDiagramAccessibility() const { return offersDiagram_; }
    QRectF diagramAccessibilityFrame() const;
    QRectF diagramAccessibilityItemFrame(std::size_t index) const;
    void accessibilitySimulateClickForDiagramItemWithIndex(std::size_t index);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    const std::shared_ptr<QNMainCircleLayer>& mainCircleLayer() const { return mainCircle_; }
    const std::shared_ptr<QNOperationsProgressLayer>& progressLayer() const { return progress_; }
    const std::shared_ptr<QNDiagramLayer>& diagramLayer() const { return diagram_; }
    const std::shared_ptr<QNConcentricCirclesLayer>& concentricCirclesLayer() const { return circles_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Bridge;
    friend class Bridge;

    void applyBorderRule();
    void diagramFeedback(bool enlarged);
    void animateScaleFor(double seconds);

    std::shared_ptr<QNMainCircleLayer> mainCircle_;
    std::shared_ptr<QNOperationsProgressLayer> progress_;
    std::shared_ptr<QNDiagramLayer> diagram_;
    std::shared_ptr<QNConcentricCirclesLayer> circles_;
    std::shared_ptr<Bridge> bridge_;
    std::weak_ptr<QNCircleBackgroundViewDelegate> delegate_;
    std::function<void(const QNDiagramSegmentPtr&)> action_;
    DuplicatesStatisticianPtr statistician_;
    std::vector<DiagramItem> items_;
    QString diagramLabel_;

    std::int64_t backgroundType_ = QNMainCircleBackgroundTypeLight;
    std::int64_t position_ = QNMainCirclePositionUndefined;
    std::int64_t progressType_ = QNMainCircleProgressTypeNone;
    double scale_ = 0;
    double xCenterMultiplier_ = 0;
    bool contentsHidden_ = false;
    bool diagramHidden_ = false;
    bool offersDiagram_ = false;
    bool draggingInside_ = false;
    bool pressed_ = false;
    bool animates_ = false;
};

}  // namespace quorin
