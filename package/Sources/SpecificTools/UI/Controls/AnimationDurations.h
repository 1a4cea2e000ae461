#pragma once
// How long the widget animations of the interface last: their own duration scaled by the style's
// widget animation duration against Qt's usual 200 ms, so a style (or a setting) that turns
// animations off (0) makes them jump to their end.

class QWidget;

namespace quorin {

double scaledAnimationDuration(double seconds, const QWidget* widget);

}  // namespace quorin
