#pragma once
// Where a flat button's title and image go in its bounds (W × H, y growing downwards from the top),
// for a title of size T and an image rectangle I. Rounding is to the nearest whole number, halves
// away from zero; g = round((W − (Iw + Tw)) / 3) and v = round((H − (Ih + Th)) / 3).
//
//   image left:   title (W − Tw − 6, round((H − Th) / 2)),   image (g, round((H − Ih) / 2))
//   image right:  title (2, round((H − Th) / 2)),            image (W − Iw − g, round((H − Ih) / 2))
//   image below:  title (round((W − Tw) / 2), 2),            image (round((W − Iw) / 2), H − v − Ih)
//   image above:  title (round((W − Tw) / 2), H − Th − 2),   image (round((W − Iw) / 2), v)
//   otherwise:    title centred (rounded),                   image where it was

#include <QRectF>

#include "SpecificTools/UI/Controls/ImagePosition.h"

namespace quorin {

struct FlatButtonPlacement {
    QRectF title;
    QRectF image;
};

FlatButtonPlacement flatButtonPlacement(QSizeF bounds, QSizeF title, const QRectF& image, ImagePosition position);

}  // namespace quorin
