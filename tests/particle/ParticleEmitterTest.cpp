// Where particles are born: the emitter's shapes, and the order in which a spawn draws its random values,
// checked against a twin generator that replays the expected draws.
#include "ParticleTestFixture.h"

#include "particle/CParticleEmitter.h"
#include "particle/CParticleObject.h"

#include <kavro/Matrix4x4.h>

#include <cmath>
#include <functional>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Orvane::Particle::CParticleObject;
using Orvane::Particle::CParticleParameter;

namespace
{

// Compares each coordinate within a tolerance, since the positions come from rotations.
void expectNear(const Vector3D& a, const Vector3D& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Definitions from the fixture emit from a point, and only the first enabled shape counts. The
// point is switched off so that the shape under test takes effect.
CParticleParameter withoutPoint(CParticleParameter d)
{
    d.record.location.use_bounding_point = 0;
    return d;
}

TEST_F(ParticleTest, CircleOfFourPutsParticlesAQuarterTurnApartAtFullRadius)
{
    CParticleParameter d = withoutPoint(definition(4));
    d.record.location.use_bounding_circle = 1;
    d.record.location.circle.radius = 10.0f;
    CParticle* system = make(d, 1, false);
    const Vector3D first = system->particles[0]->move.position;
    // The first particle sits on +x at the full radius, and each next one is turned a further 90
    // degrees about z, so the third lands on -x.
    expectNear(first, Vector3D(10.0f, 0.0f, 0.0f));
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3D expected = first.TransformCoord(Matrix4x4::GetRotationZ(90.0f * float(i)));
        expectNear(system->particles[size_t(i)]->move.position, expected);
        EXPECT_NEAR(system->particles[size_t(i)]->move.position.Length(), 10.0f, 1e-4f);
    }
    expectNear(system->particles[2]->move.position, Vector3D(-10.0f, 0.0f, 0.0f));
}

TEST_F(ParticleTest, RandomRadiusOfZeroDrawsNothingAndEmitsAtTheCentre)
{
    CParticleParameter d = withoutPoint(definition(3));
    d.record.location.use_bounding_circle = 1;
    // make_type 1 draws the radius at random. With the radius left at 0, no draw is made.
    d.record.location.circle.make_type = 1;
    CParticle* system = make(d, 1, false);
    const uint32_t draws = system->random.GetMersenneTwisterCount();
    const float zero = 0.0f;
    // Respawning at time 0 must leave the generator's draw count unchanged.
    system->particles[1]->spawn(&zero);
    EXPECT_EQ(system->random.GetMersenneTwisterCount(), draws);
    expectNear(system->particles[1]->move.position, Vector3D());
}

TEST_F(ParticleTest, SphereGridStartsAtTheStartAnglesAndEndsAtTheEndLatitude)
{
    CParticleParameter d = withoutPoint(definition(6));
    d.record.location.use_bounding_sphere = 1;
    d.record.location.sphere.radius = 5.0f;
    CParticle* system = make(d, 1, false);
    auto at = [](float lat, float lon) {
        // Tilts the up vector by lat about x, then turns it by lon about y, at radius 5.
        return Vector3D(0.0f, 1.0f, 0.0f).Transform(Matrix4x4::GetRotationX(lat) * Matrix4x4::GetRotationY(lon)) *
               5.0f;
    };
    // Without a selected range: latitude from 0 + 90 to 180, longitude from 0 to 360.
    expectNear(system->particles[0]->move.position, at(90.0f, 0.0f));
    expectNear(system->particles[5]->move.position, at(180.0f, 0.0f));
    expectNear(system->particles[5]->move.position, Vector3D(0.0f, -5.0f, 0.0f));
    // k = 2 rows between them; the second particle starts the first row, shifted by D/k.
    expectNear(system->particles[1]->move.position, at(90.0f + 45.0f, 0.0f));
}

TEST_F(ParticleTest, BoxShapes)
{
    struct Case
    {
        const char* name;
        int32_t makeType;
        Particle::Faces<int32_t> aspect;
    };
    const Case cases[] = {
        {"top face only", 0, {0, 0, 1, 0, 0, 0}},
        {"no face", 0, {0, 0, 0, 0, 0, 0}},
        {"volume", 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CParticleParameter d = withoutPoint(definition(20));
        auto& box = d.record.location.box;
        d.record.location.use_bounding_box = 1;
        // Bound pairs in x, y, z order: x from -10 to 10, y with top 5 and bottom -5, z from 3 to
        // -3.
        box.size = {-10.0f, 10.0f, 5.0f, -5.0f, 3.0f, -3.0f};
        box.make_type = c.makeType;
        box.aspect = c.aspect;
        CParticle* system = make(d, 7, false);
        float minX = 100.0f, maxX = -100.0f;
        for (const CParticleObject* p : system->particles)
        {
            const Vector3D v = p->move.position;
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            EXPECT_GE(v.x, -10.0f);
            EXPECT_LE(v.x, 10.0f);
            EXPECT_GE(v.y, -5.0f);
            EXPECT_LE(v.y, 5.0f);
            EXPECT_GE(v.z, -3.0f);
            EXPECT_LE(v.z, 3.0f);
            if (c.aspect.top)
            {
                EXPECT_EQ(v.y, 5.0f);
            }
            // Surface mode with no face selected emits at the origin.
            if (c.makeType == 0 && !c.aspect.top)
            {
                EXPECT_EQ(v, Vector3D());
            }
        }
        if (c.aspect.top || c.makeType == 1)
        {
            // A spread of more than 5 units in x shows that positions really vary across the face
            // or the volume.
            EXPECT_GT(maxX - minX, 5.0f);
        }
    }
}

TEST_F(ParticleTest, EqualBoundsDrawNothingFromTheGenerator)
{
    CParticleParameter d = withoutPoint(definition(2));
    d.record.location.use_bounding_box = 1;
    d.record.location.box.make_type = 1;
    // Each bound pair is equal, so a volume draw has no range. The position is the bound itself,
    // and no random value is consumed.
    d.record.location.box.size = {4.0f, 4.0f, 2.0f, 2.0f, 1.0f, 1.0f};
    CParticle* system = make(d, 3, false);
    const uint32_t draws = system->random.GetMersenneTwisterCount();
    const float zero = 0.0f;
    system->particles[0]->spawn(&zero);
    EXPECT_EQ(system->random.GetMersenneTwisterCount(), draws);
    EXPECT_EQ(system->particles[0]->move.position, Vector3D(4.0f, 2.0f, 1.0f));
}

TEST_F(ParticleTest, OnlyTheFirstEnabledShapeCounts)
{
    CParticleParameter d = definition(1);
    d.record.location.use_bounding_circle = 1;
    d.record.location.circle.radius = 10.0f;
    CParticle* system = make(d, 1, false);
    // definition(1) keeps the point on, so the circle turned on after it is ignored.
    EXPECT_EQ(system->emitter->shape, Particle::CParticleEmitter::PointShape);
    EXPECT_EQ(system->particles[0]->move.position, Vector3D());
}

TEST_F(ParticleTest, SpawnDrawsItsRandomValuesInTheFixedOrder)
{
    CParticleParameter d = withoutPoint(definition(1));
    auto& r = d.record;
    r.occur.use_particle_age = 1;
    r.occur.particle_age = {400, 1, 800};
    r.location.use_bounding_box = 1;
    r.location.box.make_type = 1;
    r.location.box.size = {-10.0f, 10.0f, 5.0f, -5.0f, 3.0f, -3.0f};
    r.sprite.size.start = {2.0f, 3.0f, 1, {6.0f, 9.0f}, 0, 1};
    r.move.velocity.x = {5.0f, 0, 0.0f, 1};
    r.sprite.color.start = {10, 20, 30, 40, 1, {200, 210, 220, 230}};
    CParticle* system = make(d, 1, false);
    // Seeds the system and a twin generator alike, so replaying the draws on the twin predicts
    // each value.
    system->setSeed(12345);
    Kavro::CRandom twin(12345);
    const float zero = 0.0f;
    CParticleObject& p = *system->particles[0];
    p.spawn(&zero);

    // The draw order is life, then the position's x, y and z, then the size's y before its x, then
    // the velocity's sign, then the four colour channels.
    const float life = twin.GetFloat(400.0f, 800.0f);
    const float x = twin.GetFloat(-10.0f, 10.0f);
    const float y = twin.GetFloat(-5.0f, 5.0f);
    const float z = twin.GetFloat(-3.0f, 3.0f);
    const float sizeY = twin.GetFloat(3.0f, 9.0f); // y first
    const float sizeX = twin.GetFloat(2.0f, 6.0f);
    const bool flip = twin.GetInt(0, 1) != 0; // the sign of a reversible value, drawn even without a range
    float channels[4];
    const int32_t from[4] = {10, 20, 30, 40}, to[4] = {200, 210, 220, 230};
    for (int i = 0; i < 4; ++i)
        channels[i] = twin.GetFloat(float(from[i]) * 0.003921569f, float(to[i]) * 0.003921569f);

    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.move.position, Vector3D(x, y, z));
    EXPECT_EQ(p.scale.keys.start.x, sizeX);
    EXPECT_EQ(p.scale.keys.start.y, sizeY);
    EXPECT_EQ(p.move.velocity.x, flip ? -5.0f : 5.0f);
    EXPECT_EQ(p.color.keys.start.x, channels[0]);
    EXPECT_EQ(p.color.keys.start.w, channels[3]);
    // Equal draw counts prove that no draw was added or skipped.
    EXPECT_EQ(system->random.GetMersenneTwisterCount(), twin.GetMersenneTwisterCount());
}

TEST_F(ParticleTest, SphereDirectionGridSendsTheFirstUpAndTheLastDown)
{
    CParticleParameter d = definition(5);
    d.record.move.use_sphere = 1;
    CParticle* system = make(d, 1, false);
    // With the sphere grid, the first of five particles goes straight up and the last straight
    // down.
    expectNear(system->particles[0]->move.direction, Vector3D(0.0f, 1.0f, 0.0f));
    expectNear(system->particles[4]->move.direction, Vector3D(0.0f, -1.0f, 0.0f));
}

// The direction a particle is thrown along, as the guide gives it: round the circle's axis (0 degrees along +x, 90 up)
// evenly, or in steps alone; at a latitude below the horizontal; out through the birth place; towards a point. The
// attraction moves it along that direction by its values times its power.
TEST_F(ParticleTest, ThrownDirectionsAreTheGuidesAndTheAttractionMovesAlongThem)
{
    const float s = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        std::function<void(Particle::ParticleRecord&)> set;
        int particle;
        Vector3D direction;
    } cases[] = {
        {"circle, evenly: the second of four", [](auto& r) { r.move.use_circle = 1; }, 1, {0, 1, 0}},
        {"circle, steps alone from 22.5 by 22.5: the second",
         [](auto& r) {
             r.move.use_circle = 1;
             // diffuse_order 2 steps each particle on its own, so the second one lands at 22.5 +
             // 22.5 = 45 degrees, giving (√0.5, √0.5, 0).
             r.move.circle.diffuse_order = 2;
             r.move.circle.first_diffuse_angle = 22.5f;
             r.move.circle.diffuse_angle = 22.5f;
         },
         1, {s, s, 0}},
        {"sphere at latitude -90: straight up",
         [](auto& r) {
             r.move.use_sphere = 1;
             r.move.sphere.diffuse_type = 1;
             // A latitude of -90 degrees points straight up, and 90 points straight down.
             r.move.sphere.latitude_angle.value = -90.0f;
         },
         2, {0, 1, 0}},
        {"sphere at latitude 90: straight down",
         [](auto& r) {
             r.move.use_sphere = 1;
             r.move.sphere.diffuse_type = 1;
             r.move.sphere.latitude_angle.value = 90.0f;
         },
         2, {0, -1, 0}},
        {"base point: out through the birth place",
         [](auto& r) {
             r.move.use_base_point = 1;
             r.location.use_bounding_point = 0;
             r.location.use_bounding_circle = 1;
             r.location.circle.radius = 10.0f;
         },
         0, {1, 0, 0}},
        {"absolute vector: towards the point",
         [](auto& r) {
             r.move.use_absolute_vector = 1;
             // From a birth place at the origin, the point (0, 10, 0) lies straight up.
             r.move.absolute_vector.y.value = 10.0f;
         },
         0, {0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CParticleParameter d = definition(4);
        c.set(d.record);
        // An attraction of 1 on each axis with power 2 moves the particle 2 × dt × 0.06 along its
        // direction per apply, 0.06 being units per ms at one unit per 1/60 s.
        d.record.move.attract.x.value = d.record.move.attract.y.value = d.record.move.attract.z.value = 1.0f;
        d.record.move.attract.power.value = 2.0f;
        CParticle* system = make(d, 1, false);
        CParticleObject& p = *system->particles[size_t(c.particle)];
        expectNear(p.move.direction, c.direction);
        const Vector3D from = p.move.position;
        const float dt = FrameMs;
        p.move.apply(&dt);
        expectNear(p.move.position - from, c.direction * (2.0f * FrameMs * 0.060000002f));
    }
}

TEST_F(ParticleTest, VelocityRotationFollowsTheDirectionOfTravel)
{
    CParticleParameter d = definition(1);
    // type 1 turns the sprite to face its direction of travel, measured from +y: +x gives -90, -x
    // gives 90 and -y gives 180.
    d.record.rotate.z.type = 1;
    CParticle* system = make(d, 1, false);
    CParticleObject& p = *system->particles[0];
    const struct
    {
        Vector3D step;
        float angle;
    } cases[] = {{{1, 0, 0}, -90.0f}, {{0, 1, 0}, 0.0f}, {{-1, 0, 0}, 90.0f}, {{0, -1, 0}, 180.0f}};
    for (const auto& c : cases)
    {
        // Only the step from previousPosition to position matters for the angle.
        p.previousPosition = Vector3D();
        p.position = c.step;
        const float dt = FrameMs;
        p.rotateZ->apply(&dt);
        EXPECT_NEAR(p.rotateZ->angle, c.angle, 1e-3f);
    }
}

TEST_F(ParticleTest, LocalRotationKeepsTurningWhileItsVelocityReturnsEachDuration)
{
    CParticleParameter d = definition(1);
    auto& z = d.record.rotate.z;
    z.velocity.value = 2.0f;
    z.resist.value = 0.5f; // factor 0.5
    z.use_frame = 1;
    // Once 50 ms have passed, the velocity returns to its starting value.
    z.frame.time = 50;
    CParticle* system = make(d, 1, false);
    auto& rotate = *system->particles[0]->rotateZ;
    const float dt = FrameMs;
    float angle = 0.0f, velocity = 2.0f;
    const float k = dt * 0.060000002f;
    for (int i = 0; i < 4; ++i)
    {
        rotate.apply(&dt);
        // Traced, the angle goes 2k, 3k, 3.5k, then 5.5k, while the velocity goes 1, 0.5, back to
        // 2, then 1.
        angle += velocity * k;
        velocity = velocity * 0.5f;
        if (i == 2) // 50 ms reached
            velocity = 2.0f;
        EXPECT_NEAR(rotate.angle, angle, 1e-4f);
        EXPECT_NEAR(rotate.velocity, velocity, 1e-5f);
    }
}

} // namespace
