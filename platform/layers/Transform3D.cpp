/*
 * Builds, multiplies, splits and blends 4 × 4 matrices. The translated, scaled and rotated helpers
 * put a new matrix in front of this one through concat, and interpolate blends by way of decompose
 * and withParts. concat and interpolate walk the elements from m11 as sixteen doubles in a row, so
 * the order of the fields matters.
 */
#include "platform/layers/Transform3D.h"

#include <cmath>
#include <numbers>

namespace quorin::layers {

Transform3D Transform3D::translation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::rotation(double radians) { return rotation(radians, 0, 0, 1); }

Transform3D Transform3D::rotation(double radians, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // The formula below holds only for a unit axis, and a zero axis cannot be normalized. About z
    // by 90° it gives m12 = 1 and m21 = −1, so the row vector (1, 0) goes to (0, 1).
    if (length == 0) return {};
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Transform3D t;
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
}

Transform3D Transform3D::concat(const Transform3D& b) const {
    const double* a = &m11;
    const double* q = &b.m11;
    Transform3D r;
    double* out = &r.m11;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * q[k * 4 + col];
            out[row * 4 + col] = sum;
        }
    }
    return r;
}

// Order matters: scale(2, 2).translated(5, 0) moves (1, 0) to (6, 0) and then doubles it to (12,
// 0), whereas concat with the translation would give (7, 0).
Transform3D Transform3D::translated(double tx, double ty, double tz) const { return translation(tx, ty, tz).concat(*this); }
Transform3D Transform3D::scaled(double sx, double sy, double sz) const { return scale(sx, sy, sz).concat(*this); }
Transform3D Transform3D::rotated(double radians) const { return rotation(radians).concat(*this); }

bool Transform3D::isIdentity() const { return *this == Transform3D{}; }

bool Transform3D::isAffine() const {
    // m33 and m43 are left out because the x and y of a point at z = 0 do not depend on them.
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m34 == 0 && m44 == 1;
}

TransformParts Transform3D::decompose() const {
    TransformParts p;
    p.translateX = m41;
    p.translateY = m42;
    p.translateZ = m43;
    p.scaleZ = m33;
    p.scaleX = std::hypot(m11, m12);
    if (p.scaleX == 0) {
        // Row one collapsed: no direction to read a rotation from; row two is all scale.
        p.scaleY = std::hypot(m21, m22);
        return p;
    }
    // scaleX is a length and so not negative; a mirror shows up in scaleY. scale(−1, 1) reads as a
    // half turn with scaleY = −1, which withParts turns back into the same matrix.
    p.rotationZ = std::atan2(m12, m11);
    const double ux = m11 / p.scaleX, uy = m12 / p.scaleX;
    p.scaleY = -m21 * uy + m22 * ux;  // row two along the perpendicular; negative for a mirror
    const double along = m21 * ux + m22 * uy;
    // Kept relative to scaleY, as withParts multiplies it back in: rows (1, 0) and (1, 2) give
    // scaleY 2 and shear 0.5.
    p.shear = p.scaleY != 0 ? along / p.scaleY : 0;
    return p;
}

Transform3D Transform3D::withParts(const TransformParts& p) const {
    Transform3D t = *this;
    const double c = std::cos(p.rotationZ), s = std::sin(p.rotationZ);
    t.m11 = p.scaleX * c;
    t.m12 = p.scaleX * s;
    t.m21 = p.scaleY * (p.shear * c - s);
    t.m22 = p.scaleY * (p.shear * s + c);
    t.m41 = p.translateX;
    t.m42 = p.translateY;
    t.m43 = p.translateZ;
    t.m33 = p.scaleZ;
    return t;
}

Transform3D interpolate(const Transform3D& from, const Transform3D& to, double f) {
    Transform3D base;
    const double* a = &from.m11;
    const double* b = &to.m11;
    double* out = &base.m11;
    // This supplies the elements that withParts leaves alone, such as perspective. Blending the
    // rest this way would flatten a half turn to zero scale midway.
    for (int i = 0; i < 16; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
    const TransformParts pa = from.decompose(), pb = to.decompose();
    auto lerp = [f](double x, double y) { return x + (y - x) * f; };
    double turn = pb.rotationZ - pa.rotationZ;
    // Both angles come from atan2, so one correction is enough. From 170° to −170° the turn of
    // −340° becomes 20°, passing through 180° rather than 0°.
    if (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    if (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
    TransformParts p;
    p.translateX = lerp(pa.translateX, pb.translateX);
    p.translateY = lerp(pa.translateY, pb.translateY);
    p.translateZ = lerp(pa.translateZ, pb.translateZ);
    p.scaleX = lerp(pa.scaleX, pb.scaleX);
    p.scaleY = lerp(pa.scaleY, pb.scaleY);
    p.scaleZ = lerp(pa.scaleZ, pb.scaleZ);
    p.rotationZ = pa.rotationZ + turn * f;
    p.shear = lerp(pa.shear, pb.shear);
    return base.withParts(p);
}

}  // namespace quorin::layers
