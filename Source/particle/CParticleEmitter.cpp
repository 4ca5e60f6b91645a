/*
 * Chooses each new particle's start position from the first shape enabled in the owner's location
 * record, checking point, circle, sphere and box in that order. setup copies the chosen shape's
 * settings into the public fields. computeEmission then uses those fields, the particle's index
 * and the owner's batch size to compute a position for each particle. It passes that position to
 * the particle's setEmitPosition. Random draws go through the owner, either through its random
 * generator or through its randomFloat, randomInt and randomBool helpers.
 */
#include "particle/CParticleEmitter.h"

#include "particle/CParticle.h"
#include "particle/CParticleObject.h"

#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <cmath>

namespace Orvane::Particle
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

CParticleEmitter::CParticleEmitter(CParticle* owner) : CFrame("Emitter", owner), owner(owner)
{
}

CFrame* CParticleEmitter::getHomeFrame()
{
    return owner;
}

int CParticleEmitter::setup()
{
    const Location& location = owner->parameter.record.location;
    // When none of the four flags is set, shape keeps its value, and computeEmission sets no
    // position for NoShape.
    if (location.use_bounding_point)
    {
        shape = PointShape;
    }
    else if (location.use_bounding_circle)
    {
        const auto& c = location.circle;
        shape = CircleShape;
        circleRadius = c.radius;
        circleAxis = Vector3D(c.rotate.x, c.rotate.y, c.rotate.z);
        // An axis near zero length cannot be normalised, so it falls back to z.
        if (circleAxis.LengthSq() < 1.1920929e-7f)
            circleAxis = Vector3D(0.0f, 0.0f, 1.0f);
        circleRandomRadius = c.make_type != 0;
        circleSpectrumType = c.spectrum_type;
        circleFirstAngle = c.first_angle;
        circleIntervalAngle = c.interval_angle;
        circleIntervalDurationAngle = c.interval_duration_angle;
    }
    else if (location.use_bounding_sphere)
    {
        const auto& s = location.sphere;
        shape = SphereShape;
        sphereRadius = s.radius;
        sphereRandomRadius = s.make_type != 0;
        sphereSpectrumType = s.spectrum_type;
        // Latitudes become rotations about x of the up vector. A record latitude of 0 gives 90,
        // which turns (0, 1, 0) into the y = 0 plane. Without a select range the latitude ends at
        // 180, which is (0, -1, 0), and the longitude covers 360.
        sphereLatitudeStart = s.latitude_angle + 90.0f;
        sphereLongitudeStart = s.longitude_angle;
        sphereLatitudeEnd = s.use_base_point_select_range ? s.latitude_select_range + 90.0f : 180.0f;
        sphereLongitudeEnd = s.use_base_point_select_range ? s.longitude_select_range : 360.0f;
    }
    else if (location.use_bounding_box)
    {
        const auto& b = location.box;
        shape = BoxShape;
        boxLeft = b.size.left;
        boxRight = b.size.right;
        boxTop = b.size.top;
        boxBottom = b.size.bottom;
        boxFront = b.size.front;
        boxBack = b.size.back;
        boxRotate = Vector3D(b.rotate.x, b.rotate.y, b.rotate.z);
        // Any make_type other than 0 or 1 becomes mode 2.
        boxMakeMode = b.make_type == 0 ? 0 : b.make_type == 1 ? 1 : 2;
        // Bit i stands for face i in the order left, right, top, bottom, front, back. A face with
        // aspect 0 clears its bit, e.g. only top off gives 63 & ~4 = 59.
        boxFaceMask = 63;
        const int32_t flags[6] = {b.aspect.left, b.aspect.right, b.aspect.top, b.aspect.bottom, b.aspect.front,
                                  b.aspect.back};
        for (int i = 0; i < 6; ++i)
            if (!flags[i])
                boxFaceMask &= ~(1u << i);
    }
    return 0;
}

float CParticleEmitter::upTo(float r)
{
    // Draws between 0 and r with r's sign, e.g. r = -3 draws in [-3, 0].
    return r == 0.0f ? 0.0f : owner->random.GetFloat(std::min(0.0f, r), std::max(0.0f, r));
}

int CParticleEmitter::computeEmission(CParticleObject& particle)
{
    const uint32_t n = uint32_t(owner->batchSize);
    switch (shape)
    {
    case PointShape:
        particle.setEmitPosition(Vector3D());
        break;
    case CircleShape:
        particle.setEmitPosition(circlePosition(particle.index, n));
        break;
    case SphereShape:
        particle.setEmitPosition(spherePosition(particle.index, n));
        break;
    case BoxShape:
        particle.setEmitPosition(boxPosition());
        break;
    default:
        break;
    }
    return 0;
}

Vector3D CParticleEmitter::circlePosition(uint32_t i, uint32_t n)
{
    float a = circleFirstAngle;
    // Type 0 spreads n points evenly, e.g. n = 4 gives offsets 0, 90, 180 and 270. Type 1 steps by
    // the interval angle and type 2 draws a random angle. Any other type keeps the first angle.
    if (circleSpectrumType == 0)
        a += 360.0f / float(n) * float(i) + circleIntervalAngle;
    else if (circleSpectrumType == 1)
        a += float(i) * circleIntervalAngle;
    else if (circleSpectrumType == 2)
        a += owner->randomFloat(0.0f, 360.0f) + circleIntervalAngle;
    const Vector3D axis = circleAxis.GetNormalize();
    // The start vector is perpendicular to the axis. It falls back to x when the axis is parallel
    // to z, as the default axis (0, 0, 1) is.
    Vector3D p = Vector3D(0.0f, 0.0f, 1.0f).Cross(axis);
    if (p.LengthSq() < 0.0001f)
        p = Vector3D(1.0f, 0.0f, 0.0f);
    p = p.GetNormalize();
    // A random radius subtracts a draw in 0..radius, so the distance lies between 0 and radius.
    const float d = circleRandomRadius ? circleRadius - upTo(circleRadius) : circleRadius;
    const float angle = upTo(circleIntervalDurationAngle) + a;
    // The start vector, at distance d, is turned by angle degrees about the axis.
    return (p * d).TransformCoord(Matrix4x4::GetRotationAxis(angle, axis));
}

