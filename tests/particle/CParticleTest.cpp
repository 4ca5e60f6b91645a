// The particle system over the recording render and sound devices: its budget, texture rotation, scales,
// the per-frame step of its particles against closed-form motion, rebirth, repeat limits with the end
// sound and the lost-time child, and the task factory.
#include "support/Allocations.h"
#include "ParticleTestFixture.h"

#include "core/TaskObjectLinks.h"
#include "particle/CLine.h"
#include "particle/CLinePoint.h"
#include "particle/CParticleEmitter.h"
#include "particle/CParticleObject.h"
#include "support/DeepChain.h"

#include <kavro/Limits.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace Orvane;
using namespace OrvaneTest;
using Orvane::Particle::CParticleObject;
using Orvane::Particle::CParticleParameter;

namespace
{

TEST_F(ParticleTest, BudgetOfParticlesTimesRibbonSamplesMustStayBelowTheLibraryLimit)
{
    struct Case
    {
        int32_t num;
        int32_t useRandom;
        int32_t randomRange;
        int32_t polylineNum;
        float polylineTime;
        bool creates;
    };
    // The last case multiplies to 65536 × 32768 × 2 × 4 = 2^34. Reduced to 32 bits that is 0,
    // which would pass as under the limit if the product were not computed wider. The 16384 random
    // range fails with only 100 particles because the larger count is the one that is budgeted.
    const Case cases[] = {
        {200, 0, 0, 40, 500.0f, true},   // 200 x 40 x 2 x 4 = 64,000
        {200, 0, 0, 41, 500.0f, false},  // 65,600
        {16383, 0, 0, 0, 500.0f, true},  // 65,532
        {16384, 0, 0, 0, 500.0f, false}, // 65,536
        {100, 1, 16384, 0, 500.0f, false}, // the larger of the two counts
        {200, 0, 0, 41, -1.0f, true},    // a negative time means no ribbon at all
        {-1, 0, 0, 0, 500.0f, false},
        {10, 1, -5, 0, 500.0f, false},
        {10, 0, 0, -3, 500.0f, false},
        // Counts whose product wraps in 32 bits must not slip under the limit.
        {65536, 0, 0, 32768, 500.0f, false},
    };
    for (const Case& c : cases)
    {
        // The cases share one test body, so the trace tags any failure with the counts of the case
        // that produced it.
        SCOPED_TRACE(testing::Message() << c.num << " " << c.randomRange << " " << c.polylineNum);
        CParticleParameter d = definition(c.num);
        d.record.occur.particle_num.use_random = c.useRandom;
        d.record.occur.particle_num.random_range = c.randomRange;
        d.record.polyline.num = c.polylineNum;
        d.record.polyline.time = c.polylineTime;
        // Whether a system comes back non-null is the only outcome checked here. The trailing
        // comments of the cases give the product each case is judged by. The boundary lies between
        // 65,532, which is created, and 65,536, which is refused.
        CParticle* system = make(d, 1, false);
        EXPECT_EQ(system != nullptr, c.creates);
        // Only systems created with a negative ribbon time are checked for a zero ribbon count.
        // The case with 41 ribbon samples is refused with a positive time but accepted with a
        // negative one.
        if (system && c.polylineTime < 0.0f)
        {
            EXPECT_EQ(system->polylineCount, 0);
        }
    }
}

// The two texture names should give two scene particles, each sized for the definition's three
// particles. The settings are then checked on the first particle object as the recording device
// logs them.
TEST_F(ParticleTest, CreationMakesOneLibraryParticleObjectPerTextureWithTheDefinitionsSettings)
{
    CParticleParameter d = definition(3);
    d.record.texture_count = 2;
    d.textureNames = {"a.png", "b.png"};
    d.record.sprite.blend_mode = 2;
    d.record.sprite.use_z_buffer = 1;
    d.record.sprite.color.culc_mode = 1;
    d.record.sprite.culling_aspect = 0;
    ASSERT_NE(make(d, 1, false), nullptr);
    EXPECT_EQ(t.core->log.named("createSceneParticle"),
              (std::vector<std::string>{"createSceneParticle(a.png, 3)", "createSceneParticle(b.png, 3)"}));
    // The blend mode passes through unchanged. Z-buffer use 1 is expected to mean depth testing
    // without depth writes. Colour mode 1 and culling aspect 0 are both expected to arrive as 2.
    // Each setting is made twice, once on the object and once on the scene particle.
    const std::vector<std::string> settings = {
        "scene.createParticleObject(particle0)", "particle0.object.setDepthTest(1)",
        "particle0.object.setDepthWrite(0)",     "particle0.object.setBlendMode(2)",
        "particle0.setBlendMode(2)",             "particle0.object.setColorOperation(2)",
        "particle0.setColorOperation(2)",        "particle0.object.setCulling(2)",
        "particle0.setCulling(2)"};
    // The filter keeps calls that begin with "particle0", plus the call that created it. Each
    // calls entry is tested with rfind at position 0, which matches only a prefix.
    std::vector<std::string> seen;
    for (const std::string& call : t.core->log.calls())
        if (call.rfind("particle0", 0) == 0 || call == "scene.createParticleObject(particle0)")
            seen.push_back(call);
    // Only the first nine matching calls are compared, so later per-frame calls on the same object
    // don't matter. If fewer were logged, the shorter list fails the comparison.
    seen.resize(std::min(seen.size(), settings.size()));
    EXPECT_EQ(seen, settings);
}

TEST_F(ParticleTest, FailuresOfTheLibraryOrAnEmptyTextureNameFailCreation)
{
    CParticleParameter noName = definition(1);
    noName.textureNames = {""};
    EXPECT_EQ(make(noName), nullptr);
    // The flag is cleared again so that the third check fails only because the particle object
    // can't be made.
    t.core->render->noSceneParticle = true;
    EXPECT_EQ(make(definition(1)), nullptr);
    t.core->render->noSceneParticle = false;
    t.core->render->recordingScene()->noParticleObject = true;
    EXPECT_EQ(make(definition(1)), nullptr);
}

// The missing texture must not fail creation. After two frames, nothing has been handed to the
// scene particle to draw.
TEST_F(ParticleTest, TextureThatDoesNotLoadIsAnEmptyTextureWhoseParticlesDrawNothing)
{
    t.core->render->missingTextures = {"p.png"};
    t.core->render->emptyTextures = false;
    CParticle* system = make(definition(2));
    ASSERT_NE(system, nullptr);
    frames(system, 2);
    EXPECT_TRUE(sceneParticle(0).billboards.empty());
}

TEST_F(ParticleTest, GlyphTextureNameShorterThanSixUnitsGivesTheEmptyTexture)
{
    CParticleParameter d = definition(1);
    d.textureNames = {"a:b"};
    CParticle* system = make(d);
    ASSERT_NE(system, nullptr);
    // A texture named "a:b" is not turned into a glyph, and the empty texture is created with all
    // four arguments zero.
    EXPECT_EQ(t.core->log.named("createTexture"), (std::vector<std::string>{"createTexture(0, 0, 0, 0)"}));
    uint32_t code = 0;
    // "font:X" has six units and is accepted, while the three-unit "a:b" is not. The multibyte
    // UTF-8 tail of the last name is expected as the one code 0x3042, not as its separate bytes.
    EXPECT_FALSE(CParticle::glyphCode("a:b", code));
    EXPECT_TRUE(CParticle::glyphCode("font:X", code));
    EXPECT_EQ(code, uint32_t('X'));
    EXPECT_TRUE(CParticle::glyphCode("font:\xe3\x81\x82", code));
    EXPECT_EQ(code, 0x3042u);
}

TEST_F(ParticleTest, ThreeTexturesTwoInUseRotateWhenTheOldestIsNoLongerShown)
{
    CParticleParameter d = definition(4);
    d.record.texture_count = 3;
    d.record.texture_use_count = 2;
    d.textureNames = {"a.png", "b.png", "c.png"};
    CParticle* system = make(d, 1, false);
    ASSERT_NE(system, nullptr);
    // Of three textures, two start in use with 2 at the front, the oldest, and 0 at the back.
    // Every particle is given 0, the back of that list, as the loop below checks.
    EXPECT_EQ(system->texturesInUse, (std::deque<int32_t>{2, 0}));
    EXPECT_EQ(system->texturePool, (std::deque<int32_t>{1}));
    // New particles never take the oldest texture while another is in use.
    for (const CParticleObject* particle : system->particles)
        EXPECT_EQ(particle->textureIndex, 0u);
    system->reset();
    system->startEmission();
    // No particle shows texture 2 after the restart, so one frame releases it. It is taken from
    // the front of the in-use list and moved to the pool, while 1 from the front of the pool joins
    // the back of the in-use list. That turns {2, 0} with pool {1} into {0, 1} with pool {2}.
    frame(system);
    EXPECT_EQ(system->releasedTexture, 2);
    EXPECT_EQ(system->texturesInUse, (std::deque<int32_t>{0, 1}));
    EXPECT_EQ(system->texturePool, (std::deque<int32_t>{2}));
    // The texture picked is now the back of the in-use list, 1, just as 0 was picked before the
    // rotation.
    EXPECT_EQ(system->pickTexture(), 1);
}

// The cases show both clamps. The count is clamped to between 1 and the number of names: 0 and -4
// become 1, and 5 with two names becomes 2. The use count is clamped to between 1 and that kept
// count: 9 becomes 2, and 0 becomes 1. Having no names at all refuses creation.
TEST_F(ParticleTest, TextureCountsOutsideTheNamesAreClampedAndNoNamesFailCreation)
{
    struct Case
    {
        size_t names;
        int32_t count;
        int32_t useCount;
        bool creates;
        int32_t keptCount;
        int32_t keptUseCount;
    };
    const Case cases[] = {
        {0, 1, 1, false, 0, 0}, {2, 0, 0, true, 1, 1},   {2, -4, -1, true, 1, 1},
        {2, 5, 2, true, 2, 2},  {3, 2, 9, true, 2, 2},   {3, 3, 0, true, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.names << " names, count " << c.count << ", use " << c.useCount);
        CParticleParameter d = definition(3);
        // Resizing pads with "p.png" or cuts the definition's own names, so each case has exactly
        // the stated number of names.
        d.textureNames.resize(c.names, "p.png");
        d.record.texture_count = c.count;
        d.record.texture_use_count = c.useCount;
        CParticle* system = make(d);
        ASSERT_EQ(system != nullptr, c.creates);
        if (!system)
            continue;
        EXPECT_EQ(system->parameter.record.texture_count, c.keptCount);
        EXPECT_EQ(system->parameter.record.texture_use_count, c.keptUseCount);
        // Together these two checks require every kept texture to be either in use or in the pool,
        // with none lost or held twice.
        EXPECT_EQ(system->texturesInUse.size(), size_t(c.keptUseCount));
        EXPECT_EQ(system->texturesInUse.size() + system->texturePool.size(), size_t(c.keptCount));
        frames(system, 2);
        // Two frames of particles are stepped, and no index may reach past the kept count.
        for (const CParticleObject* particle : system->particles)
            EXPECT_LT(particle->textureIndex, uint32_t(c.keptCount));
    }
}

TEST_F(ParticleTest, OneTextureIsAlwaysPickedAndNeverRotatedWhileShown)
{
    CParticle* system = make(definition(2));
    frames(system, 3);
    EXPECT_EQ(system->pickTexture(), 0);
    // With one texture, nothing is ever released, so releasedTexture stays at its -1 value after
    // three frames.
    EXPECT_EQ(system->releasedTexture, -1);
    EXPECT_EQ(system->texturesInUse, (std::deque<int32_t>{0}));
}

TEST_F(ParticleTest, PixelScaleWithoutACameraIsTheDefaultViewHeightOverTheScreenHeight)
{
    CParticle* system = make(definition(1));
    // 424.1547 is the same formula as below taken at 512 in place of 1000: 2 × tan(45 ×
    // 0.008726646) × 512 ≈ 424.15. The 512 and 45 are the values the camera is restored to at the
    // end.
    const float expected = 424.1547f / 720.0f;
    EXPECT_FLOAT_EQ(system->pixelScale.x, expected);
    EXPECT_FLOAT_EQ(system->pixelScale.y, expected);
    EXPECT_FLOAT_EQ(system->pixelScale.z, expected);
    EXPECT_EQ(system->cameraScale, Kavro::Vector3D(1.0f, 1.0f, 1.0f));

    FakeCamera camera;
    system->setCamera(&camera, 1000.0f, 0.0f);
    // An angle of 0 is passed, yet the expected height uses 45, so a zero angle is expected to act
    // as 45.
    const float visible = 2.0f * std::tan(45.0f * 0.008726646f) * 1000.0f;
    EXPECT_FLOAT_EQ(system->pixelScale.y, visible / 720.0f);
    // The camera scale is the ratio of the camera's visible height to the default height. That
    // makes it 1 on every axis while there is no camera, as checked above.
    EXPECT_FLOAT_EQ(system->cameraScale.y, visible / 424.1547f);
    // The system is left without the address of the local camera before that camera goes out of
    // scope.
    system->setCamera(nullptr, 512.0f, 45.0f);
}

// One particle with a one-second life is stepped 30 frames. Its state is compared with sums
// written out by hand.
TEST_F(ParticleTest, StepsOfOneParticleMatchClosedFormMotionColourAndSize)
{
    CParticleParameter d = definition(1);
    auto& r = d.record;
    r.occur.use_particle_age = 1;
    r.occur.particle_age.time = 1000;
    r.move.velocity.x.value = 3.0f;
    r.move.velocity.y.value = 2.0f;
    r.move.use_gravity = 1;
    r.move.gravity.acceleration = -0.25f; // taken by its size
    r.move.gravity.factor = 0.1f;
    r.sprite.color.start = {255, 0, 0, 255, 0, {}};
    r.sprite.color.use_end = 1;
    r.sprite.color.end = {0, 0, 255, 0, 0, 0, {}, 0};
    r.sprite.size.start.x = 10.0f;
    r.sprite.size.start.y = 20.0f;
    r.sprite.size.start.exe_type = 1;
    r.sprite.size.use_end = 1;
    r.sprite.size.end.x = 30.0f;
    r.sprite.size.end.y = 40.0f;
    // Through the file, as a game's effect arrives.
    writeDefinition("steps", d);
    // The definition is written to a file and loaded back, so the file round trip is checked along
    // with the motion.
    CParticle* system = make(Particle::loadParticleParameter(t.app, "steps"));
    ASSERT_NE(system, nullptr);
    CParticleObject& p = *system->particles.at(0);
    const int n = 30;
    frames(system, n);
    // k is the movement scale of one frame. Each frame adds velocity × k to the position.
    const float k = FrameMs * 0.060000002f;
    const float g0 = 0.25f, f = 0.1f;
    EXPECT_NEAR(p.age, n * FrameMs, 1e-3f);
    EXPECT_NEAR(p.move.position.x, 3.0f * k * n, 1e-3f);
    // Gravity moves the position, not the velocity. Frame i, counted from 0, subtracts k × (g0 + i
    // × f × g0 × k). Summing over n frames gives n × g0 + f × g0 × k × n(n - 1)/2.
    EXPECT_NEAR(p.move.position.y, 2.0f * k * n - k * (n * g0 + f * g0 * k * n * (n - 1) / 2.0f), 1e-3f);
    EXPECT_NEAR(p.move.velocity.y, 2.0f, 1e-6f);
    // The strength of gravity grows by f × g0 × k after each frame's move. After 30 frames it is
    // g0 + 30 × f × g0 × k.
    EXPECT_NEAR(p.move.gravity, g0 + n * f * g0 * k, 1e-5f);
    EXPECT_EQ(p.position, p.move.position);
    // Colour and size are evaluated before their timer moves: at (n - 1) frames.
    const float s = (n - 1) * FrameMs / 1000.0f;
    // Red falls from 1 to 0, blue rises from 0 to 1, and alpha falls from 1 to 0, all linearly
    // over the 1000 ms life. Width goes from 10 to 30 and height from 20 to 40, so each gains 20 ×
    // s.
    EXPECT_NEAR(p.color.current.x, 1.0f - s, 1e-5f);
    EXPECT_NEAR(p.color.current.z, s, 1e-5f);
    EXPECT_NEAR(p.color.current.w, 1.0f - s, 1e-5f);
    EXPECT_NEAR(p.scale.current.x, 10.0f + 20.0f * s, 1e-4f);
    EXPECT_NEAR(p.scale.current.y, 20.0f + 20.0f * s, 1e-4f);
    // What reaches the library: the local matrix, the size times the particle scale, the packed colour.
    ASSERT_EQ(sceneParticle(0).billboards.size(), 1u);
    const auto& b = sceneParticle(0).billboards[0];
    EXPECT_EQ(b.size.x, p.scale.current.x);
    // Red and alpha both equal 1 - s, so the low byte reads (1 - s) × 255 whichever of the two it
    // packs.
    EXPECT_EQ(b.colour & 0xFFu, uint32_t((1.0f - s) * 255.0f));
    EXPECT_EQ(b.rect, Kavro::Vector4D(0.0f, 0.0f, 64.0f, 64.0f));
    // _41 holds the x translation, which is the particle's position.
    EXPECT_NEAR(b.matrix._41, p.position.x, 1e-5f);
}

TEST_F(ParticleTest, RebirthCarriesTheTimeLeftOverByFmod)
{
    CParticleParameter d = definition(1);
    d.record.occur.use_particle_age = 1;
    d.record.occur.particle_age.time = 100;
    CParticle* system = make(d);
    CParticleObject& p = *system->particles.at(0);
    frames(system, 7);
    EXPECT_EQ(p.repeatCount, 1);
    // Seven frames of about 16.67 ms take 116.67 ms, which passes one 100 ms life. The fmod keeps
    // the 16.67 ms left over as the age of the new life, instead of starting it at zero.
    EXPECT_NEAR(p.age, std::fmod(7.0f * FrameMs, 100.0f), 1e-3f);
    frames(system, 6);
    // Thirteen frames make 216.67 ms: two lives have ended, and the third began 16.67 ms ago.
    EXPECT_EQ(p.repeatCount, 2);
    EXPECT_EQ(p.alive, 1);
}

TEST_F(ParticleTest, StartDelayOvershootLongerThanTheLifeIsReducedModuloTheLife)
{
    CParticleParameter d = definition(1);
    d.record.occur.use_particle_age = 1;
    d.record.occur.particle_age.time = 5;
    CParticle* system = make(d);
    CParticleObject& p = *system->particles.at(0);
    frame(system);
    // 16.67 ms overshoot of a 5 ms life: 1.67 ms into the first life, no life used up.
    EXPECT_EQ(p.started, 1);
    EXPECT_EQ(p.repeatCount, 0);
    EXPECT_NEAR(p.age, std::fmod(FrameMs, 5.0f), 1e-4f);
}

// Particle i waits delay × (i + 1) plus the suspend time. Particle 0 waits 100 + 10 = 110, and
// particle 2 waits 300 + 10 = 310. Setting order to 1 gives every particle the first particle's
// 110.
TEST_F(ParticleTest, DelayByOrderWaitsLongerForLaterParticles)
{
    CParticleParameter d = definition(3);
    d.record.occur.use_delay = 1;
    d.record.occur.delay.time = 100;
    d.record.occur.suspend_time = 10;
    CParticle* system = make(d);
    EXPECT_EQ(system->particles[0]->startDelay, 110.0f);
    EXPECT_EQ(system->particles[2]->startDelay, 310.0f);
    d.record.occur.delay.order = 1;
    CParticle* same = make(d);
    EXPECT_EQ(same->particles[2]->startDelay, 110.0f);
}

// Gives the effect its child of that slot (made with it, at level 0), read from the named file.
void nameEffectChild(CParticleParameter& d, int slot, const char* name)
{
    // The slot indexes this array directly. It must therefore be 0, 1 or 2, in the order same
    // time, endless, lost time.
    auto& occur = d.record.occur;
    Orvane::Particle::MakeParticleBlock* blocks[] = {&occur.same_time_make_particle, &occur.endress_make_particle,
                                   &occur.lost_time_make_particle};
    blocks[slot]->enable = 1;
    std::strcpy(blocks[slot]->particle_name, name);
}

// The effect has three lives of 50 ms, an end sound and a lost-time child. The checks are when
// each of these happens and that each happens only once.
TEST_F(ParticleTest, RepeatLimitThreePlaysTheEndSoundOnceAndStartsTheLostTimeChild)
{
    CParticleParameter child = definition(1);
    std::strcpy(child.record.particle_name, "after");
    writeDefinition("after", child);
    CParticleParameter d = definition(1);
    d.record.occur.use_particle_age = 1;
    d.record.occur.particle_age.time = 50;
    d.record.occur.count = 3;
    std::strcpy(d.record.sound.lost_time_play.filename, "end.wav");
    nameEffectChild(d, CParticle::LostTimeSlot, "after");
    CParticle* system = make(d);
    // The lost-time child is made along with the system but does not emit until the lost time
    // comes.
    CParticle* after = system->childSlots[CParticle::LostTimeSlot].system;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->isEmitting, 0);
    CParticleObject& p = *system->particles.at(0);
    // Three lives of 50 ms end in the ninth frame (150 ms); the system notices in the tenth.
    frames(system, 9);
    EXPECT_EQ(p.alive, 0);
    EXPECT_EQ(p.repeatCount, 3);
    EXPECT_EQ(plays(), 0u);
    EXPECT_EQ(system->isRunning, 1);
    frame(system);
    EXPECT_EQ(system->isRunning, 0);
    EXPECT_EQ(plays(), 1u);
    EXPECT_EQ(after->isEmitting, 1);
    // The system has stopped running, yet it still counts as alive while its child does.
    EXPECT_TRUE(system->isAlive());
    frames(system, 5);
    // Five more frames must not play the end sound a second time.
    EXPECT_EQ(plays(), 1u);
}

