#pragma once
// Value: what a layer property holds, read and written by key path and interpolated by
// animations. Numbers, points, sizes, rectangles, colours and transforms interpolate and add
// (component by component; colours in RGBA, transforms through their parts); paths made of the
// same elements blend point by point; every other kind (other paths, strings, lists, images,
// fonts, flags and enumerations) switches at the halfway mark.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/layers/Transform3D.h"

class QImage;
class QFont;

namespace quorin::layers {

using ImageRef = std::shared_ptr<const QImage>;
using FontRef = std::shared_ptr<const QFont>;

using Value = std::variant<std::monostate, bool, int, double, QPointF, QSizeF, QRectF, QColor, Transform3D, QPainterPath,
                           QString, std::vector<QColor>, std::vector<double>, ImageRef, FontRef>;

// Whether `value` can stand where `like` stands (same kind; an int also stands for a double).
bool sameKind(const Value& like, const Value& value);
// `value` in the kind of `like` (an int widened to a double), or none.
std::optional<Value> converted(const Value& like, const Value& value);

bool isInterpolable(const Value& value);
// from + (to − from) · fraction; the fraction may leave [0, 1] (a spring overshoots).
Value interpolate(const Value& from, const Value& to, double fraction);
// a + b (transforms: b, then a). Values that do not add give b.
Value add(const Value& a, const Value& b);
// a + b · times, for cumulative repeats.
Value addRepeated(const Value& a, const Value& b, double times);
// Euclidean distance over the components; 0 for kinds that do not interpolate.
double distance(const Value& a, const Value& b);
// The Catmull-Rom curve through p1 (at 0) and p2 (at 1) with neighbours p0 and p3.
Value catmullRom(const Value& p0, const Value& p1, const Value& p2, const Value& p3, double t);

bool valuesEqual(const Value& a, const Value& b);

}  // namespace quorin::layers
