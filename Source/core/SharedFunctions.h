#pragma once

#include <string>

namespace Kavro
{
struct Matrix4x4;
struct Vector3D;
} // namespace Kavro

namespace Orvane
{

// The part of the path after its last "/" or "\\"; with stripExtension, cut at its first ".".
// Paths of any length are handled.
void getFileNameFromPath(const std::string& path, std::string& result, bool stripExtension);

// Euler angles in degrees of the rotation part of a row-major matrix, the inverse of
// Matrix4x4::RotationZXY(x, y, z) for x in [-90, 90].
void matrixToEulerDegrees(const Kavro::Matrix4x4& m, Kavro::Vector3D& angles);

// The parent's world matrix, or the identity when there is no parent (parentWorld null).
void getParentWorldMatrix(const Kavro::Matrix4x4* parentWorld, Kavro::Matrix4x4& out);

// The shortest decimal that reads back as the same float, so 0.1 prints as 0.1 and not with the
// float's binary tail.
double shortestDecimal(float value);
// The same written out: "0.1", "-3", "180", "inf", "nan".
std::string decimalText(float value);
// Why a value named what cannot be used when it is no finite number: "the range of inf is not a finite number";
// empty when it is finite.
std::string nonFiniteRefusal(const std::string& what, float value);

} // namespace Orvane
