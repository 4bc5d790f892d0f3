/*
 * Builds rotations as quaternions, turns them into Euler angles or matrices, and composes, applies
 * and inverts affine matrices. Angles enter and leave in degrees; radians exist only inside
 * AngleAxis and eulerAngles. Products read right to left for quaternions and matrices alike: the
 * right operand acts first. The rotation formulas take a quaternion of unit length and none of
 * them renormalizes it.
 */
#include "engine/core/Math.h"

#include <numbers>

namespace hk::engine
{
namespace
{
constexpr float DEG2RAD = std::numbers::pi_v<float> / 180.0f;
constexpr float RAD2DEG = 180.0f / std::numbers::pi_v<float>;

float WrapDegrees(float deg)
{
    float r = std::fmod(deg, 360.0f);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and becomes 270.
    if (r < 0.0f)
        r += 360.0f;
    // fmod can leave 360 for inputs just below a multiple of it.
    return r >= 360.0f ? 0.0f : r;
}
} // namespace

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis)
{
    float len = axis.magnitude();
    if (len == 0.0f)
        return identity();
    float half = deg * DEG2RAD * 0.5f;
    // Dividing by the length normalizes the axis, so callers need not: 90 degrees about (0, 2, 0)
    // gives s = 0.7071 / 2 and the quaternion (0, 0.7071, 0, 0.7071).
    float s = std::sin(half) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg)
{
    Quaternion qx = AngleAxis(xDeg, {1, 0, 0});
    Quaternion qy = AngleAxis(yDeg, {0, 1, 0});
    Quaternion qz = AngleAxis(zDeg, {0, 0, 1});
    return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const
{
    // Elements of the rotation matrix R = Ry * Rx * Rz that carry the three angles.
    float m02 = 2.0f * (x * z + y * w);
    float m12 = 2.0f * (y * z - x * w);
    float m22 = 1.0f - 2.0f * (x * x + y * y);
    float m10 = 2.0f * (x * y + z * w);
    float m11 = 1.0f - 2.0f * (x * x + z * z);
    float sx = -m12;
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    sx = sx > 1.0f ? 1.0f : (sx < -1.0f ? -1.0f : sx);
    float ax = std::asin(sx);
    float ay = 0.0f;
    float az = 0.0f;
    // Beyond about 89.7 degrees the cosine of X nears 0. It scales all four atan2 arguments below,
    // so Y and Z would be mostly rounding noise.
    if (std::fabs(sx) < 0.99999f)
    {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    }
    else
    {
        // Looking straight up or down: Y and Z turn about the same axis; give it all to Y.
        float m00 = 1.0f - 2.0f * (y * y + z * z);
        float m20 = 2.0f * (x * z - y * w);
        ay = std::atan2(-m20, m00);
    }
    return {WrapDegrees(ax * RAD2DEG), WrapDegrees(ay * RAD2DEG), WrapDegrees(az * RAD2DEG)};
}

Quaternion operator*(Quaternion a, Quaternion b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(Quaternion q, Vector3 v)
{
    // Gives q * v * Inverse(q) without building the full products. For 90 degrees about Z and v =
    // (1, 0, 0), t is (0, 1.414, 0) and the sum is (1, 0, 0) + (0, 1, 0) + (-1, 0, 0) = (0, 1, 0).
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion q, Vector3 scale)
{
    Matrix4x4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float rot[3][3] = {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
                       {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
                       {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
    const float s[3] = {scale.x, scale.y, scale.z};
    // Each column takes one scale factor, so scale acts along the local axes before the rotation.
    // The bottom row keeps the identity values of a new matrix.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[row][col] = rot[row][col] * s[col];
    r.m[0][3] = position.x;
    r.m[1][3] = position.y;
    r.m[2][3] = position.z;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::inverse() const
{
    const auto& a = m;
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (det == 0.0f)
        return identity();
    float inv = 1.0f / det;
    Matrix4x4 r;
    r.m[0][0] = c00 * inv;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    r.m[1][0] = c01 * inv;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    r.m[2][0] = c02 * inv;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    // The translation must be undone through the already inverted 3x3 part: scale 2 at position
    // (4, 0, 0) inverts to scale 0.5 at (-2, 0, 0).
    Vector3 t = r.MultiplyVector({a[0][3], a[1][3], a[2][3]});
    r.m[0][3] = -t.x;
    r.m[1][3] = -t.y;
    r.m[2][3] = -t.z;
    return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b)
{
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row][k] * b.m[k][col];
            r.m[row][col] = sum;
        }
    return r;
}
} // namespace hk::engine
