/*
 * Pins the conventions of the math types with hand-computed values: left-handed rotations,
 * column-vector matrices, OpenGL clip space and inward frustum planes. A sign or order changed in
 * one type shows up here as a wrong number. Results are compared within a small tolerance because
 * they come from float arithmetic.
 */
#include "engine/math/Bounds.h"
#include "engine/math/GeometryUtility.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float eps = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), eps) << "at (" << r << ", " << c << ")";
}

TEST(QuaternionTest, EulerAppliesZThenXThenYInTheLeftHandedWorld) {
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{0, 90, 0}, Vector3::right(), {0, 0, -1}},    // yaw turns right to back
        {{0, 90, 0}, Vector3::forward(), {1, 0, 0}},   // and forward to right
        {{90, 0, 0}, Vector3::forward(), {0, -1, 0}},  // pitch down
        {{0, 0, 90}, Vector3::right(), {0, 1, 0}},     // roll
        {{90, 90, 0}, Vector3::forward(), {0, -1, 0}}, // x before y: y then leaves (0, -1, 0) alone
    };
    for (const auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
    // The same angles go in twice, so the inverse has to bring the point back whatever the Euler
    // order is.
    ExpectNear(Quaternion::Inverse(Quaternion::Euler(10, 20, 30)) * (Quaternion::Euler(10, 20, 30) * Vector3{1, 2, 3}),
               {1, 2, 3});
    ExpectNear(Quaternion::LookRotation({1, 0, 0}) * Vector3::forward(), {1, 0, 0});
    // Straight up is the awkward direction: a world-up hint would be parallel to it, and their
    // cross product would be zero.
    ExpectNear(Quaternion::LookRotation({0, 1, 0}) * Vector3::forward(), {0, 1, 0});
}

TEST(Matrix4x4Test, TrsPlacesRotatesAndScalesInThatOrder) {
    const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Columns are the transformed axes, the last column the translation; read as (row, column).
    EXPECT_NEAR(m(0, 3), 1, 1e-6);
    EXPECT_NEAR(m(1, 3), 2, 1e-6);
    EXPECT_NEAR(m(2, 3), 3, 1e-6);
    // The z axis turns to +x under the 90 degree yaw and is doubled, hence 2 in row 0 of column 2.
    EXPECT_NEAR(m(0, 2), 2, 1e-6);
    EXPECT_NEAR(m(2, 0), -2, 1e-6);
    EXPECT_NEAR(m(3, 3), 1, 1e-6);
    // Scale comes first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0, 0,
    // -2), then (1, 2, 1).
    ExpectNear(m.MultiplyPoint({1, 0, 0}), {1, 2, 1});
    // A vector is a direction, so the translation is left out.
    ExpectNear(m.MultiplyVector({1, 0, 0}), {0, 0, -2});
    ExpectNear(m.MultiplyPoint3x4({0, 1, 0}), {1, 4, 3});
}

TEST(Matrix4x4Test, PerspectiveAndOrthoHaveTheOpenGlForm) {
    const Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000);
    // Entries not set below stay zero, so the comparison also checks that the projection leaves
    // them empty.
    Matrix4x4 expected;
    // The vertical scale is 1 / tan(30°) = 1.7320508 for a 60 degree field of view; dividing it by
    // the aspect 16/9 gives 0.9742786.
    expected(0, 0) = 0.9742786f;
    expected(1, 1) = 1.7320508f;
    // With near 0.3 and far 1000 this is -(1000.3 / 999.7), and the next entry is -(2 * 1000 *
    // 0.3) / 999.7.
    expected(2, 2) = -1.0006002f;
    expected(2, 3) = -0.6001801f;
    expected(3, 2) = -1;
    ExpectNear(p, expected);
    // A point on the near plane straight ahead (view space looks down -z) lands at clip depth -1.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -0.3f}).z, -1, 1e-5);
    // MultiplyPoint divides by w: on the far plane z and w both come to about 1000, which gives 1.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, -1000}).z, 1, 1e-4);

    const Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0.3f, 1000);
    // 2 / (right - left) = 2 / 4; the next one is 2 / (top - bottom) = 2 / 2.
    EXPECT_NEAR(o(0, 0), 0.5f, 1e-6);
    EXPECT_NEAR(o(1, 1), 1, 1e-6);
    EXPECT_NEAR(o(2, 2), -2 / 999.7f, 1e-6);
    EXPECT_NEAR(o(2, 3), -1000.3f / 999.7f, 1e-6);
    EXPECT_NEAR(o(3, 3), 1, 1e-6);
}

TEST(Matrix4x4Test, InverseUndoesAndSingularGivesZero) {
    ExpectNear(Matrix4x4::Scale({2, 4, 8}).inverse(), Matrix4x4::Scale({0.5f, 0.25f, 0.125f}));
    // The uneven scale matters: transposing the upper 3x3 would invert a pure rotation but not
    // this matrix.
    const Matrix4x4 m = Matrix4x4::TRS({5, -3, 2}, Quaternion::Euler(30, 45, 60), {1, 2, 3});
    ExpectNear(m * m.inverse(), Matrix4x4::identity());
    ExpectNear(m.inverse().MultiplyPoint(m.MultiplyPoint({7, 8, 9})), {7, 8, 9}, 1e-4f);
    // A zero scale on y makes the determinant zero. The result is the exact zero matrix, so
    // callers get no infinities or NaN.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero());
    EXPECT_TRUE(Matrix4x4::identity().isIdentity());
    EXPECT_FALSE(Matrix4x4().isIdentity()); // the default matrix is zero
}

TEST(GeometryTest, PlanesBoundsAndFrustumTests) {
    // The normal is given with length 2 and must be normalised: the distance of (3, 4, 5) is 4 - 1
    // = 3, where the raw normal would give 6.
    const Plane p({0, 2, 0}, Vector3{0, 1, 0});
    EXPECT_NEAR(p.GetDistanceToPoint({3, 4, 5}), 3, 1e-6);
    EXPECT_FALSE(p.GetSide({0, 0, 0}));
    ExpectNear(p.ClosestPointOnPlane({3, 4, 5}), {3, 1, 5});
    // The normal follows cross(b - a, c - a), so swapping two of the points would flip it.
    ExpectNear(Plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).normal, {0, 0, 1});

    // The second argument is the full size, so the box reaches 1 to each side; growing it to x = 3
    // leaves the minimum at -1.
    Bounds b({0, 0, 0}, {2, 2, 2});
    b.Encapsulate(Vector3{3, 0, 0});
    ExpectNear(b.min(), {-1, -1, -1});
    ExpectNear(b.max(), {3, 1, 1});
    EXPECT_TRUE(b.Contains({2.5f, 0, 0}));
    EXPECT_FALSE(b.Intersects(Bounds({10, 0, 0}, {1, 1, 1})));

    // A camera at the origin looking along +z: view flips z, as a camera's world-to-camera matrix does.
    const Matrix4x4 view = Matrix4x4::Scale({1, 1, -1});
    const auto planes = GeometryUtility::CalculateFrustumPlanes(Matrix4x4::Perspective(60, 1, 0.3f, 100) * view);
    EXPECT_NEAR(planes[4].GetDistanceToPoint({0, 0, 1}), 0.7f, 1e-4); // near plane, normal inward
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, 10}, {1, 1, 1})));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, -10}, {1, 1, 1})));
    EXPECT_FALSE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, 200}, {1, 1, 1})));
    EXPECT_TRUE(GeometryUtility::TestPlanesAABB(planes, Bounds({0, 0, 100}, {4, 4, 4}))); // crosses the far plane
}

} // namespace
