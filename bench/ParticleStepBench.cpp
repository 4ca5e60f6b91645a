// The per-frame step of one particle system against a plain loop over arrays doing the same arithmetic, in
// one process. Engine: a system of N particles (point emitter, velocity, acceleration, resistance, gravity,
// a colour and a size running from start to end over the life, an orbit turning, three local rotations)
// whose update runs once per frame. Plain: the same formulas over structure-of-arrays, no engine objects.
// The ratio is engine / plain of the median frame time. It also prints how far the two disagree at the end
// (they should not) and how many allocations the engine's steps made after the first frame (none).
//
//   bench_particle_step [particles] [frames]     (defaults 10000 and 300)

#include "app/CApp.h"
#include "curve/Easing.h"
#include "particle/CParticle.h"
#include "particle/CParticleObject.h"
#include "render/RenderDeviceFactory.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Every allocation of the process is counted, to show what the engine's warm steps make (nothing). The
// render device's threads allocate too, hence atomic; they are idle while the step runs.
namespace
{
// Incremented by the replaced operator new and read by main around each engine step. Relaxed order
// is enough because only the running total is compared, never ordered against other memory.
std::atomic<size_t> allocations{0};
}

// Replaces the global allocator for the whole process, so every new expression, including those
// inside the engine and the standard containers, passes through this counter.
void* operator new(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A request of zero bytes asks malloc for one byte, so a successful new still returns a usable
    // non-null pointer. A failed malloc throws rather than returning null, as operator new must.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not see free() meet a pointer from new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    // Pairs with the malloc in operator new. Memory from new must reach this free and never a
    // different deallocator.
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    // The sized form ignores the size and frees exactly as the unsized form does.
    std::free(p);
}

namespace
{

using Clock = std::chrono::steady_clock;
// The time each Plain update advances by. With StepsPerMs this gives k of about 1.0 per frame
// (16.666666 × 0.06).
constexpr float FrameMs = 16.666666f;
// Lifetime and every timer duration in Plain, in the same unit as FrameMs. At one FrameMs per
// frame a particle is reborn about every 120 frames.
constexpr float Life = 2000.0f;

// The values set here must match those Plain::spawn writes by hand. A change to either side alone
// shows up as a nonzero difference in the final printout.
Orvane::Particle::CParticleParameter definition(int count)
{
    Orvane::Particle::CParticleParameter d;
    auto& r = d.record;
    r.is_use_particle = 1;
    r.texture_count = 1;
    r.texture_use_count = 1;
    // The particle count requested on the command line. Plain is built with the same count, and
    // disagreement indexes the engine's particles up to it.
    r.occur.particle_num.num = count;
    r.occur.use_particle_age = 1;
    // Truncated to an integer here, while Plain keeps Life as a float. The two agree only while
    // Life is a whole number.
    r.occur.particle_age.time = int32_t(Life);
    r.location.use_bounding_point = 1;
    r.move.velocity.x.value = 1.5f;
    r.move.velocity.y.value = 2.0f;
    r.move.acceleration.x.value = 0.01f;
    // Plain::spawn stores this resistance as the multiplier 1 - 0.001 = 0.999, so the x velocity
    // loses 0.1% per step.
    r.move.regist.x.value = 0.001f;
    r.move.regist.y.value = 0.0f;
    r.move.regist.z.value = 0.0f;
    r.move.use_gravity = 1;
    r.move.gravity.acceleration = 0.05f;
    r.move.gravity.factor = 0.01f;
    r.sprite.size.start.x = 8.0f;
    r.sprite.size.start.y = 8.0f;
    r.sprite.size.start.exe_type = 1;
    r.sprite.size.use_end = 1;
    r.sprite.size.end.x = 2.0f;
    r.sprite.size.end.y = 2.0f;
    r.sprite.color.start = {255, 255, 255, 255, 0, {}};
    r.sprite.color.use_end = 1;
    r.sprite.color.end = {255, 128, 0, 0, 0, 0, {}, 0};
    r.turn.radius.x.value = 4.0f;
    r.turn.angular_velocity.x.velocity.value = 3.0f;
    r.turn.angular_velocity.x.velocity_resist.value = 0.0f;
    r.turn.angular_velocity.y.velocity_resist.value = 0.0f;
    r.turn.angular_velocity.z.velocity_resist.value = 0.0f;
    r.rotate.z.velocity.value = 2.0f;
    r.polyline.time = 500.0f;
    // The same name is given to the render texture created in main.
    d.textureNames = {"suf://bench"};
    return d;
}

// Three arrays, one per axis.
using Axes = std::vector<float>[3];

// The engine's formulas for this definition, over arrays of plain floats: every value the engine keeps per
// particle and changes per frame is an array here, and every step it takes for the features the definition
// switches on is taken here in the same order (the orbit on three axes, size and colour through the same
// easing curves, movement with resistance and gravity, three local rotations, the timers that restart them,
// rebirth with the time left over). Features that are off (attraction without power, collision, texture
// animation, keyed orbit radius and speed) are left out.
struct Plain
{
    // Every array must be resized before spawn runs, because spawn writes index i of every one of
    // them.
    explicit Plain(int n) : count(size_t(n))
    {
        for (std::vector<float>* v : arrays())
            v->resize(count);
        for (size_t i = 0; i < count; ++i)
            spawn(i);
    }

