/*
 * Builds the layer tree of the main circle with its rings, diagram and progress, and keeps it in
 * step with the view's observable properties. Setters announce a key before and after the change
 * and pass the value on to the layers, adding animations where they are wanted. Pointer events are
 * turned into tree coordinates and handed to the sublayers that adopt the hover or click protocol;
 * the diagram's answers return through Bridge, which changes the circle's look. Frames hold only
 * after fitRoot and layoutIfNeeded, so both run before a frame is read or a move is animated.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNCircleBackgroundView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStringList>

#include "SpecificTools/UI/Controls/CommonAnimations.h"
#include "Tools/Sources/ByteCountText.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

namespace {

QString text(const char* key) { return QCoreApplication::translate("QNCircleBackgroundView", key); }

layers::Transform3D uniform(double s) { return layers::Transform3D::scale(s, s, s); }

}  // namespace

// Takes the diagram's and the arrow button's calls for the view; the view owns it alone, so both
// stop reaching the view when it goes.
class QNCircleBackgroundView::Bridge : public QNDiagramMouseEventsDelegate, public QNMorphingArrowButtonHostingBackgroundLayer {
public:
    explicit Bridge(QNCircleBackgroundView& view) : view_(view) {}

    void mouseDidLeaveDiagramLayer() override { view_.diagramFeedback(false); }
    // Inside the diagram but over no segment the circle grows; entering a segment or leaving the
    // diagram brings it back to its plain size.
    void mouseDidLeaveAllSegments() override { view_.diagramFeedback(true); }
    void mouseDidEnterSegment(const QNDiagramSegmentPtr&) override { view_.diagramFeedback(false); }
    void mouseDidPressSegment(const QNDiagramSegmentPtr& segment) override {
        // Only a press that hits no segment resets the circle.
        if (!segment) view_.diagramFeedback(false);
    }

    void morphingArrowButtonDidBecomeHighlighted(QNMorphingArrowButton&, bool highlighted) override {
        // The end of a press, like the end of hovering below, goes straight to the normal look.
        highlighted ? view_.applyPressedLook() : view_.applyNormalLook();
    }
    void morphingArrowButtonDidBecomeHovered(QNMorphingArrowButton&, bool hovered) override {
        hovered ? view_.applyHoveredLook() : view_.applyNormalLook();
    }
    QPainterPath focusRingMaskForMorphingArrowButton(const QNMorphingArrowButton& button) override {
        const QSizeF circle = view_.mainCircle_->frame().size();
        const QSizeF own = button.size();
        QPainterPath oval;
        // The oval has the circle's size and is centred on the button, in the button's
        // coordinates. With a button 100 wide and a circle of 220 it starts at -60, so it reaches
        // beyond the button on all sides.
        oval.addEllipse(QRectF(QPointF((own.width() - circle.width()) / 2, (own.height() - circle.height()) / 2), circle));
        return oval;
    }

private:
    QNCircleBackgroundView& view_;
};

QNCircleBackgroundView::QNCircleBackgroundView(std::shared_ptr<layers::Animator> animator, QNEstimationRadarLayer::ImageSource images,
                                               QWidget* parent, QNEstimationRadarLayer::RandomSource random)
    : layers::LayerHostWidget(animator, layers::HostFlipping::Unflipped, parent), bridge_(std::make_shared<Bridge>(*this)) {
    // Without tracking, Qt reports moves only while a button is held, and the layers would get no
    // hovering.
    setMouseTracking(true);
    const layers::LayerPtr& root = rootLayer();
    root->setName("rootLayer");

    mainCircle_ = QNMainCircleLayer::layer(animator);
    mainCircle_->setName("mainCircleLayer");
    mainCircle_->setBounds(QRectF(0, 0, 220, 220));
    // With the implicit actions off, these keys move only by the animations this view adds itself.
    layers::disableActionsForKeypathes(*mainCircle_, {"frame", "bounds", "position", "transform"});

    progress_ = std::make_shared<QNOperationsProgressLayer>(animator, std::move(images), std::move(random));
    layers::disableActionsForKeypathes(*progress_, {"frame", "bounds", "position"});
    progress_->setBounds(QRectF(0, 0, 2400, 2400));

    diagram_ = QNDiagramLayer::layer(animator);
    diagram_->setMouseDelegate(bridge_);
    layers::disableActionsForKeypathes(*diagram_, {"hidden", "position"});
    diagram_->setBounds(QRectF(0, 0, 238, 238));
    diagram_->setHidden(true);
    // Relays the diagram's own changes as changes of the view, so observers of the view hear of
    // them. The flag tells the announcement before a change from the one after it.
    diagram_->setSegmentChangeHandler([this](const char* key, bool did) {
        did ? didChangeValueForKey(key) : willChangeValueForKey(key);
    });
    // action_ is read at the time of the click, so it may be set or replaced later; while it is
    // empty, clicks on segments are ignored.
    diagram_->setDiagramAction([this](const QNDiagramSegmentPtr& segment) {
        if (action_) action_(segment);
    });

    circles_ = std::make_shared<QNConcentricCirclesLayer>(animator);

    // Back to front: rings, diagram, progress, circle; the diagram and progress follow the circle.
    root->addSublayer(diagram_);
    // The constraint finds the circle by the name given above, so it can be set before the circle
    // joins the tree. Renaming the circle means changing this call and the one for the progress
    // layer.
    layers::alignCenteredToLayer(*diagram_, "mainCircleLayer");
    root->addSublayer(progress_);
    layers::alignCenteredToLayer(*progress_, "mainCircleLayer");
    layers::embedLayerCentered(*root, mainCircle_);
    layers::embedLayer(*root, circles_);
    // embedLayer adds the rings after the other sublayers, so they are taken out and put back at
    // index 0 to lie behind them all.
    circles_->removeFromSuperlayer();
    root->insertSublayer(circles_, 0);

    // Stands until setDuplicatesStatistician makes a label from its rows.
    diagramLabel_ = text("Diagram");
    installCircleBackgroundViewAccessibility();
}

QNCircleBackgroundView::~QNCircleBackgroundView() {
    // The diagram may outlive the view in a pending animation or timer; it must not reach back.
    diagram_->setSegmentChangeHandler({});
    diagram_->setDiagramAction({});
}

double QNCircleBackgroundView::defaultAnimationsLength() { return scanLocationsAnimationForKeyPath("transform.scale").duration; }

std::weak_ptr<QNMorphingArrowButtonHostingBackgroundLayer> QNCircleBackgroundView::arrowButtonHost() const { return bridge_; }

// The names by which the properties can be read, set and observed; they must match the keys that
// the setters announce. hoveredSegment and selectedSegment have no setter here, as they change
// through the diagram.
const kv::PropertyTable& QNCircleBackgroundView::table() {
    using V = QNCircleBackgroundView;
    // Built once, at the first call, and shared by all views.
    static const auto t = kv::PropertyTableBuilder<V>()
        .computed<std::int64_t>("mainCircleBackgroundType", &V::mainCircleBackgroundType, &V::setMainCircleBackgroundType)
        .computed<std::int64_t>("mainCirclePosition", &V::mainCirclePosition, &V::setMainCirclePosition)
        .computed<std::int64_t>("mainCircleProgressType", &V::mainCircleProgressType, &V::setMainCircleProgressType)
        .computed<double>("mainCircleScale", &V::mainCircleScale, &V::setMainCircleScale)
        .computed<double>("mainCircleXCenterMultiplier", &V::mainCircleXCenterMultiplier, &V::setMainCircleXCenterMultiplier)
        .computed<bool>("contentsHidden", &V::contentsHidden, &V::setContentsHidden)
        .computed<bool>("diagramHidden", &V::diagramHidden, &V::setDiagramHidden)
        .computed<bool>("draggingInside", &V::draggingInside, &V::setDraggingInside)
        .computed<bool>("mainCirclePressed", &V::mainCirclePressed, &V::setMainCirclePressed)
        .computed<bool>("animates", &V::animates, &V::setAnimates)
        .computed<double>("progressValue", &V::progressValue, &V::setProgressValue)
        .computed<DuplicatesStatisticianPtr>("duplicatesStatistician", &V::duplicatesStatistician,
                                             [](V& view, DuplicatesStatisticianPtr value) { view.setDuplicatesStatistician(value); })
        .computed<QNDiagramSegmentPtr>("hoveredSegment", &V::hoveredSegment)
        .computed<QNDiagramSegmentPtr>("selectedSegment", &V::selectedSegment)
        .build();
    return t;
}

void QNCircleBackgroundView::setProgressValue(double value) {
    willChangeValueForKey("progressValue");
    progress_->setProgressValue(value);
    didChangeValueForKey("progressValue");
}

void QNCircleBackgroundView::setMainCircleBackgroundType(std::int64_t type) {
    willChangeValueForKey("mainCircleBackgroundType");
    backgroundType_ = type;
    mainCircle_->setBackgroundType(type);
    didChangeValueForKey("mainCircleBackgroundType");
}

void QNCircleBackgroundView::setMainCircleXCenterMultiplier(double multiplier) {
    willChangeValueForKey("mainCircleXCenterMultiplier");
    xCenterMultiplier_ = multiplier;
    // Only the rings follow at once. The circle takes the multiplier when setMainCirclePosition
    // next places it at the regular position, so the multiplier should be set before the position.
    circles_->setMainCircleXCenterMultiplier(multiplier);
    didChangeValueForKey("mainCircleXCenterMultiplier");
}

void QNCircleBackgroundView::setMainCirclePosition(std::int64_t position) {
    // Decided before assign overwrites the old position: a circle that had no place yet is put
    // there without a flight across the view.
    const bool animated = animates_ && position_ != QNMainCirclePositionUndefined;
    assign("mainCirclePosition", position_, position);
    circles_->setCirclesPosition(position, animated);
    switch (position) {
        case QNMainCirclePositionCenter:
            mainCircle_->setRoundsCorners(true);
            layers::alignCenteredToLayer(*mainCircle_, layers::kSuperlayerName);
            break;
        case QNMainCirclePositionRegular:
            mainCircle_->setRoundsCorners(true);
            // The multiplier acts on the horizontal centre only; the vertical one stays with the
            // superlayer's.
            layers::alignCenteredToLayer(*mainCircle_, layers::kSuperlayerName, QSizeF(0, 0), QSizeF(xCenterMultiplier_, 1));
            break;
        case QNMainCirclePositionShiftedLeft:
            mainCircle_->setRoundsCorners(true);
            layers::alignCenteredToLayer(*mainCircle_, layers::kSuperlayerName, QSizeF(kShiftedLeftOffset, 0));
            break;
        case QNMainCirclePositionBackground:
            layers::alignCenteredToLayer(*mainCircle_, layers::kSuperlayerName);
            break;
        default:
            // No place to go: the circle stays where it is.
            mainCircle_->setRoundsCorners(true);
            mainCircle_->setConstraints({});
            break;
    }
    // The layers take their new frames here, so that the springs added below have a new place to
    // run to.
    fitRoot();
    rootLayer()->layoutIfNeeded();
    if (animated) {
        layers::SpringAnimation spring = scanLocationsAnimationForKeyPath("position");
        // A stiffer spring for these two positions. The value is carried over to the bounds
        // animation below, which reuses the same spring under another key path.
        if (position == QNMainCirclePositionCenter || position == QNMainCirclePositionBackground) spring.stiffness = 800;
        mainCircle_->addAnimation(spring, "positionAnimation");
        progress_->add(spring, "positionAnimation");
        diagram_->add(spring, "positionAnimation");
        diagram_->removeAnimation("transition");
        progress_->removeAnimation("transition");
        spring.keyPath = "bounds";
        mainCircle_->addAnimation(spring, "boundsAnimation");
    }
}

void QNCircleBackgroundView::setMainCircleScale(double scale) {
    willChangeValueForKey("mainCircleScale");
    scale_ = scale;
    // The layer gets its final transform first, whether or not an animation then plays on top of
    // it. Progress is told the same scale so that the two stay matched.
    mainCircle_->setTransform(uniform(scale));
    if (animates_) mainCircle_->add(scanLocationsAnimationForKeyPath("transform.scale"), "transformAnimation");
    progress_->setMainCircleScale(scale, animates_);
    didChangeValueForKey("mainCircleScale");
}

void QNCircleBackgroundView::setMainCircleProgressType(std::int64_t type) {
    assign("mainCircleProgressType", progressType_, type);
    circles_->setMainCircleProgressType(type, animates_);
    // The end may come after the view is gone, hence the guarded pointer; the delegate is held
    // weakly too. The type reported is the one this call asked for, even if another has been set
    // since.
    progress_->setMainCircleProgressType(type, animates_, [self = QPointer<QNCircleBackgroundView>(this), type] {
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) delegate->circleBackgroundViewDidFinishAnimatingProgressType(*self, type);
    });
    applyBorderRule();
}

// The border shows only when neither a diagram nor any progress surrounds the circle. Both setters
// that change one of these conditions call this after storing the new value.
void QNCircleBackgroundView::applyBorderRule() {
    mainCircle_->setBordered(diagramHidden_ && progressType_ == QNMainCircleProgressTypeNone);
}

void QNCircleBackgroundView::setContentsHidden(bool hidden) {
    willChangeValueForKey("contentsHidden");
    contentsHidden_ = hidden;
    // Only the circle and its rings are hidden; the diagram and the progress keep their own state.
    mainCircle_->setHidden(hidden);
    circles_->setHidden(hidden);
    didChangeValueForKey("contentsHidden");
}

void QNCircleBackgroundView::setDiagramHidden(bool hidden) {
    willChangeValueForKey("diagramHidden");
    diagramHidden_ = hidden;
    diagram_->setHidden(hidden);
    // Reads diagramHidden_, so it has to come after the assignment.
    applyBorderRule();
    offersDiagram_ = !hidden;
    didChangeValueForKey("diagramHidden");
}

// Goes through setMainCircleScale, so scale_ returns to 1 and observers are told, which also lets
// setDraggingInside act again after a larger scale.
void QNCircleBackgroundView::applyNormalLook() {
    setMainCircleScale(1.0);
    mainCircle_->setTransform(layers::Transform3D::identity());
    mainCircle_->setShadowType(QNMainCircleShadowTypeNormal);
}

// Sets no start or end value: the animation runs between the transform shown and the one the
// caller sets right after, so it is of use only together with such a change.
void QNCircleBackgroundView::animateScaleFor(double seconds) {
    layers::BasicAnimation scale("transform.scale");
    scale.duration = seconds;
    mainCircle_->add(scale, "transformAnimation");
}

// Changes the layer's transform but not scale_, so mainCircleScale still reports the value from
// before the press and its observers hear nothing.
void QNCircleBackgroundView::applyPressedLook() {
    animateScaleFor(0.1);
    mainCircle_->setTransform(uniform(kPressedScale));
    mainCircle_->setShadowType(QNMainCircleShadowTypePressed);
}

void QNCircleBackgroundView::applyHoveredLook() {
    setMainCircleScale(kHoveredScale);
    mainCircle_->setShadowType(QNMainCircleShadowTypeRaised);
}

void QNCircleBackgroundView::applyDraggedLook() {
    // Converted just as in setDraggingInside, so that scale_ equals the value it is compared with
    // there.
    setMainCircleScale(double(kDraggedScale));
    mainCircle_->setShadowType(QNMainCircleShadowTypeRaised);
}

void QNCircleBackgroundView::setMainCirclePressed(bool pressed) {
    willChangeValueForKey("mainCirclePressed");
    pressed_ = pressed;
    // Releasing always ends in the normal look, whatever look the circle had before the press.
    pressed ? applyPressedLook() : applyNormalLook();
    didChangeValueForKey("mainCirclePressed");
}

void QNCircleBackgroundView::setDraggingInside(bool inside) {
    // The same constant as the dragged look: compared with a wider one, leaving at the dragged
    // scale would count as "larger" and the circle would stay enlarged.
    if (scale_ > double(kDraggedScale)) return;
    assign("draggingInside", draggingInside_, inside);
    inside ? applyDraggedLook() : applyNormalLook();
}

void QNCircleBackgroundView::diagramFeedback(bool enlarged) {
    // In the other positions the circle does not react to the pointer over the diagram.
    if (position_ != QNMainCirclePositionRegular) return;
    animateScaleFor(0.1);
    // As with the pressed look, scale_ is left alone: this is a passing effect and no change of
    // the property.
    mainCircle_->setTransform(enlarged ? uniform(kHoveredScale) : layers::Transform3D::identity());
}

// Puts the circle in its final state first and then plays a spring from the initial scale to 1, so
// the circle rests at its plain size when the animation ends. It plays even when animates_ is off,
// and scale_ is reset without telling observers.
void QNCircleBackgroundView::performInitialAppearanceAnimation() {
    mainCircle_->setTransform(layers::Transform3D::identity());
    mainCircle_->setShadowType(QNMainCircleShadowTypeNormal);
    scale_ = 1.0;
    layers::SpringAnimation spring = scanLocationsAnimationForKeyPath("transform.scale");
    spring.from = kInitialAppearanceScale;
    spring.to = 1.0;
    mainCircle_->add(spring, "transformAnimation");
}

void QNCircleBackgroundView::setDiagramAction(std::function<void(const QNDiagramSegmentPtr&)> action) { action_ = std::move(action); }

void QNCircleBackgroundView::setDuplicatesStatistician(const DuplicatesStatisticianPtr& statistician) {
    // The view keeps a copy, so later changes to the caller's object do not reach it. Null clears
    // the diagram and leaves the label for no duplicates.
    assign("duplicatesStatistician", statistician_, statistician ? statistician->copy() : nullptr);
    const std::vector<DuplicatesStatisticsPtr> rows = statistician_ ? statistician_->meaningfulStatistics() : std::vector<DuplicatesStatisticsPtr>{};
    diagram_->populateSegmentsForDataDescriptor(QNDiagramDataDescriptor::fromStatistics(rows));
    // The items are rebuilt from the same rows, in the same order, as the diagram's data, since an
    // accessibility index is used for both the items and the segments.
    items_.clear();
    QStringList labels;
    for (const auto& row : rows) {
        const QString bytes = QString::fromStdString(fileStyleByteCountText(row->totalSize()));
        const QString title = QString::fromStdString(row->filteringCriterion()->diagramTitle().value_or(std::string()));
        // Both values go in with one call: chained calls would also replace a "%2" that happened
        // to stand in the first value.
        items_.push_back({text("%1 found in %2").arg(bytes, title)});
        labels << items_.back().label;
    }
    diagramLabel_ = rows.empty() ? text("No duplicates found") : labels.join(QLatin1Char('\n'));
}

// A strip 20 high across the middle of the diagram, in screen coordinates, on which the items'
// frames are laid out.
QRectF QNCircleBackgroundView::diagramAccessibilityFrame() const {
    fitRoot();
    rootLayer()->layoutIfNeeded();
    // The tree's y grows upwards; the widget's downwards.
    const QRectF inTree = diagram_->frame();
    // In a view 600 high, a frame at y 100 with a height of 238 has its top at 600 - 100 - 238 =
    // 262.
    const QRectF inView(inTree.x(), height() - inTree.y() - inTree.height(), inTree.width(), inTree.height());
    // For a height of 238 this takes 109 off the top and the bottom, which leaves the 20 in the
    // middle.
    const QRectF strip = inView.adjusted(0, inView.height() / 2 - 10, 0, -(inView.height() / 2 - 10));
    return QRectF(mapToGlobal(strip.topLeft()), strip.size());
}

QRectF QNCircleBackgroundView::diagramAccessibilityItemFrame(std::size_t index) const {
    // Also covers an empty list, so the division below never has zero items.
    if (index >= items_.size()) return {};
    const QRectF strip = diagramAccessibilityFrame();
    // Equal parts, whatever the size of the segments: four items on a strip 238 wide get 59.5
    // each, and the item with index 2 starts 119 from the left.
    const double width = strip.width() / double(items_.size());
    return QRectF(strip.x() + width * double(index), strip.y(), width, strip.height());
}

void QNCircleBackgroundView::accessibilitySimulateClickForDiagramItemWithIndex(std::size_t index) {
    const auto& segments = diagram_->dataDescriptor().segments();
    // Checked against the segments and not the items, because a segment is what the action
    // receives.
    if (index >= segments.size() || !action_) return;
    action_(segments[index]);
}

namespace {

// True for mouse events that the application made itself; presses and releases of this kind are
// not passed to the layers.
bool synthesisedByApplication(const QMouseEvent* event) { return event->source() == Qt::MouseEventSynthesizedByApplication; }

}  // namespace

void QNCircleBackgroundView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = toTreeCoordinates(event->position());
    // Each adopting sublayer gets the point, wherever it lies, so that a layer can also notice the
    // pointer leaving it.
    forEachSublayerAdopting<QNHoverableLayerProtocol>(*rootLayer(), [&](QNHoverableLayerProtocol& l) { l.mouseMoved(point); });
    layers::LayerHostWidget::mouseMoveEvent(event);
}

void QNCircleBackgroundView::mousePressEvent(QMouseEvent* event) {
    if (synthesisedByApplication(event)) return;
    const QPointF point = toTreeCoordinates(event->position());
    // The base class is not called, so the press stops at this view.
    forEachSublayerAdopting<QNClickableLayerProtocol>(*rootLayer(), [&](QNClickableLayerProtocol& l) { l.mouseDown(point); });
}

void QNCircleBackgroundView::mouseReleaseEvent(QMouseEvent* event) {
    if (synthesisedByApplication(event)) return;
    const QPointF point = toTreeCoordinates(event->position());
    // Qt sends the release to the widget that took the press, so the point may lie outside the
    // view and the layers have to cope with that.
    forEachSublayerAdopting<QNClickableLayerProtocol>(*rootLayer(), [&](QNClickableLayerProtocol& l) { l.mouseUp(point); });
}

}  // namespace quorin