Vector3D CParticleEmitter::spherePosition(uint32_t i, uint32_t n)
{
    float lat = sphereLatitudeStart;
    float lon = sphereLongitudeStart;
    if (sphereSpectrumType == 0)
    {
        // Index 0 stays at the start latitude and longitude. The last index, when there is more
        // than one, goes to the end latitude.
        if (i + 1 == n && i != 0)
        {
            lat = sphereLatitudeEnd;
        }
        else if (i != 0)
        {
            // Rows of k points between the two poles; each row's longitudes step one further along.
            const uint32_t k = uint32_t(std::sqrt(float(n - 2)));
            // Example: n = 6 gives k = 2, and i = 1 to 4 give q = 0, 0, 1, 1 and m = 0, 1, 1, 2.
            const uint32_t q = (i - 1) / k;
            const uint32_t m = i - 1 - q;
            const float span = sphereLatitudeEnd - sphereLatitudeStart;
            const float kf = float(k);
            lat += span / kf + float(q) * (span - 2.0f * span / kf) / kf;
            lon += float(m) * (sphereLongitudeEnd - sphereLongitudeStart) / kf;
        }
    }
    else if (sphereSpectrumType == 1)
    {
        // Both step by range / n, so the last index stops one step short of the end. Latitudes 90
        // to 180 with n = 4 give 90, 112.5, 135 and 157.5.
        lat += (sphereLatitudeEnd - sphereLatitudeStart) / float(n) * float(i);
        lon += (sphereLongitudeEnd - sphereLongitudeStart) / float(n) * float(i);
    }
    else if (sphereSpectrumType == 2)
    {
        lat = owner->randomFloat(sphereLatitudeStart, sphereLatitudeEnd);
        lon = owner->randomFloat(sphereLongitudeStart, sphereLongitudeEnd);
    }
    Vector3D v = Vector3D(0.0f, 1.0f, 0.0f).Transform(Matrix4x4::GetRotationX(lat) * Matrix4x4::GetRotationY(lon));
    // A random radius scales each component by its own draw, so the point may leave the chosen
    // direction.
    if (!sphereRandomRadius)
        return v * sphereRadius;
    v.x *= upTo(sphereRadius);
    v.y *= upTo(sphereRadius);
    v.z *= upTo(sphereRadius);
    return v;
}

Vector3D CParticleEmitter::boxPosition()
{
    Vector3D v;
    const float lo[3] = {boxLeft, boxTop, boxFront};
    const float hi[3] = {boxRight, boxBottom, boxBack};
    auto along = [&](int axis) { return owner->randomFloat(lo[axis], hi[axis]); };
    auto set = [&](int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; };
    // Mode 1 fills the whole box rather than a face or an edge.
    if (boxMakeMode == 1)
    {
        v.x = along(0);
        v.y = along(1);
        v.z = along(2);
        return v.Transform(Matrix4x4::GetRotationZXY(boxRotate.x, boxRotate.y, boxRotate.z));
    }
    // An axis counts when either of its two faces is enabled: x is left or right, y is top or
    // bottom, z is front or back.
    auto enabledOn = [&](int axis) { return (boxFaceMask >> (axis * 2) & 3u) != 0; };
    const int preferred = owner->randomInt(1, 3) - 1;
    int axis = -1;
    if (enabledOn(preferred))
    {
        axis = preferred;
    }
    else
    {
        // The other two axes in x, y, z order.
        const int first = preferred == 0 ? 1 : 0;
        const int second = preferred == 2 ? 1 : 2;
        if (enabledOn(first) && enabledOn(second))
            axis = owner->randomBool() ? first : second;
        else if (enabledOn(first))
            axis = first;
        else if (enabledOn(second))
            axis = second;
    }
    // When no face is enabled, axis stays -1 and v is only rotated.
    if (axis >= 0)
    {
        const uint32_t faces = boxFaceMask >> (axis * 2) & 3u;
        // With both faces enabled the side is random; otherwise bit value 1 means the low face
        // (left, top or front). For example, only bottom enabled gives 2, so the point goes to
        // boxBottom.
        const bool low = faces == 3u ? owner->randomBool() : faces == 1u;
        set(axis, low ? lo[axis] : hi[axis]);
        const int others[2] = {axis == 0 ? 1 : 0, axis == 2 ? 1 : 2};
        // Mode 0 places the point anywhere on the face. Mode 2 pins one of the other axes to a
        // random end as well, which puts the point on an edge.
        if (boxMakeMode == 0)
        {
            set(others[0], along(others[0]));
            set(others[1], along(others[1]));
        }
        else
        {
            const bool firstOnFace = owner->randomBool();
            const int edge = firstOnFace ? others[0] : others[1];
            const int free = firstOnFace ? others[1] : others[0];
            set(edge, owner->randomBool() ? lo[edge] : hi[edge]);
            set(free, along(free));
        }
    }
    // Every shape except mode 1 reaches this rotation by the box's angles.
    return v.Transform(Matrix4x4::GetRotationZXY(boxRotate.x, boxRotate.y, boxRotate.z));
}

} // namespace Orvane::Particle
