#pragma once
// ActivityButton: a flat button whose natural width never falls below a minimum and otherwise grows
// by a horizontal inset on both sides of the title: with the flat button's width w, the width is
// w + 2 × horizontalInset when w is above minimumWidth, else minimumWidth (without insets); the
// height stays. Either setter asks the layout for the size again.
//
// While animating, a spinner (a layer made on first use) turns in the middle of the button and the
// title is hidden.

#include "SpecificTools/UI/Buttons/FlatButton.h"

namespace quorin {

class ActivityButton : public FlatButton {
    Q_OBJECT
public:
    explicit ActivityButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);
    ~ActivityButton() override;

    // The width the size hint never falls below (it hides QWidget's minimum width, which the
    // widget's own minimum size still answers through QWidget).
    double minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(double width);
    double horizontalInset() const { return horizontalInset_; }
    void setHorizontalInset(double inset);

    bool isAnimating() const { return animating_; }
    void setAnimating(bool animating);
    // Null until the button first animates.
    layers::ShapeLayer* activityIndicator() const { return activityIndicator_.get(); }

    QSize sizeHint() const override;

protected:
    void animateColor(bool on) override;

private:
    void makeActivityIndicator();
    void spin();

    double minimumWidth_ = 0;
    double horizontalInset_ = 0;
    bool animating_ = false;
    std::shared_ptr<layers::ShapeLayer> activityIndicator_;
};

}  // namespace quorin
