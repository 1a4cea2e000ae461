/*
 * Does arithmetic on the Value variant so that callers can mix, add, measure and compare values
 * without knowing their kind. Numbers, points, sizes, rectangles and colours are unpacked into
 * doubles by componentsOf(), worked on slot by slot, and packed again by fromComponents() in the
 * kind of one operand. Transforms and paths take branches of their own. Where two values do not
 * mix, the arithmetic falls back on one of its operands, or on 0 for a distance, instead of
 * failing.
 */
#include "platform/layers/Value.h"

#include <QFont>
#include <QImage>

#include <array>
#include <cmath>

namespace quorin::layers {

namespace {

// Slots from `count` on stay 0 and carry no meaning.
struct Components {
    std::array<double, 4> v{};
    int count = 0;
};

// None for transforms and paths too, which callers treat apart. A bool is its own kind in the
// variant, so it does not pass for an int here.
std::optional<Components> componentsOf(const Value& value) {
    Components c;
    if (auto* d = std::get_if<double>(&value)) {
        c.v = {*d};
        c.count = 1;
    } else if (auto* i = std::get_if<int>(&value)) {
        c.v = {double(*i)};
        c.count = 1;
    } else if (auto* p = std::get_if<QPointF>(&value)) {
        c.v = {p->x(), p->y()};
        c.count = 2;
    } else if (auto* s = std::get_if<QSizeF>(&value)) {
        c.v = {s->width(), s->height()};
        c.count = 2;
    } else if (auto* r = std::get_if<QRectF>(&value)) {
        c.v = {r->x(), r->y(), r->width(), r->height()};
        c.count = 4;
    } else if (auto* color = std::get_if<QColor>(&value)) {
        // An invalid colour counts as transparent black, so a blend has numbers to work with.
        // toRgb() brings colours kept in another model, such as HSV, to the channels being
        // blended.
        const QColor rgb = color->isValid() ? color->toRgb() : QColor(0, 0, 0, 0);
        c.v = {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
        c.count = 4;
    } else {
        return std::nullopt;
    }
    return c;
}

// The components back in the kind of `like`.
Value fromComponents(const Value& like, const Components& c) {
    // An int comes back as a double so that fractions survive: 1 to 2 at 0.5 is 1.5.
    if (std::holds_alternative<double>(like) || std::holds_alternative<int>(like)) return c.v[0];
    if (std::holds_alternative<QPointF>(like)) return QPointF(c.v[0], c.v[1]);
    if (std::holds_alternative<QSizeF>(like)) return QSizeF(c.v[0], c.v[1]);
    if (std::holds_alternative<QRectF>(like)) return QRectF(c.v[0], c.v[1], c.v[2], c.v[3]);
    // Sums and overshooting fractions can take a channel out of [0, 1]: red 0.8 + 0.5 becomes 1,
    // not 1.3.
    auto clamp = [](double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); };
    return QColor::fromRgbF(float(clamp(c.v[0])), float(clamp(c.v[1])), float(clamp(c.v[2])), float(clamp(c.v[3])));
}

template <class Combine>
std::optional<Value> combine(const Value& a, const Value& b, Combine&& op) {
    auto ca = componentsOf(a), cb = componentsOf(b);
    // Equal counts are enough: a point and a size mix, and the result has the kind of `a`.
    if (!ca || !cb || ca->count != cb->count) return std::nullopt;
    Components out;
    out.count = ca->count;
    for (int i = 0; i < out.count; ++i) out.v[i] = op(ca->v[i], cb->v[i]);
    return fromComponents(a, out);
}

// Paths of the same elements (same kinds, same count, same fill rule) blend point by point, so an
// ellipse grows smoothly into a larger one; others have no blend.
std::optional<QPainterPath> blendPaths(const QPainterPath& a, const QPainterPath& b, double f) {
    const int n = a.elementCount();
    if (n != b.elementCount() || a.fillRule() != b.fillRule()) return std::nullopt;
    for (int i = 0; i < n; ++i) {
        if (a.elementAt(i).type != b.elementAt(i).type) return std::nullopt;
    }
    // The copy brings the element types and the fill rule, checked equal above, so just the
    // positions need rewriting.
    QPainterPath out = a;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element ea = a.elementAt(i), eb = b.elementAt(i);
        out.setElementPositionAt(i, ea.x + (eb.x - ea.x) * f, ea.y + (eb.y - ea.y) * f);
    }
    return out;
}

}  // namespace

// The widening goes one way: a double does not pass for an int.
bool sameKind(const Value& like, const Value& value) {
    if (like.index() == value.index()) return true;
    return std::holds_alternative<double>(like) && std::holds_alternative<int>(value);
}