    // Collects a pointer to every per-particle vector so that the constructor can resize them all
    // in one loop. A field missing from this list keeps size zero, and spawn and step then write
    // past its end.
    std::vector<std::vector<float>*> arrays()
    {
        std::vector<std::vector<float>*> all{&age,           &life,           &sizeElapsed, &sizeDuration,
                                             &colourElapsed, &colourDuration, &gravity,     &gravityBase,
                                             &gravityFactor, &attractElapsed};
        // first points at element 0 of a built-in array of vectors. first + c therefore reaches
        // the c-th axis or channel, for n of them.
        auto group = [&](std::vector<float>* first, int n) {
            for (int c = 0; c < n; ++c)
                all.push_back(first + c);
        };
        for (Axes* a : {&turnAngle, &turnVelocity, &turnAcceleration, &turnResist, &turnAddResist,
                        &turnElapsed, &turnDuration, &radius, &moveAt, &velocity, &acceleration, &resist,
                        &addResist, &at, &previous, &spinAngle, &spinVelocity, &spinAcceleration,
                        &spinResist, &spinAddResist, &spinInitialVelocity, &spinInitialResist, &spinElapsed,
                        &spinDuration})
            group(*a, 3);
        for (std::vector<float>* g : {sizeStart, sizeEnd, sizeNow})
            group(g, 2);
        for (std::vector<float>* g : {colourStart, colourEnd, colourNow})
            group(g, 4);
        return all;
    }

