/*
 * Tests a particle's motion against up to three shapes taken from the owner's move record: a
 * ground plane, a box of six faces and a sphere about the origin. setup must run before test. It
 * replaces any earlier shapes, reads each shape's settings and loads its touch sound, and the
 * collision counts as enabled when any shape is. test builds one Motion from the caller's four
 * vectors and hands it to ground, box and sphere in that order, stopping at the first non-zero
 * result. A touched shape plays its sound and may rewrite position, velocity and direction.
 */
#include "particle/CParticleCollision.h"

#include "particle/CParticle.h"
#include "sound/CSound.h"
#include "sprite/ReleaseHeld.h"

#include <cmath>

namespace Orvane::Particle
{

namespace
{

using Kavro::Vector3D;

// Record touch actions: 0 vanish, 1 bounce, 2 wrap (where the shape allows it); anything else only sounds.
uint32_t responseOf(int32_t action, bool wraps)
{
    if (action == 0)
        return CParticleCollision::Vanish;
    if (action == 1)
        return CParticleCollision::Bounce;
    if (action == 2 && wraps)
        return CParticleCollision::Wrap;
    return CParticleCollision::None;
}

// A name the owner has no sound for plays nothing.
void playTouch(CParticle* owner, const std::string& name)
{
    if (CSound* sound = owner->findSound(name))
        sound->play();
}

// A direction counts as set when any component differs from 0 (NaN included).
bool isSet(const Vector3D& d)
{
    return !(d.x == 0.0f) || !(d.y == 0.0f) || !(d.z == 0.0f);
}

// The direction is normalised before reflection, so its new length is the restitution: with
// restitution 0.5 any set direction leaves with length 0.5.
void bounceDirection(Vector3D& direction, const Vector3D& normal, float restitution)
{
    if (isSet(direction))
        direction = direction.GetNormalize().Reflect(normal) * restitution;
}

float& axisOf(Vector3D& v, int axis)
{
    // Any axis other than 0 or 1 selects z.
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// How a box face is tested: the coordinate it limits, the side that counts as touching, and the
// face a wrap sends the particle to.
struct FaceRule
{
    int axis;
    // +1: touched at or below the value (the inward normal points up the axis); -1: at or above.
    float inward;
    int opposite;
};

// Faces in the order the test visits them: left, right, top, bottom, back, front.
constexpr int visitOrder[CParticleCollision::CBox::FaceCount] = {
    CParticleCollision::CBox::Left,   CParticleCollision::CBox::Right, CParticleCollision::CBox::Top,
    CParticleCollision::CBox::Bottom, CParticleCollision::CBox::Back,  CParticleCollision::CBox::Front};

// Indexed by face constant in the same order as setup's sources, not in visit order. Left, bottom
// and front are touched at or below their value, e.g. a left value of -10 is touched at x = -12.
// Right, top and back are touched at or above their value.
constexpr FaceRule faceRules[CParticleCollision::CBox::FaceCount] = {
    {0, 1.0f, CParticleCollision::CBox::Right},  // left
    {0, -1.0f, CParticleCollision::CBox::Left},  // right
    {1, -1.0f, CParticleCollision::CBox::Bottom}, // top
    {1, 1.0f, CParticleCollision::CBox::Top},     // bottom
    {2, 1.0f, CParticleCollision::CBox::Back},    // front
    {2, -1.0f, CParticleCollision::CBox::Front},  // back
};

// Equality counts as a touch on either side.
bool touches(float coordinate, float value, float inward)
{
    return inward > 0.0f ? coordinate <= value : coordinate >= value;
}

// Holds the rule's inward sign on the rule's axis, e.g. the top face gives -1 on y.
Vector3D inwardNormal(const FaceRule& rule)
{
    Vector3D n;
    axisOf(n, rule.axis) = rule.inward;
    return n;
}

} // namespace

CParticleCollision::~CParticleCollision()
{
    releaseShapes();
}

// Run by the destructor and again at the start of setup, so setup can be repeated over earlier
// shapes.
void CParticleCollision::releaseShapes()
{
    releaseHeld(ground);
    releaseHeld(box);
    releaseHeld(sphere);
}

// On the first failing shape setup returns -1 at once: the later shapes are not created and
// enabled keeps its old value.
int CParticleCollision::setup()
{
    releaseShapes();
    ground = new CGround(owner);
    if (ground->setup() < 0)
        return -1;
    box = new CBox(owner);
    if (box->setup() < 0)
        return -1;
    sphere = new CSphere(owner);
    if (sphere->setup() < 0)
        return -1;
    // When no shape is enabled, test returns None without calling any shape.
    enabled = sphere->enabled | box->enabled | ground->enabled;
    return 0;
}

// Ground takes precedence over box and box over sphere. A non-zero result returns before the later
// shapes are tested.
uint32_t CParticleCollision::test(Vector3D& position, Vector3D& previousPosition, Vector3D& velocity,
                                  Vector3D& direction)
{
    if (!enabled)
        return None;
    Motion motion{position, previousPosition, velocity, direction};
    if (const uint32_t r = ground->test(motion))
        return r;
    if (const uint32_t r = box->test(motion))
        return r;
    return sphere->test(motion);
}

// ---- Ground

int CParticleCollision::CGround::setup()
{
    const auto& move = owner->parameter.record.move;
    if (!move.use_earth)
    {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    height = move.earth.height;
    restitution = move.earth.restitution;
    // The ground passes false, so a touch action of 2 only plays the sound.
    response = responseOf(move.earth.touch_action, false);
    touchSound = fieldText(move.earth.touch_sound_filename);
    owner->loadSound(touchSound);
    return 0;
}

uint32_t CParticleCollision::CGround::test(Motion& m)
{
    // Touching means being at or below the plane, e.g. height 0 with y = -0.3.
    if (!enabled || height < m.position.y)
        return None;
    if (response == Bounce)
    {
        // Vertical speed flips and scales, e.g. -4 with restitution 0.5 becomes 2. Both positions
        // are put on the plane so the next step does not start below it.
        m.velocity.y = -(restitution * m.velocity.y);
        bounceDirection(m.direction, Vector3D(0.0f, 1.0f, 0.0f), restitution);
        m.position.y = height;
        m.previousPosition.y = height;
    }
    // The sound plays for every response, including None and Vanish.
    playTouch(owner, touchSound);
    return response;
}

// ---- Box

int CParticleCollision::CBox::setup()
{
    const auto& range = owner->parameter.record.move.box_range;
    if (!owner->parameter.record.move.use_box_range)
    {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    struct Source
    {
        float value;
        int32_t aspect;
        float restitution;
        int32_t action;
        const FaceName* sound;
    };
    const Source sources[FaceCount] = {
        {range.size.left, range.aspect.left, range.restitution.left, range.touch_action.left,
         &range.touch_sound_files.left},
        {range.size.right, range.aspect.right, range.restitution.right, range.touch_action.right,
         &range.touch_sound_files.right},
        {range.size.top, range.aspect.top, range.restitution.top, range.touch_action.top,
         &range.touch_sound_files.top},
        {range.size.bottom, range.aspect.bottom, range.restitution.bottom, range.touch_action.bottom,
         &range.touch_sound_files.bottom},
        {range.size.front, range.aspect.front, range.restitution.front, range.touch_action.front,
         &range.touch_sound_files.front},
        {range.size.back, range.aspect.back, range.restitution.back, range.touch_action.back,
         &range.touch_sound_files.back},
    };
    for (int i = 0; i < FaceCount; ++i)
    {
        Face& face = faces[i];
        const Source& source = sources[i];
        // A disabled face still gives its value as the target of a wrap.
        face.value = source.value;
        // A face with aspect 0 keeps its old restitution, response and sound; test skips it
        // because it is disabled.
        if (!source.aspect)
        {
            face.enabled = 0;
            continue;
        }
        face.enabled = 1;
        face.restitution = source.restitution;
        face.response = responseOf(source.action, true);
        face.touchSound = fieldText(*source.sound);
        owner->loadSound(face.touchSound);
    }
    return 0;
}

uint32_t CParticleCollision::CBox::test(Motion& m)
{
    uint32_t result = None;
    if (!enabled)
        return result;
    // Vanish and Wrap stop at the first touching face. Bounces go on to the remaining faces, so a
    // particle in a corner can bounce off two faces in one step.
    for (const int i : visitOrder)
    {
        const Face& face = faces[i];
        const FaceRule& rule = faceRules[i];
        if (!face.enabled || !touches(axisOf(m.position, rule.axis), face.value, rule.inward))
            continue;
        playTouch(owner, face.touchSound);
        if (face.response == Vanish)
            return Vanish;
        if (face.response == Wrap)
        {
            // The coordinate jumps to the opposite face's value, e.g. past the right face at 10 it
            // lands on the left value -10. That value is used even when the opposite face is
            // disabled.
            axisOf(m.position, rule.axis) = faces[rule.opposite].value;
            return Wrap;
        }
        if (face.response == Bounce)
        {
            float& v = axisOf(m.velocity, rule.axis);
            v = -(face.restitution * v);
            bounceDirection(m.direction, inwardNormal(rule), face.restitution);
            axisOf(m.position, rule.axis) = face.value;
            axisOf(m.previousPosition, rule.axis) = face.value;
            // A later face that touches without a response keeps this Bounce result.
            result = Bounce;
        }
    }
    return result;
}

// ---- Sphere

int CParticleCollision::CSphere::setup()
{
    const auto& move = owner->parameter.record.move;
    if (!move.use_sphere_range)
    {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    radius = move.sphere_range.radius;
    restitution = move.sphere_range.restitution;
    response = responseOf(move.sphere_range.touch_action, true);
    touchSound = fieldText(move.sphere_range.touch_sound_filename);
    owner->loadSound(touchSound);
    return 0;
}

uint32_t CParticleCollision::CSphere::test(Motion& m)
{
    // Touching means being on or outside the radius; any point inside gives None.
    if (!enabled || m.position.Length() < radius)
        return None;
    playTouch(owner, touchSound);
    if (response == Vanish)
        return Vanish;
    if (response == Bounce)
    {
        // At the centre there is no side to be turned back from.
        if (m.position.LengthSq() == 0.0f)
            return None;
        // back points from the new position to the previous one, that is, against the travel.
        const Vector3D back = m.previousPosition - m.position;
        // A particle that did not move comes from the inside: its normal points back to the centre.
        const Vector3D d = back.LengthSq() > 0.0f ? back.GetNormalize() : (-m.position).GetNormalize();
        // The normal starts radial and outward, and flips inward when back points inward. This
        // keeps n on the same side as d.
        Vector3D n = m.position.GetNormalize();
        if (d.Dot(n) < 0.0f)
            n = (-m.position).GetNormalize();
        // The direction of travel reflected about that normal.
        const Vector3D r = (-d).Reflect(n);
        // The particle is put back on the surface along its own ray.
        m.position = m.position.GetNormalize() * radius;
        const float rs[3] = {r.x, r.y, r.z};
        const float ds[3] = {d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i)
        {
            // On each axis the velocity keeps its sign when r and d point opposite ways there, and
            // flips otherwise. Either way it is scaled by restitution, e.g. a flipped 3 at 0.5
            // becomes -1.5.
            const bool opposite = rs[i] != 0.0f && ds[i] != 0.0f && ((rs[i] > 0.0f) != (ds[i] > 0.0f));
            axisOf(m.velocity, i) *= (opposite ? 1.0f : -1.0f) * restitution;
        }
        if (isSet(m.direction))
            m.direction = m.direction.Reflect(n) * restitution;
        // A bounce still reports None, so the caller sees no touch from the sphere.
        return None;
    }
    if (response == Wrap)
        m.position = (-m.position).GetNormalize() * radius;
    return None;
}

} // namespace Orvane::Particle