// Gives a value in exactly the cases where sameKind() is true.
std::optional<Value> converted(const Value& like, const Value& value) {
    if (like.index() == value.index()) return value;
    if (std::holds_alternative<double>(like)) {
        if (auto* i = std::get_if<int>(&value)) return double(*i);
    }
    return std::nullopt;
}

// Paths answer false although interpolate() can blend some, since that depends on the pair and not
// on one value.
bool isInterpolable(const Value& value) {
    return componentsOf(value).has_value() || std::holds_alternative<Transform3D>(value);
}

Value interpolate(const Value& from, const Value& to, double f) {
    if (auto* a = std::get_if<Transform3D>(&from)) {
        if (auto* b = std::get_if<Transform3D>(&to)) return interpolate(*a, *b, f);
    }
    if (auto* a = std::get_if<QPainterPath>(&from)) {
        if (auto* b = std::get_if<QPainterPath>(&to)) {
            if (auto blended = blendPaths(*a, *b, f)) return *blended;
        }
    }
    if (auto mixed = combine(from, to, [f](double x, double y) { return x + (y - x) * f; })) return *mixed;
    // Reached by pairs that no branch above could blend; at exactly 0.5 the result is already
    // `to`.
    return f < 0.5 ? from : to;
}

Value add(const Value& a, const Value& b) {
    if (auto* ta = std::get_if<Transform3D>(&a)) {
        if (auto* tb = std::get_if<Transform3D>(&b)) return tb->concat(*ta);
    }
    if (auto sum = combine(a, b, [](double x, double y) { return x + y; })) return *sum;
    return b;
}

// For component kinds a negative `times` subtracts: 10 and 4 with -1 give 6, which is how
// basicEnds() finds a missing start. Unlike add(), values that do not add give `a`.
Value addRepeated(const Value& a, const Value& b, double times) {
    if (times == 0) return a;
    if (auto* ta = std::get_if<Transform3D>(&a)) {
        if (auto* tb = std::get_if<Transform3D>(&b)) {
            Transform3D result = *ta;
            // Transforms are composed once per whole repeat; the cap bounds the cost of an
            // animation that has repeated for long.
            for (int i = 0; i < int(times) && i < 1024; ++i) result = tb->concat(result);
            return result;
        }
    }
    if (auto sum = combine(a, b, [times](double x, double y) { return x + y * times; })) return *sum;
    return a;
}

// The points (0, 0) and (3, 4) are 5 apart. Transforms are measured over their 16 matrix entries,
// not their parts.
double distance(const Value& a, const Value& b) {
    auto ca = componentsOf(a), cb = componentsOf(b);
    if (ca && cb && ca->count == cb->count) {
        double sum = 0;
        for (int i = 0; i < ca->count; ++i) sum += (cb->v[i] - ca->v[i]) * (cb->v[i] - ca->v[i]);
        return std::sqrt(sum);
    }
    auto* ta = std::get_if<Transform3D>(&a);
    auto* tb = std::get_if<Transform3D>(&b);
    if (ta && tb) {
        const double* x = &ta->m11;
        const double* y = &tb->m11;
        double sum = 0;
        for (int i = 0; i < 16; ++i) sum += (y[i] - x[i]) * (y[i] - x[i]);
        return std::sqrt(sum);
    }
    return 0;
}

Value catmullRom(const Value& p0, const Value& p1, const Value& p2, const Value& p3, double t) {
    auto c0 = componentsOf(p0), c1 = componentsOf(p1), c2 = componentsOf(p2), c3 = componentsOf(p3);
    if (!c0 || !c1 || !c2 || !c3 || c0->count != c1->count || c1->count != c2->count || c2->count != c3->count) {
        // Transforms land here as well: they go straight from p1 to p2 and ignore the neighbours.
        return interpolate(p1, p2, t);
    }
    const double t2 = t * t, t3 = t2 * t;
    Components out;
    out.count = c1->count;
    for (int i = 0; i < out.count; ++i) {
        const double a = c0->v[i], b = c1->v[i], c = c2->v[i], d = c3->v[i];
        // At t = 0 this leaves b and at t = 1 it leaves c, so neighbouring segments meet. Between
        // them it can leave the range of the values: 0, 10, 10, 0 at 0.5 gives 11.25.
        out.v[i] = 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    }
    return fromComponents(p1, out);
}

// Kinds must match exactly: int 1 and double 1.0 differ here, though converted() accepts the int
// for the double.
bool valuesEqual(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, ImageRef>) {
                // By identity: comparing pixels would cost a pass over both images per change.
                return x == y || (x && y && x->cacheKey() == y->cacheKey());
            } else if constexpr (std::is_same_v<T, FontRef>) {
                // Fonts compare by content, so two equal fonts built separately count as equal.
                return x == y || (x && y && *x == *y);
            } else {
                return x == y;
            }
        },
        a);
}

}  // namespace quorin::layers
