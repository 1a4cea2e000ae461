#pragma once
// Transform3D: a 4 × 4 layer transform in the row-vector convention (a point p maps to p · M, so
// `a.concat(b)` applies a, then b; the translation is in m41, m42, m43). A positive rotation about z
// turns +x towards +y: counter-clockwise on screen in an unflipped host, clockwise in a flipped one.
//
// The parts (`decompose`) read the 2-D part of the matrix (m11, m12, m21, m22, m41, m42) as
// scale · shear · rotation · translation, plus m33 as the z scale and m43 as the z translation;
// `withParts` writes them back and leaves every other element as it was, so sub-key animations
// ("transform.scale", "transform.rotation.z", "transform.translation") work on any matrix.

namespace quorin::layers {

struct TransformParts {
    double translateX = 0, translateY = 0, translateZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    double rotationZ = 0;  // radians
    double shear = 0;      // of y along x
};

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    static Transform3D rotation(double radians);  // about z
    // About the axis (x, y, z); a zero axis gives the identity.
    static Transform3D rotation(double radians, double x, double y, double z);

    // This transform, then `next`.
    Transform3D concat(const Transform3D& next) const;
    // The translation, scale or rotation applied first, then this transform (the order of the
    // platform's translate/scale/rotate helpers).
    Transform3D translated(double tx, double ty, double tz = 0) const;
    Transform3D scaled(double sx, double sy, double sz = 1) const;
    Transform3D rotated(double radians) const;

    bool isIdentity() const;
    // No perspective and nothing that leaves the z = 0 plane: a plain 2-D affine map.
    bool isAffine() const;

    TransformParts decompose() const;
    Transform3D withParts(const TransformParts& parts) const;

    bool operator==(const Transform3D&) const = default;
};

// Interpolates through the parts (rotation the short way round); perspective and 3-D elements
// other than the parts are interpolated element by element.
Transform3D interpolate(const Transform3D& from, const Transform3D& to, double fraction);

}  // namespace quorin::layers