    // What the definition gives a new particle.
    void spawn(size_t i)
    {
        age[i] = 0.0f;
        // Life is written again on each rebirth, so every particle lives the same span.
        life[i] = Life;
        for (int a = 0; a < 3; ++a)
        {
            turnAngle[a][i] = 0.0f;
            turnAcceleration[a][i] = 0.0f;
            // A resistance of 1.0 is a multiplier that leaves the turning velocity undamped.
            turnResist[a][i] = 1.0f;
            turnAddResist[a][i] = 0.0f;
            turnElapsed[a][i] = 0.0f;
            turnDuration[a][i] = Life;
            moveAt[a][i] = 0.0f;
            addResist[a][i] = 0.0f;
            spinAngle[a][i] = 0.0f;
            spinAcceleration[a][i] = 0.0f;
            // The initial value is kept so that the spin timer in step can restore it.
            spinResist[a][i] = spinInitialResist[a][i] = 1.0f;
            spinAddResist[a][i] = 0.0f;
            spinElapsed[a][i] = 0.0f;
            spinDuration[a][i] = Life;
        }
        turnVelocity[0][i] = 3.0f;
        turnVelocity[1][i] = turnVelocity[2][i] = 0.0f;
        radius[0][i] = 4.0f;
        radius[1][i] = radius[2][i] = 0.0f;
        spinVelocity[0][i] = spinVelocity[1][i] = 0.0f;
        spinVelocity[2][i] = 2.0f;
        for (int a = 0; a < 3; ++a)
            spinInitialVelocity[a][i] = spinVelocity[a][i];
        sizeStart[0][i] = sizeStart[1][i] = 8.0f;
        sizeEnd[0][i] = sizeEnd[1][i] = 2.0f;
        sizeElapsed[i] = 0.0f;
        sizeDuration[i] = Life;
        const float colourFrom[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        const float colourTo[4] = {255.0f, 128.0f, 0.0f, 0.0f};
        for (int c = 0; c < 4; ++c)
        {
            // ByteToUnit maps 255 to about 1.0 and 128 to about 0.502, so both colours are held in
            // the 0..1 range.
            colourStart[c][i] = colourFrom[c] * ByteToUnit;
            colourEnd[c][i] = colourTo[c] * ByteToUnit;
        }
        colourElapsed[i] = 0.0f;
        colourDuration[i] = Life;
        velocity[0][i] = 1.5f;
        velocity[1][i] = 2.0f;
        velocity[2][i] = 0.0f;
        acceleration[0][i] = 0.01f;
        acceleration[1][i] = acceleration[2][i] = 0.0f;
        resist[0][i] = 1.0f - 0.001f;
        resist[1][i] = resist[2][i] = 1.0f;
        gravity[i] = gravityBase[i] = 0.05f;
        gravityFactor[i] = 0.01f;
        attractElapsed[i] = 0.0f;
        // Must come after radius, turnAngle and moveAt are set, because it reads them. previous is
        // then copied from at, so the first frame starts from the spawn point.
        placeOnOrbit(i);
        for (int a = 0; a < 3; ++a)
            previous[a][i] = at[a][i];
    }

    // The drawn position: the moving point plus the orbit's three turned radii.
    void placeOnOrbit(size_t i)
    {
        // Before any turn, the x radius points along y, the y radius along z and the z radius
        // along x.
        float x[3] = {0.0f, radius[0][i], 0.0f};
        float y[3] = {0.0f, 0.0f, radius[1][i]};
        float z[3] = {radius[2][i], 0.0f, 0.0f};
        // At angle 0 the defaults above already equal radius × cos 0 and radius × sin 0, so the
        // trig is skipped. For example, radius 4 turned by 3 gives x[1] of about 3.9945 and x[2]
        // of about 0.2093.
        if (const float a = turnAngle[0][i]; a != 0.0f)
        {
            const float s = std::sin(a * DegToRad), c = std::cos(a * DegToRad);
            x[1] = radius[0][i] * c;
            x[2] = radius[0][i] * s;
        }
        if (const float a = turnAngle[1][i]; a != 0.0f)
        {
            const float s = std::sin(a * DegToRad), c = std::cos(a * DegToRad);
            y[0] = radius[1][i] * s;
            y[2] = radius[1][i] * c;
        }
        if (const float a = turnAngle[2][i]; a != 0.0f)
        {
            const float s = std::sin(a * DegToRad), c = std::cos(a * DegToRad);
            z[0] = radius[2][i] * c;
            z[1] = radius[2][i] * s;
        }
        for (int a = 0; a < 3; ++a)
            at[a][i] = moveAt[a][i] + (x[a] + y[a] + z[a]);
    }

    // A timer that starts over each time it reaches a positive duration.
    static void tick(float& elapsed, float duration, float dt)
    {
        // The overshoot is dropped, not carried over. For example, elapsed 1990 plus dt 16.67
        // gives 2006.67, which is at least 2000, so elapsed becomes 0, not 6.67. A duration of
        // zero or less never restarts.
        elapsed += dt;
        if (duration > 0.0f && elapsed >= duration)
            elapsed = 0.0f;
    }

    void advance(size_t i, float dt)
    {
        // Age grows even when dt is 0, so the rebirth check below sees the new age.
        age[i] += dt;
        // Captured before step moves the particle, so previous holds last frame's drawn position.
        for (int a = 0; a < 3; ++a)
            previous[a][i] = at[a][i];
        // A zero dt skips the step, so the recursive call with a remainder of 0 only records
        // previous.
        if (dt > 0.0f)
            step(i, dt);
        if (life[i] > 0.0f && age[i] >= life[i])
        {
            // The remainder is below life, so the reborn particle cannot die again inside the
            // recursive call and the recursion goes one level deep. For example, age 2006.67 with
            // life 2000 gives rest 6.67, and the new particle starts 6.67 into its life.
            const float rest = std::fmod(age[i], life[i]);
            spawn(i);
            advance(i, rest);
        }
    }

    void step(size_t i, float dt)
    {
        // Scales every per-step rate. With dt = FrameMs, k = 16.666666 × 0.06 ≈ 1.0.
        const float k = dt * StepsPerMs;
        for (int a = 0; a < 3; ++a)
        {
            // The angle advances with the velocity from before this step's acceleration and
            // damping.
            turnAngle[a][i] += turnVelocity[a][i] * k;
            turnVelocity[a][i] += turnAcceleration[a][i] * k;
            turnVelocity[a][i] *= turnResist[a][i];
            turnResist[a][i] += turnAddResist[a][i] * k;
        }
        for (int a = 0; a < 3; ++a)
            tick(turnElapsed[a][i], turnDuration[a][i], dt);

        const Kavro::Vector2D sizeFrom(sizeStart[0][i], sizeStart[1][i]);
        const Kavro::Vector2D sizeTo(sizeEnd[0][i], sizeEnd[1][i]);
        // The fraction comes from elapsed before this step's tick, so the first step yields
        // exactly the start size. For example, 1000 of 2000 passes 0.5. A non-positive duration
        // holds the start size.
        const Kavro::Vector2D size =
            sizeDuration[i] > 0.0f
                ? Orvane::easeLinear(sizeFrom, sizeTo, 1.0f, sizeElapsed[i] / sizeDuration[i])
                : sizeFrom;
        sizeNow[0][i] = size.x;
        sizeNow[1][i] = size.y;
        tick(sizeElapsed[i], sizeDuration[i], dt);

        const Kavro::Vector4D colourFrom(colourStart[0][i], colourStart[1][i], colourStart[2][i],
                                         colourStart[3][i]);
        const Kavro::Vector4D colourTo(colourEnd[0][i], colourEnd[1][i], colourEnd[2][i], colourEnd[3][i]);
        // Alpha is applied after easing. At 1.0 it leaves the eased colour unchanged.
        const Kavro::Vector4D colour =
            (colourDuration[i] > 0.0f
                 ? Orvane::easeLinear(colourFrom, colourTo, 1.0f, colourElapsed[i] / colourDuration[i])
                 : colourFrom) *
            Alpha;
        colourNow[0][i] = colour.x;
        colourNow[1][i] = colour.y;
        colourNow[2][i] = colour.z;
        colourNow[3][i] = colour.w;
        tick(colourElapsed[i], colourDuration[i], dt);

        for (int a = 0; a < 3; ++a)
        {
            moveAt[a][i] += velocity[a][i] * k;
            velocity[a][i] += acceleration[a][i] * k;
            velocity[a][i] *= resist[a][i];
            resist[a][i] += addResist[a][i] * k;
        }
        // Gravity is subtracted from y after the velocity move, using this step's value before it
        // grows. For example, 0.05 grows by 0.01 × 0.05 × k, about 0.0005 per frame.
        moveAt[1][i] -= gravity[i] * k;
        gravity[i] += gravityFactor[i] * gravityBase[i] * k;
        attractElapsed[i] += dt;

        // Runs after both the turn angles and moveAt have changed this step, so at reflects both.
        placeOnOrbit(i);

        for (int a = 0; a < 3; ++a)
        {
            spinAngle[a][i] += spinVelocity[a][i] * k;
            // Unlike the turn, the acceleration is added before the resistance multiplies, in a
            // single expression.
            spinVelocity[a][i] = (spinAcceleration[a][i] * k + spinVelocity[a][i]) * spinResist[a][i];
            spinResist[a][i] += spinAddResist[a][i] * k;
            spinElapsed[a][i] += dt;
            // Unlike tick, reaching the duration also restores the spin's velocity and resistance
            // to their spawn values. The angle itself keeps accumulating.
            if (spinDuration[a][i] > 0.0f && spinElapsed[a][i] >= spinDuration[a][i])
            {
                spinVelocity[a][i] = spinInitialVelocity[a][i];
                spinResist[a][i] = spinInitialResist[a][i];
                spinElapsed[a][i] = 0.0f;
            }
        }
    }

    void update(float dt)
    {
        // Each particle advances independently by the same dt, and a rebirth touches only its own
        // index.
        for (size_t i = 0; i < count; ++i)
            advance(i, dt);
    }

    // Converts milliseconds into step units for k.
    static constexpr float StepsPerMs = 0.060000002f;
    static constexpr float DegToRad = 0.017453292f;
    static constexpr float ByteToUnit = 0.003921569f;
    static constexpr float Alpha = 1.0f;

    // Every per-particle vector has this length once the constructor has run.
    size_t count;
    std::vector<float> age, life;
    Axes turnAngle, turnVelocity, turnAcceleration, turnResist, turnAddResist, turnElapsed, turnDuration;
    Axes radius;
    std::vector<float> sizeStart[2], sizeEnd[2], sizeNow[2], sizeElapsed, sizeDuration;
    std::vector<float> colourStart[4], colourEnd[4], colourNow[4], colourElapsed, colourDuration;
    Axes moveAt, velocity, acceleration, resist, addResist;
    std::vector<float> gravity, gravityBase, gravityFactor, attractElapsed;
    Axes at, previous;
    Axes spinAngle, spinVelocity, spinAcceleration, spinResist, spinAddResist, spinInitialVelocity,
        spinInitialResist, spinElapsed, spinDuration;
};

// The largest difference between what the engine and the plain loop hold for one kind of value.
float difference(const Orvane::Particle::CParticleObject& p, const Plain& plain, size_t i,
                 Kavro::Vector3D Orvane::Particle::CParticleObject::*)
{
    // Compared against at, the drawn position that includes the orbit, not against moveAt.
    return std::max({std::fabs(p.position.x - plain.at[0][i]), std::fabs(p.position.y - plain.at[1][i]),
                     std::fabs(p.position.z - plain.at[2][i])});
}
float difference(const Orvane::Particle::CParticleObject& p, const Plain& plain, size_t i,
                 Orvane::Particle::CParticleObject::CScale Orvane::Particle::CParticleObject::*)
{
    return std::max(std::fabs(p.scale.current.x - plain.sizeNow[0][i]),
                    std::fabs(p.scale.current.y - plain.sizeNow[1][i]));
}
float difference(const Orvane::Particle::CParticleObject& p, const Plain& plain, size_t i,
                 Orvane::Particle::CParticleObject::CColor Orvane::Particle::CParticleObject::*)
{
    const Kavro::Vector4D& c = p.color.current;
    return std::max({std::fabs(c.x - plain.colourNow[0][i]), std::fabs(c.y - plain.colourNow[1][i]),
                     std::fabs(c.z - plain.colourNow[2][i]), std::fabs(c.w - plain.colourNow[3][i])});
}
float difference(const Orvane::Particle::CParticleObject& p, const Plain& plain, size_t i,
                 Orvane::Particle::CParticleObject::CLocalRotate* Orvane::Particle::CParticleObject::*)
{
    // Compares all three local rotations, even though main selects this overload through rotateZ.
    // All three pointers must be non-null.
    const Orvane::Particle::CParticleObject::CLocalRotate* spins[3] = {p.rotateX, p.rotateY, p.rotateZ};
    float most = 0.0f;
    for (int a = 0; a < 3; ++a)
        most = std::max(most, std::fabs(spins[a]->angle - plain.spinAngle[a][i]));
    return most;
}
template <class Field> float disagreement(const Orvane::CParticle& system, const Plain& plain, Field field)
{
    float most = 0.0f;
    // Assumes the engine's particles list holds at least count entries in the same order as
    // Plain's indices.
    for (size_t i = 0; i < plain.count; ++i)
        most = std::max(most, difference(*system.particles[i], plain, i, field));
    return most;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // The sort is done on a copy, leaving the caller's vector untouched. For an even count this
    // returns the upper middle value, so 300 frames give v[150]. The vector needs at least one
    // value.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number. frames must be at least one, or median indexes
    // an empty vector.
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    Kavro::IRenderDevice* device = Kavro::CreateRenderDevice(nullptr, 1280, 720, nullptr);
    if (!device)
    {
        std::fprintf(stderr, "no render device\n");
        return 1;
    }
    // Created under the name listed in the definition's textureNames, and released only after the
    // particle system is gone.
    Kavro::ITexture* texture = device->createNamedRenderTexture("suf://bench", 8, 8, 4, 0);
    auto* app = new Orvane::CApp("bench");
    app->screenWidth = 1280;
    app->screenHeight = 720;
    app->renderDevice = device;
    app->sceneManager = device->getSceneManager();
    // The app holds its own counted reference besides the pointer it stores.
    app->sceneManager->addRef();
    app->frameSpeed = 1.0f;
    app->frameTimeCap = 16.6667f;
    // Registered before the particle system is constructed, and cleared only after the system has
    // been released.
    Orvane::CApp::set(app);

    auto* system = new Orvane::CParticle(app, "bench", definition(count));
    if (system->create() < 0)
    {
        std::fprintf(stderr, "creation failed\n");
        return 1;
    }
    system->reset();
    system->startEmission();
    // Plain spawns every particle at age zero in its constructor.
    Plain plain(count);
    std::vector<double> engineTimes, plainTimes;
    size_t warmAllocations = 0;
    for (int f = 0; f < frames; ++f)
    {
        // Read before the clock starts, so the counter read adds nothing to the timed engine step.
        const size_t allocationsBefore = allocations;
        const auto t0 = Clock::now();
        system->update();
        const auto t1 = Clock::now();
        // The first frame is left out, so only allocations from warm steps are counted.
        if (f > 0)
            warmAllocations += allocations - allocationsBefore;
        // Timed from the same t1 that ended the engine's span, so the two timings never overlap.
        plain.update(FrameMs);
        const auto t2 = Clock::now();
        engineTimes.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        plainTimes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // Medians, not means, so a few slow frames do not move the ratio.
    const double engine = median(engineTimes), bare = median(plainTimes);
    std::printf("particles %d, frames %d\nengine step %.3f ms, plain loop %.3f ms, ratio %.2f\n", count, frames,
                engine, bare, engine / bare);
    std::printf("allocations in the engine's steps after the first frame: %zu\n", warmAllocations);
    std::printf("largest difference engine - plain: position %g, size %g, colour %g, rotation %g\n",
                disagreement(*system, plain, &Orvane::Particle::CParticleObject::position),
                disagreement(*system, plain, &Orvane::Particle::CParticleObject::scale),
                disagreement(*system, plain, &Orvane::Particle::CParticleObject::color),
                disagreement(*system, plain, &Orvane::Particle::CParticleObject::rotateZ));
    // The system is released before the texture it was built with, and the app is unregistered
    // before it is released.
    system->release();
    texture->release();
    Orvane::CApp::set(nullptr);
    app->release();
    return 0;
}
