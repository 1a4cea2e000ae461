#pragma once
// Where a layer's coordinates land in its superlayer's, as a QTransform (row vectors, like
// Transform3D): the bounds origin and the anchor point move to the origin, the transform applies,
// then the anchor moves to the position.

#include <QTransform>

#include "platform/layers/Transform3D.h"

namespace quorin::layers::detail {

// The 2-D projection of a layer transform (z dropped).
inline QTransform toQTransform(const Transform3D& t) {
    if (t.isAffine()) return QTransform(t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
    return QTransform(t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44);
}

inline QTransform layerToSuperlayer(const QRectF& bounds, QPointF anchor, QPointF position, const Transform3D& transform) {
    const double ax = bounds.x() + anchor.x() * bounds.width();
    const double ay = bounds.y() + anchor.y() * bounds.height();
    QTransform m = QTransform::fromTranslate(-ax, -ay);
    if (!transform.isIdentity()) m *= toQTransform(transform);
    m *= QTransform::fromTranslate(position.x(), position.y());
    return m;
}

}  // namespace quorin::layers::detail
