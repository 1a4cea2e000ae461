/*
 * Checks the matrix type by building transforms, taking them apart and putting them together
 * again. Decomposed parts are compared as numbers and the rebuilt matrix element by element. The
 * other tests fix the order in which steps apply, the direction of a turn and what counts as
 * affine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/layers/Transform3D.h"

using quorin::layers::Transform3D;

namespace {

// Walks both matrices as arrays from m11 on, so the sixteen elements have to be doubles lying one
// after another.
void expectNear(const Transform3D& a, const Transform3D& b) {
    const double* x = &a.m11;
    const double* y = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], 1e-9) << "element " << i;
}

}  // namespace

TEST(Transform3DTests, PartsRoundTrip) {
    const Transform3D t = Transform3D::scale(2, 3).concat(Transform3D::rotation(0.4)).concat(Transform3D::translation(5, 6, 7));
    const auto parts = t.decompose();
    EXPECT_NEAR(parts.scaleX, 2, 1e-12);
    EXPECT_NEAR(parts.scaleY, 3, 1e-12);
    EXPECT_NEAR(parts.rotationZ, 0.4, 1e-12);
    EXPECT_NEAR(parts.shear, 0, 1e-12);
    EXPECT_NEAR(parts.translateX, 5, 1e-12);
    EXPECT_NEAR(parts.translateZ, 7, 1e-12);
    expectNear(Transform3D().withParts(parts), t);
}

// A mirror cannot be written as a turn, so one of the scales has to carry the minus sign.
TEST(Transform3DTests, AMirrorKeepsItsSignInTheScale) {
    const auto parts = Transform3D::scale(1, -1).decompose();
    EXPECT_NEAR(parts.scaleX, 1, 1e-12);
    EXPECT_NEAR(parts.scaleY, -1, 1e-12);
    expectNear(Transform3D().withParts(parts), Transform3D::scale(1, -1));
}

TEST(Transform3DTests, HelpersApplyTheirStepFirst) {
    // A scale followed by a move: the move is not scaled.
    const Transform3D t = Transform3D::translation(100, 0).scaled(0.5, 0.5);
    EXPECT_DOUBLE_EQ(t.m11, 0.5);
    // Were the move scaled as well, this would be 50.
    EXPECT_DOUBLE_EQ(t.m41, 100);
    // A positive turn about z carries +x towards +y.
    const Transform3D quarter = Transform3D::rotation(std::numbers::pi / 2);
    EXPECT_NEAR(quarter.m11 * 1 + quarter.m21 * 0, 0, 1e-12);
    EXPECT_NEAR(quarter.m12 * 1 + quarter.m22 * 0, 1, 1e-12);
}

TEST(Transform3DTests, InterpolationTurnsTheShortWay) {
    const Transform3D a = Transform3D::rotation(3.0), b = Transform3D::rotation(-3.0);
    const double halfway = interpolate(a, b, 0.5).decompose().rotationZ;
    // From 3.0 to -3.0 is about 0.28 through π but 6 through 0. The sign is dropped because π and
    // -π are the same turn.
    EXPECT_NEAR(std::fabs(halfway), std::numbers::pi, 1e-9) << "through π, not through 0";
}

TEST(Transform3DTests, PerspectiveIsNotAffine) {
    Transform3D t;
    EXPECT_TRUE(t.isAffine());
    EXPECT_TRUE(t.isIdentity());
    t.m34 = -1.0 / 500;
    EXPECT_FALSE(t.isAffine());
    EXPECT_TRUE(Transform3D::rotation(0.5, 0, 0, 0).isIdentity()) << "no axis, no turn";
}