// An effect of one particle that lives one life; a child effect of 20 ms ends a frame or two after it starts.
CParticleParameter oneLife(const char* name, int32_t milliseconds = 20)
{
    CParticleParameter d = plainParticleDefinition(1);
    std::strcpy(d.record.particle_name, name);
    d.record.occur.use_particle_age = 1;
    d.record.occur.particle_age.time = milliseconds;
    // With a count of 1, the effect ends after its first life instead of being born again.
    d.record.occur.count = 1;
    return d;
}

// A particle's own children (a level other than 0) start at its moments: the same-time child at its first birth
// only, the endless one again and again while it lives, the lost-time one when it ends after its last life, never
// for a particle born again for ever, and not for one that vanished on the ground.
TEST_F(ParticleTest, AParticlesOwnChildrenStartAtItsMoments)
{
    writeDefinition("kid", oneLife("kid"));
    enum Kind
    {
        SameTime,
        Endless,
        LostTime
    };
    // fewestStarts and mostStarts bound how many times the child starts in 30 frames. Only the
    // endless child that is born again for ever has a range, 8 to 12, because it keeps ending and
    // restarting.
    const struct
    {
        const char* name;
        Kind kind;
        int32_t patturn;
        int32_t count;
        bool vanishes;
        int fewestStarts, mostStarts;
        int firstStart; // the frame of the first start, or -1
    } cases[] = {
        {"same time, born again for ever", SameTime, 1, 0, false, 1, 1, 1},
        {"endless, born again for ever", Endless, 1, 0, false, 8, 12, 1},
        {"endless, one life", Endless, 0, 1, false, 1, 1, 1},
        {"lost time, two lives", LostTime, 0, 2, false, 1, 1, 6},
        {"lost time, born again for ever", LostTime, 1, 0, false, 0, 0, -1},
        {"lost time, count 0", LostTime, 0, 0, false, 0, 0, -1},
        {"lost time, vanished on the ground", LostTime, 0, 1, true, 0, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CParticleParameter d = definition(1);
        d.record.occur.use_particle_age = 1;
        d.record.occur.particle_age.time = 50; // three frames a life
        // patturn 1 is the setting the cases name "born again for ever". With it, the count goes
        // unused and there is never a last life to end.
        d.record.occur.patturn = c.patturn;
        d.record.occur.count = c.count;
        auto& occur = d.record.occur;
        auto& block = c.kind == SameTime  ? occur.same_time_make_particle
                      : c.kind == Endless ? occur.endress_make_particle
                                          : occur.lost_time_make_particle;
        block.enable = 1;
        // Level 1 makes each particle own its children, instead of the effect owning them at level
        // 0.
        block.execute_particle_level = 1;
        std::strcpy(block.particle_name, "kid");
        if (c.vanishes)
        {
            d.record.move.use_earth = 1;
            d.record.move.earth.height = 10.0f; // above the place the particle is born
        }
        CParticle* system = make(d);
        ASSERT_NE(system, nullptr);
        CParticleObject& p = *system->particles.at(0);
        // The child is looked up on the particle, since a level-1 child belongs to it and not to
        // the system's slots.
        CParticle* child = c.kind == SameTime ? p.sameTimeChild : c.kind == Endless ? p.endlessChild : p.lostTimeChild;
        ASSERT_NE(child, nullptr);
        int starts = 0;
        int firstStart = -1;
        bool acting = false;
        for (int f = 1; f <= 30; ++f)
        {
            frame(system);
            // A start is counted only on the frame the child turns from idle to acting. A child
            // that acts across several frames therefore counts once.
            const bool now = child->isRunning && child->isEmitting && child->particles.at(0)->alive;
            if (now && !acting)
            {
                ++starts;
                firstStart = firstStart < 0 ? f : firstStart;
            }
            acting = now;
        }
        EXPECT_GE(starts, c.fewestStarts);
        EXPECT_LE(starts, c.mostStarts);
        EXPECT_EQ(firstStart, c.firstStart);
    }
}

TEST_F(ParticleTest, EndlessChildThatEndedIsResetAndStartedAgain)
{
    // The child lives one 20 ms life and then ends, so the parent has to start it again.
    writeDefinition("loop", oneLife("loop"));
    CParticleParameter d = definition(1);
    nameEffectChild(d, CParticle::EndlessSlot, "loop");
    CParticle* system = make(d);
    CParticle* loop = system->childSlots[CParticle::EndlessSlot].system;
    ASSERT_NE(loop, nullptr);
    frame(system); // started: the child was not alive
    EXPECT_EQ(loop->isEmitting, 1);
    frames(system, 2); // its one life of 20 ms ends, and in the next update it falls still
    EXPECT_EQ(loop->isRunning, 0);
    EXPECT_EQ(loop->particles[0]->alive, 0);
    // A restart also resets the child, so its repeat count is back at 0.
    frame(system); // the parent starts it again
    EXPECT_EQ(loop->isRunning, 1);
    EXPECT_EQ(loop->particles[0]->alive, 1);
    EXPECT_EQ(loop->particles[0]->repeatCount, 0);
}

// An endless child of the effect runs as long as the effect does: from its first frame, before the effect's one
// particle is born (after a delay of 200 ms), until that particle has lived its last life (100 ms).
TEST_F(ParticleTest, AnEndlessChildRunsFromBeginUntilTheLastParticleHasEnded)
{
    writeDefinition("loop", oneLife("loop"));
    CParticleParameter d = oneLife("fx", 100);
    d.record.occur.use_delay = 1;
    d.record.occur.delay.time = 200;
    nameEffectChild(d, CParticle::EndlessSlot, "loop");
    CParticle* system = make(d);
    CParticle* loop = system->childSlots[CParticle::EndlessSlot].system;
    ASSERT_NE(loop, nullptr);
    int frameOfLastStart = 0, starts = 0;
    for (int at = 1; at <= 40; ++at)
    {
        // Aliveness is sampled before the frame, so a start is a change from not alive to alive
        // within that one frame.
        const bool wasAlive = loop->isAlive();
        frame(system);
        if (!wasAlive && loop->isAlive())
        {
            frameOfLastStart = at;
            ++starts;
        }
        if (at == 1)
        {
            EXPECT_EQ(starts, 1);
            EXPECT_EQ(system->particles[0]->started, 0) << "the child starts before the particle is born";
        }
    }
    // In 40 frames, the loop's 20 ms lives restart more than three times while the effect runs.
    EXPECT_GT(starts, 3);
    // Born in frame 13 (200 ms), it ends in frame 19 (300 ms); the effect notices in frame 20.
    EXPECT_EQ(system->isRunning, 0);
    // The last restart falls between frames 17 and 20, around the particle's end. The loop is not
    // started again once the effect stops.
    EXPECT_GE(frameOfLastStart, 17);
    EXPECT_LE(frameOfLastStart, 20);
}

// The definition names itself as its same-time child, so each child loads the same file and would
// make another.
TEST_F(ParticleTest, ChildDefinitionNamingItselfStopsAtABoundedDepth)
{
    CParticleParameter d = definition(1);
    std::strcpy(d.record.particle_name, "self");
    auto& same = d.record.occur.same_time_make_particle;
    same.enable = 1;
    std::strcpy(same.particle_name, "self");
    writeDefinition("self", d);
    CParticle* system = make(d);
    ASSERT_NE(system, nullptr);
    int depth = 0;
    // The walk follows the same-time slot down from the system and counts the system itself. The
    // chain must stop somewhere between 2 and 9 systems.
    for (CParticle* s = system; s; s = s->childSlots[CParticle::SameTimeSlot].system)
        ++depth;
    EXPECT_LE(depth, 9);
    EXPECT_GE(depth, 2);
}

// Every system of the tree under system, itself included.
int systemsUnder(const CParticle* system)
{
    // The count starts at 1 for the system itself and then adds every child's whole subtree.
    int count = 1;
    for (const CParticle* child : system->children)
        count += systemsUnder(child);
    return count;
}

TEST_F(ParticleTest, AnEffectStaysWithinItsBudgetHoweverItsDefinitionMultipliesItself)
{
    struct Case
    {
        const char* what;
        // A child level of -1 adds no child blocks. Levels 0 and 1 make three self-naming
        // children, owned by the system or by every particle.
        int32_t childLevel; // -1: no child blocks
        int32_t count;
        int32_t polylineNum;
        size_t textures;
        bool creates;
    };
    const Case cases[] = {
        {"three children naming the file itself, made with the system", 0, 10, 0, 1, true},
        {"three children naming the file itself, made by every particle", 1, 10, 0, 1, true},
        {"more texture names than a definition may hold", -1, 1, 0, Kavro::MaxParticleTextures + 1, false},
        // 64 drawing buffers of 16,000 ribbon samples each: some 390 MB.
        {"drawing buffers past the budget", -1, 1, 8000, 64, false},
        {"drawing buffers within the budget", -1, 1, 8000, 32, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CParticleParameter d = definition(c.count);
        std::strcpy(d.record.particle_name, "self");
        nameParticleChildren(d, "self", c.childLevel);
        d.record.polyline.num = c.polylineNum;
        d.textureNames.assign(c.textures, "p.png");
        d.record.texture_count = int32_t(c.textures);
        writeDefinition("self", d);
        // The rewritten "self" file comes before creation in every case. Caches are cleared
        // between the two, so what a case writes is what its children get.
        Orvane::Particle::clearParticleCaches();
        CParticle* system = make(d);
        ASSERT_EQ(system != nullptr, c.creates);
        if (!system)
            continue;
        frames(system, 2);
        EXPECT_LE(systemsUnder(system), Kavro::MaxParticleEffectSystems);
        // The shared budget's system count must match a count of the tree itself, so every system
        // made is counted exactly once.
        EXPECT_EQ(system->effect->systems, systemsUnder(system));
        EXPECT_LE(system->effect->bytes, Kavro::MaxParticleEffectBytes);
        // The budget is held here so it can still be read after the system is gone. The system is
        // removed from the fixture's list first so that it is released only once.
        const std::shared_ptr<Orvane::Particle::EffectBudget> effect = system->effect;
        owned.pop_back();
        system->release();
        // Releasing the system must hand back every system and every byte it had counted.
        EXPECT_EQ(effect->systems, 0);
        EXPECT_EQ(effect->bytes, 0);
    }
}

TEST_F(ParticleTest, EffectsTogetherStayWithinTheGamesBudgetAndALeavingEffectMakesRoom)
{
    // One particle, with ribbons of 8,000 samples over 40 textures: buffers of some 245 MB each.
    CParticleParameter d = definition(1);
    d.record.polyline.num = 8000;
    d.textureNames.assign(40, "p.png");
    d.record.texture_count = 40;
    std::vector<CParticle*> made;
    // Effects are made until one is refused. The checks below show the budget was filled by as
    // many as fit, with no room for one more.
    for (CParticle* system = make(d); system; system = make(d))
        made.push_back(system);
    ASSERT_FALSE(made.empty());
    EXPECT_LE(int64_t(made.size()) * made[0]->effect->bytes, Kavro::MaxParticleBytes);
    EXPECT_GT(int64_t(made.size() + 1) * made[0]->effect->bytes, Kavro::MaxParticleBytes);
    // The last effect is taken out of the fixture's list before it is released. Releasing it must
    // leave room for exactly one more.
    owned.erase(std::find(owned.begin(), owned.end(), made.back()));
    made.back()->release();
    EXPECT_NE(make(d), nullptr);
    EXPECT_EQ(make(d), nullptr);
}

TEST_F(ParticleTest, ARibbonKeepsABoundedTrailHoweverLongItsTime)
{
    CParticleParameter d = definition(1);
    d.record.polyline.num = 4;
    // A ribbon time this long would keep almost every sample, so only the point limit bounds the
    // trail.
    d.record.polyline.time = 1.0e9f;
    d.record.move.velocity.x.value = 1.0f;
    CParticle* system = make(d);
    ASSERT_NE(system, nullptr);
    // Running 40 frames past the limit shows that old points are dropped rather than the trail
    // growing.
    frames(system, Kavro::MaxParticleTrailPoints + 40);
    EXPECT_EQ(system->particles[0]->trail.size(), size_t(Kavro::MaxParticleTrailPoints));
}

TEST_F(ParticleTest, TimeScaleZeroStopsEveryParticle)
{
    CParticleParameter d = definition(2);
    d.record.move.velocity.x.value = 1.0f;
    CParticle* system = make(d);
    // One frame runs first so the particle is born and moving before time is stopped.
    frame(system);
    system->setTimeScale(0.0f);
    const Kavro::Vector3D before = system->particles[0]->move.position;
    frames(system, 3);
    EXPECT_EQ(system->particles[0]->move.position, before);
}

TEST_F(ParticleTest, TaskFactoryCreatesOrReleases)
{
    CParticle* system = task->createParticle("fx", definition(2));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->particles.size(), 2u);
    EXPECT_EQ(task->findTaskObject("fx"), system);
    // Releasing the system also removes its name. When the failed create comes next, finding
    // nothing shows it registered nothing.
    system->release();
    CParticleParameter bad = definition(2);
    bad.textureNames = {""};
    EXPECT_EQ(task->createParticle("fx", bad), nullptr);
    EXPECT_EQ(task->findTaskObject("fx"), nullptr);
}

TEST_F(ParticleTest, PerFrameStepAllocatesNothingOnceWarm)
{
    // Particles reborn every few frames, drawn from a texture file and from a glyph name (whose code a
    // rebirth once converted afresh).
    for (const char* texture : {"p.png", "glyph:A, a name longer than a short string"})
    {
        SCOPED_TRACE(texture);
        CParticleParameter d = definition(50);
        d.record.occur.use_particle_age = 1;
        d.record.occur.particle_age.time = 100;
        d.record.move.velocity.y.value = 1.0f;
        d.textureNames = {texture};
        CParticle* system = make(d);
        // The system draws into the scene particle created last, the one made for it.
        const size_t drawnInto = t.core->render->sceneParticles.size() - 1;
        frames(system, 10);
        const size_t capacity = sceneParticle(drawnInto).billboards.capacity();
        const size_t allocations = allocationCount();
        // update is called on its own so that only the system's own step is counted. By now, ten
        // warm frames have already grown every buffer.
        for (int i = 0; i < 20; ++i)
            system->update();
        EXPECT_EQ(allocationCount(), allocations);
        frames(system, 20);
        // The buffer the billboards go into keeps its size after 20 more frames, so it is reused
        // rather than grown again.
        EXPECT_EQ(sceneParticle(drawnInto).billboards.capacity(), capacity);
    }
}

TEST_F(ParticleTest, AnimationFramesAreReadFromTheirList)
{
    std::filesystem::create_directories(dir.path() / "anim");
    {
        std::FILE* f = std::fopen((dir.path() / "anim" / "a.csv").string().c_str(), "wb");
        // The lines test, in turn, a CRLF ending, spaces after commas, a bad field, a line of
        // three fields and a whole line after it.
        std::fputs("90,0,0,16,16\r\n 30, 16,0,16,16\n-3,x,2,3,4\n7,8,9\n1,2,3,4,5\n", f);
        std::fclose(f);
    }
    CParticleParameter d = definition(1);
    std::strcpy(d.record.animation_filename, "anim/a.csv");
    d.record.animation_loop = 1;
    CParticle* system = make(d);
    // Only three frames are kept, and neither the three-field line nor the line after it is among
    // them. Spaces are skipped, so the second frame reads 30 and 16.
    ASSERT_EQ(system->animationFrames.size(), 3u);
    EXPECT_EQ(system->animationFrames[1].duration, 30.0f);
    EXPECT_EQ(system->animationFrames[1].x, 16);
    EXPECT_EQ(system->animationFrames[2].duration, -3.0f);
    // The bad field "x" is read as 0, and the negative duration is kept as it stands.
    EXPECT_EQ(system->animationFrames[2].x, 0);
    // The frames play in turn and loop.
    CParticleObject& p = *system->particles[0];
    frames(system, 6);
    EXPECT_EQ(p.anime.frame, 1u);
    frames(system, 3);
    // The frames last 90 and 30 ms, so frame 1 runs from 90 to 120 ms. At 150 ms, frame 2's -3 ms
    // has already ended, and the loop is back at frame 0.
    EXPECT_EQ(p.anime.frame, 0u);
}

// Also past 4 GiB, where a 32-bit size reads 0: the files are sparse, so they take no room on the disk.
TEST_F(ParticleTest, AnAnimationFileLargerThanAnyIsRefusedUnread)
{
    const struct
    {
        const char* name;
        uint64_t size;
    } cases[] = {
        {"anim/large.csv", uint64_t(Kavro::MaxDataFileBytes) + 1},
        {"anim/huge.csv", (uint64_t(1) << 32) + 11},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string frame = "90,0,0,16,16\n";
        dir.write(c.name, std::vector<uint8_t>(frame.begin(), frame.end()));
        // The file is extended past the limit without writing data. Only its size makes it too
        // large.
        std::filesystem::resize_file(dir.path() / c.name, c.size);
        CParticleParameter d = definition(1);
        std::strcpy(d.record.animation_filename, c.name);
        testing::internal::CaptureStderr();
        CParticle* system = make(d);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(system, nullptr);
        EXPECT_TRUE(system->animationFrames.empty());
        // The refusal is reported on stderr with the file's name and its exact size in bytes. A
        // size reduced to 32 bits would show here as a wrong number.
        EXPECT_NE(said.find(std::string(c.name) + "\": the file of " + std::to_string(c.size) + " bytes"),
                  std::string::npos)
            << said;
    }
}

TEST_F(ParticleTest, AnAnimationListLongerThanTheLimitKeepsItsFirstFramesAndSaysSo)
{
    std::filesystem::create_directories(dir.path() / "anim");
    {
        std::FILE* f = std::fopen((dir.path() / "anim" / "long.csv").string().c_str(), "wb");
        // The rows are numbered from 0, so each row's duration is its index.
        for (int i = 0; i < Kavro::MaxParticleAnimationFrames + 100; ++i)
            std::fprintf(f, "%d,0,0,8,8\r\n", i);
        std::fclose(f);
    }
    CParticleParameter d = definition(1);
    std::strcpy(d.record.animation_filename, "anim/long.csv");
    testing::internal::CaptureStderr();
    CParticle* system = make(d);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->animationFrames.size(), size_t(Kavro::MaxParticleAnimationFrames));
    // The last kept duration is the limit less one, so the first frames are the ones kept.
    EXPECT_EQ(system->animationFrames.back().duration, float(Kavro::MaxParticleAnimationFrames - 1));
    EXPECT_NE(said.find("anim/long.csv"), std::string::npos) << said;
}

} // namespace

