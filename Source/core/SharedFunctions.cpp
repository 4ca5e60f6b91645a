/*
 * Small helpers used across the core: cutting a file name out of a path, reading Euler angles in
 * degrees back out of a rotation matrix, choosing a parent world matrix, and writing floats as the
 * shortest decimal that reads back as the same value. The functions stand alone, except that
 * nonFiniteRefusal writes its number through decimalText, which rounds through shortestDecimal.
 */
#include "core/SharedFunctions.h"

#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Orvane
{

namespace
{

constexpr float DegreesPerRadian = 57.29578f;
constexpr float Pi = 3.1415927f;

// Rounding can carry a sine just outside [-1, 1], where asin answers NaN.
float clampedAsin(float value)
{
    return std::asin(std::clamp(value, -1.0f, 1.0f));
}

} // namespace

void getFileNameFromPath(const std::string& path, std::string& result, bool stripExtension)
{
    const size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // The cut is at the first '.', so "dir/a.tar.gz" gives "a". A name with no '.' stays whole,
    // because find answers npos and substr then keeps everything.
    if (stripExtension)
        name = name.substr(0, name.find('.'));
    result = std::move(name);
}

void matrixToEulerDegrees(const Kavro::Matrix4x4& m, Kavro::Vector3D& angles)
{
    const float a = clampedAsin(m.m[2][1]);
    const float c = std::cos(a);
    float angle1, angle2;
    // When cos(a) is near 0 (a near ±90°), m[2][0] and m[2][2] vanish. The first angle then comes
    // from row 0 and the second is fixed at 0.
    if (std::fabs(c) < 0.001f)
    {
        angle1 = std::atan2(-m.m[0][2], m.m[0][0]);
        angle2 = 0.0f;
    }
    else
    {
        angle1 = std::atan2(m.m[2][0], m.m[2][2]);
        angle2 = clampedAsin(m.m[0][1] / c);
        // asin answers only [-π/2, π/2], and c is never negative here. So a negative m[1][1] puts
        // the angle on the other side and it is reflected to π − angle2.
        if (m.m[1][1] < 0.0f)
            angle2 = Pi - angle2;
    }
    angles = Kavro::Vector3D(-a * DegreesPerRadian, angle1 * DegreesPerRadian, angle2 * DegreesPerRadian);
}

void getParentWorldMatrix(const Kavro::Matrix4x4* parentWorld, Kavro::Matrix4x4& out)
{
    if (parentWorld)
        out = *parentWorld;
    else
        out.Identity();
}

double shortestDecimal(float value)
{
    char buffer[32];
    // Nine significant digits are enough for any float to read back. For 0.1f, one digit already
    // gives "0.1", so the result is 0.1 and not 0.100000001490116.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, double(value));
        if (std::strtof(buffer, nullptr) == value)
            return std::strtod(buffer, nullptr);
    }
    // Only NaN gets here, because it never compares equal to what it reads back as.
    return double(value);
}

std::string decimalText(float value)
{
    // Whatever its sign bit, a NaN reads as one word.
    if (std::isnan(value))
        return "nan";
    char buffer[32];
    // The 14 digits cover any shortest form of at most 9 digits, and %g drops trailing zeros, so
    // 180.0f prints "180".
    std::snprintf(buffer, sizeof buffer, "%.14g", shortestDecimal(value));
    return buffer;
}

std::string nonFiniteRefusal(const std::string& what, float value)
{
    if (std::isfinite(value))
        return {};
    return "the " + what + " of " + decimalText(value) + " is not a finite number";
}

} // namespace Orvane
