/*
 * Places the title and image of a flat button by pure arithmetic on the sizes given, keeping no
 * state, so the same input gives the same rectangles.
 */
#include "SpecificTools/UI/Buttons/FlatButtonLayout.h"

#include <cmath>

namespace quorin {

FlatButtonPlacement flatButtonPlacement(QSizeF bounds, QSizeF title, const QRectF& image, ImagePosition position) {
    // std::round takes halves away from zero, also below zero (a title taller than the button).
    const auto round = [](double x) { return std::round(x); };
    const double W = bounds.width(), H = bounds.height();
    const double Tw = title.width(), Th = title.height(), Iw = image.width(), Ih = image.height();
    // The spare room is cut in thirds, and a negative result is possible when the contents don't
    // fit. With W = 100, Iw = 16 and Tw = 50, g is round(34 / 3) = 11: an image on the left starts
    // at 11 and the title at 44.
    const double g = round((W - (Iw + Tw)) / 3), v = round((H - (Ih + Th)) / 3);
    QPointF t(round((W - Tw) * 0.5), round((H - Th) * 0.5));
    QPointF i = image.topLeft();
    switch (position) {
        case ImagePosition::left:
            t = {W - Tw - 6, round((H - Th) * 0.5)};
            i = {g, round((H - Ih) * 0.5)};
            break;
        case ImagePosition::right:
            t = {2, round((H - Th) * 0.5)};
            i = {W - Iw - g, round((H - Ih) * 0.5)};
            break;
        case ImagePosition::below:
            t = {round((W - Tw) * 0.5), 2};
            i = {round((W - Iw) * 0.5), H - v - Ih};
            break;
        case ImagePosition::above:
            t = {round((W - Tw) * 0.5), H - Th - 2};
            i = {round((W - Iw) * 0.5), v};
            break;
        default: break;
    }
    // Only the positions were computed; both sizes pass through unchanged.
    return {QRectF(t, title), QRectF(i, image.size())};
}

}  // namespace quorin