// Linked systems, a system's emitter linked below them and a line's end linked below that are placed by the
// walk as each one's own step says, at any depth: the walk takes no stack for a level, and the chain is freed.
TEST_F(ParticleTest, LinkedSystemsEmittersAndLineEndsArePlacedAtAnyDepthAndFreed)
{
    CParticle* a = make(definition(1));
    CParticle* b = make(definition(1));
    CParticle* c = make(definition(1));
    ASSERT_TRUE(a && b && c);
    a->setWorldSpace(0);
    a->transform = Kavro::Matrix4x4::GetRotationZ(30.0f) * Kavro::Matrix4x4::GetTranslation(10.0f, 20.0f, 0.0f);
    b->transform = Kavro::Matrix4x4::GetTranslation(1.0f, 2.0f, 3.0f);
    c->setWorldSpace(0);
    c->transform = Kavro::Matrix4x4::GetScaling(2.0f, 2.0f, 2.0f) * Kavro::Matrix4x4::GetTranslation(0.0f, 5.0f, 0.0f);
    auto* line = new CLine(t.app);
    ASSERT_EQ(line->create(2), 0);
    line->leaveTaskLists();
    line->getPoint(0)->move.value = Kavro::Vector3D(30.0f, 40.0f, 0.0f);
    // The links place a, b and c in turn, then a's emitter below c, then the first point of the
    // line below that emitter.
    LinkChain(task, {a, b, c, a->emitter, line->getPoint(0)});
    task->updateWorldMatrix();
    EXPECT_EQ(MatrixBits(a->world),
              "3f5db3d7 3f000000 00000000 00000000 | bf000000 3f5db3d7 00000000 00000000 | "
              "00000000 00000000 3f800000 00000000 | 40bc8361 413c8361 00000000 3f800000");
    EXPECT_EQ(MatrixBits(b->world),
              "3f5db3d7 3f000000 00000000 00000000 | bf000000 3f5db3d7 00000000 00000000 | "
              "00000000 00000000 3f800000 00000000 | 40b839dc 416039dc 40400000 3f800000");
    EXPECT_EQ(MatrixBits(c->world),
              "3fddb3d7 3f800000 00000000 00000000 | bf800000 3fddb3d7 00000000 00000000 | "
              "00000000 00000000 40000000 00000000 | 3ff5998a 412ce81d 3fe23742 3f800000");
    // The emitter's expected matrix has the same bits as c's. Linked below c, the emitter takes
    // c's world unchanged.
    EXPECT_EQ(MatrixBits(a->emitter->world),
              "3fddb3d7 3f800000 00000000 00000000 | bf800000 3fddb3d7 00000000 00000000 | "
              "00000000 00000000 40000000 00000000 | 3ff5998a 412ce81d 3fe23742 3f800000");
    // The line's end shares c's rotation and scale and differs from it only in translation.
    EXPECT_EQ(MatrixBits(line->getPoint(0)->world),
              "3fddb3d7 3f800000 00000000 00000000 | bf800000 3fddb3d7 00000000 00000000 | "
              "00000000 00000000 40000000 00000000 | c4aba969 c215991d 40400000 3f800000");

    // Each one unit further along x than the one above: systems not made (the effects' budget holds some
    // thousands of made ones), which are placed all the same; a system holds its definition, so fewer.
    const size_t levels = 6000;
    std::vector<CFrame*> chain;
    const CParticleParameter plain = definition(1);
    for (size_t i = 0; i < levels; ++i)
    {
        auto* system = new CParticle(t.app, "fx", plain);
        system->leaveTaskLists();
        owned.push_back(system);
        // Each level adds one unit along x, so the 6000th lands at x = 6000.
        system->transform = Kavro::Matrix4x4::GetTranslation(1.0f, 0.0f, 0.0f);
        chain.push_back(system);
    }
    LinkChain(task, chain);
    // b's emitter is linked below the chain's end, and the line's other point below that emitter.
    // Placement therefore has to run the whole chain first.
    ASSERT_EQ(LinkFrame(*b->emitter, chain.back()), 0);
    ASSERT_EQ(LinkFrame(*line->getPoint(1), b->emitter), 0);
    RunOnSmallStack(levels, [&] {
        task->updateWorldMatrix();
        EXPECT_EQ(chain.back()->world.GetPosition(), Kavro::Vector3D(float(levels), 0.0f, 0.0f));
        EXPECT_EQ(b->emitter->world.GetPosition(), Kavro::Vector3D(float(levels), 0.0f, 0.0f));
        EXPECT_GT(line->getPoint(1)->world.GetPosition().x, float(levels) / 2.0f);
        // The systems and the line are freed inside the small stack too, so freeing the long chain
        // must also stay within it.
        for (CParticle* system : owned)
            system->release();
        owned.clear();
        line->release();
    });
}
