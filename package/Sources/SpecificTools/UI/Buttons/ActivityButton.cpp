/*
 * Adds a width rule and a spinner to the flat button. setAnimating swaps the title for the
 * spinner, building its layer at the first start, and spin() gives it the current text colour and
 * an endless turn. The colour change of the base class drops running animations, so the override
 * starts the spinner again afterwards.
 */
#include "SpecificTools/UI/Buttons/ActivityButton.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/layers/Animation.h"
#include "platform/layers/LayerHelpers.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

namespace quorin {

namespace {
constexpr const char* kSpinKey = "spin";
constexpr double kSpinnerSide = 16;
constexpr double kTurnSeconds = 1.0;
}  // namespace

ActivityButton::ActivityButton(std::shared_ptr<layers::Animator> animator, QWidget* parent) : FlatButton(std::move(animator), parent) {}

ActivityButton::~ActivityButton() = default;

void ActivityButton::setMinimumWidth(double width) {
    minimumWidth_ = width;
    updateGeometry();
}

void ActivityButton::setHorizontalInset(double inset) {
    horizontalInset_ = inset;
    updateGeometry();
}

QSize ActivityButton::sizeHint() const {
    const QSize natural = naturalSize();
    // With a minimum of 60 and an inset of 10, a natural width of 80 gives 100, while 60 gives 60,
    // since an equal width gets no insets.
    const double width = natural.width() > minimumWidth_ ? natural.width() + 2 * horizontalInset_ : minimumWidth_;
    return QSize(int(std::ceil(width)), natural.height());
}

void ActivityButton::makeActivityIndicator() {
    activityIndicator_ = std::make_shared<layers::ShapeLayer>(buttonLayer().animator());
    activityIndicator_->setBounds(QRectF(0, 0, kSpinnerSide, kSpinnerSide));
    QPainterPath arc;
    // Inset by half the line width of 2, so the stroke stays inside the 16 by 16 bounds.
    const QRectF ring(1, 1, kSpinnerSide - 2, kSpinnerSide - 2);
    arc.arcMoveTo(ring, 90);
    // Three quarters of a circle from the top; the open quarter makes the turning visible.
    arc.arcTo(ring, 90, 270);
    activityIndicator_->setPath(arc);
    activityIndicator_->setFillColor(QColor());
    activityIndicator_->setLineWidth(2);
    activityIndicator_->setLineCap(layers::ShapeLayer::LineCap::Round);
    layers::embedLayerCentered(buttonLayer(), activityIndicator_);
}

void ActivityButton::setAnimating(bool animating) {
    if (animating == animating_) return;
    animating_ = animating;
    if (animating && !activityIndicator_) makeActivityIndicator();
    titleLayer().setHidden(animating);
    if (!activityIndicator_) return;
    activityIndicator_->setHidden(!animating);
    if (!animating) {
        activityIndicator_->removeAnimation(kSpinKey);
        return;
    }
    spin();
}

void ActivityButton::spin() {
    // Read at every start, because the on state may have changed since the last one.
    activityIndicator_->setStrokeColor(isOn() ? activeTextColor() : textColor());
    layers::BasicAnimation turn{"transform.rotation.z"};
    turn.from = 0.0;
    turn.to = 2 * M_PI;
    turn.duration = kTurnSeconds;
    turn.repeatCount = layers::kRepeatForever;
    activityIndicator_->add(turn, kSpinKey);
}

void ActivityButton::animateColor(bool on) {
    FlatButton::animateColor(on);
    // Every colour move clears the button's layers' animations: the spinner starts again, in the
    // title's new colour.
    if (animating_) spin();
}

}  // namespace quorin
