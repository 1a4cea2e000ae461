/*
 * Scales a duration by the animation hint of the widget's style, or of the application's style
 * without a widget.
 */
#include "SpecificTools/UI/Controls/AnimationDurations.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace quorin {

double scaledAnimationDuration(double seconds, const QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int milliseconds = style->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, widget);
    if (milliseconds <= 0) return 0;
    // With a hint of 100 ms, 0.25 s becomes 0.125 s.
    return seconds * milliseconds / 200.0;
}

}  // namespace quorin
