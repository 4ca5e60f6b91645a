// 1,000 boxes and spheres dropped onto a plane, stepped 600 times at 1/60 s, in two scenes: standing in
// columns of ten, exactly one over another, and the same bodies each turned and shifted a little, so that
// the columns fall into a heap. Each scene runs once through the library's physics world and once through
// bare Bullet built the same way (the library's contact pairs, solver and its settings, sleeping speeds,
// rolling resistance, sweeps and step parts), alternately in one run. Prints the best time of each, a
// step's share of it, their ratio (library / bare Bullet) and the bodies' summed height from both as a
// check that they simulated the same scene.
//
// With --before, each scene instead runs through this build's physics module and through another build's
// (kavro-physics.so of a build from before a change), the same bodies made through the same world calls,
// run by run in turn, the first side changing each run. Prints each side's best and median step, the ratio
// of the medians (this build / the other) and both summed heights.
//
//   bench_physics [steps] [runs]                          (defaults 600 and 5)
//   bench_physics [steps] [runs] --before OTHER/kavro-physics.so

#include "physics/BalancedBoxes.h"
#include "physics/BulletMath.h"
#include "physics/PhysicsModule.h"
#include "physics/PhysicsWorldFactory.h"
#include "physics/PropSettings.h"
#include "physics/StackingSolver.h"

#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/Ref.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace
{

constexpr int Bodies = 1000;
constexpr float Step = 1.0f / 60.0f;
constexpr float Radius = 0.4f;
constexpr float Edge = 0.8f;

enum class Scene
{
    Columns,
    Heap,
};

// A body's place and turn: ten by ten columns, ten high, every other body a sphere; in the heap each is
// turned every way and shifted up to 18 cm.
struct Start
{
    Kavro::Vector3D at;
    Kavro::Matrix4x4 turn;
};

Start startOf(int i, Scene scene)
{
    const int column = i % 100, layer = i / 100;
    Start start{{float(column % 10) * 1.1f - 5.0f, 1.0f + float(layer) * 1.2f, float(column / 10) * 1.1f - 5.0f}, {}};
    if (scene == Scene::Heap)
    {
        uint32_t seed = uint32_t(i) * 2654435761u + 1;
        const auto next = [&seed] {
            seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
            return float(seed % 36000) / 100.0f;
        };
        const float x = next(), y = next(), z = next();
        start.turn = Kavro::Matrix4x4::GetRotationZXY(x, y, z);
        start.at.x += (next() - 180.0f) / 1000.0f;
        start.at.z += (next() - 180.0f) / 1000.0f;
    }
    return start;
}
bool isSphere(int i) { return i % 2 == 0; }

using Clock = std::chrono::steady_clock;

struct Result
{
    double seconds;
    double heights;
};

// makeWorld: the library's own, or the entry of a physics module.
Result runLibrary(int steps, Scene scene, Kavro::physics::CreateWorldEntry makeWorld = Kavro::physics::createWorld)
{
    using namespace Kavro;
    Ref<IPhysicsWorld> world = Ref<IPhysicsWorld>::adopt(makeWorld());
    const float erp = 0.8f;
    world->setParameter(&erp);
    const auto start = Clock::now();
    std::vector<Ref<IPhysicsRigidBody>> bodies;
    bodies.push_back(Ref<IPhysicsRigidBody>::adopt(world->createPlane({0, 0, 0}, {0, 1, 0})));
    for (int i = 0; i < Bodies; ++i)
    {
        const Start start = startOf(i, scene);
        bodies.push_back(Ref<IPhysicsRigidBody>::adopt(
            isSphere(i) ? world->createSphere(1.0f, start.at, Radius, start.turn)
                        : world->createBox(1.0f, start.at, {Edge, Edge, Edge}, start.turn)));
    }
    for (int s = 0; s < steps; ++s)
        world->step(Step);
    double heights = 0;
    for (size_t i = 1; i < bodies.size(); ++i)
        heights += bodies[i]->getPosition().y;
    bodies.clear();
    world.reset();
    return {std::chrono::duration<double>(Clock::now() - start).count(), heights};
}

Result runBullet(int steps, Scene scene)
{
    const auto start = Clock::now();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    Kavro::physics::StackingSolver solver;
    Kavro::physics::BalancedBoxes balance;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    Kavro::physics::fitWorldToProps(world, dispatcher, balance);
    world.setGravity(btVector3(0, -9.8f, 0));
    world.getSolverInfo().m_erp2 = 0.8f;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btTransform& at) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = at;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        Kavro::physics::fitBodyToProps(*bodies.back());
        world.addRigidBody(bodies.back().get());
    };
    add(new btStaticPlaneShape(btVector3(0, 1, 0), 0), 0, btTransform::getIdentity());
    for (int i = 0; i < Bodies; ++i)
    {
        const Start start = startOf(i, scene);
        btTransform at = Kavro::physics::toBullet(start.turn);
        at.setOrigin(Kavro::physics::toBullet(start.at));
        add(isSphere(i) ? static_cast<btCollisionShape*>(new btSphereShape(Radius))
                        : new btBoxShape(btVector3(Edge, Edge, Edge) * 0.5f),
            1.0f, at);
    }
    for (int s = 0; s < steps; ++s)
    {
        const int parts = Kavro::physics::stepParts(world);
        world.stepSimulation(Step, 10 * parts, Step / float(parts));
    }
    double heights = 0;
    for (size_t i = 1; i < bodies.size(); ++i)
        heights += bodies[i]->getWorldTransform().getOrigin().y();
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
    bodies.clear();
    return {std::chrono::duration<double>(Clock::now() - start).count(), heights};
}

void compare(const char* name, Scene scene, int steps, int runs)
{
    double library = 1e30, bullet = 1e30;
    Result lastLibrary{}, lastBullet{};
    for (int run = 0; run < runs; ++run)
    {
        lastLibrary = runLibrary(steps, scene);
        lastBullet = runBullet(steps, scene);
        library = std::min(library, lastLibrary.seconds);
        bullet = std::min(bullet, lastBullet.seconds);
    }
    std::printf("%s:\n", name);
    std::printf("  library:     %8.1f ms, %6.3f ms a step  (height sum %.3f)\n", library * 1e3, library * 1e3 / steps,
                lastLibrary.heights);
    std::printf("  bare Bullet: %8.1f ms, %6.3f ms a step  (height sum %.3f)\n", bullet * 1e3, bullet * 1e3 / steps,
                lastBullet.heights);
    std::printf("  ratio library / bare Bullet: %.3f\n", library / bullet);
}

// This build's world against another build's module on the same scene, run by run in turn.
void compareBefore(const char* name, Scene scene, int steps, int runs, Kavro::physics::CreateWorldEntry other)
{
    std::vector<double> mine, theirs;
    Result lastMine{}, lastTheirs{};
    for (int run = 0; run < runs; ++run)
    {
        const bool mineFirst = run % 2 == 0;
        if (!mineFirst)
            lastTheirs = runLibrary(steps, scene, other), theirs.push_back(lastTheirs.seconds);
        lastMine = runLibrary(steps, scene), mine.push_back(lastMine.seconds);
        if (mineFirst)
            lastTheirs = runLibrary(steps, scene, other), theirs.push_back(lastTheirs.seconds);
    }
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    const double perStep = 1e3 / steps;
    std::printf("%s:\n", name);
    std::printf("  this build:  best %6.3f, median %6.3f ms a step  (height sum %.3f)\n", mine.front() * perStep,
                mine[mine.size() / 2] * perStep, lastMine.heights);
    std::printf("  other build: best %6.3f, median %6.3f ms a step  (height sum %.3f)\n", theirs.front() * perStep,
                theirs[theirs.size() / 2] * perStep, lastTheirs.heights);
    std::printf("  ratio this / other (medians): %.3f\n", mine[mine.size() / 2] / theirs[theirs.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 4 && std::strcmp(argv[3], "--before") == 0)
    {
        // Local and deep-bound, so that the other build's module keeps its own code apart from this one's.
        void* module = dlopen(argv[4], RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        auto* other = module ? reinterpret_cast<Kavro::physics::CreateWorldEntry>(
                                   dlsym(module, Kavro::physics::CreateWorldEntryName))
                             : nullptr;
        if (!other)
        {
            std::fprintf(stderr, "bench_physics: cannot use %s: %s\n", argv[4], dlerror());
            return 1;
        }
        std::printf("%d bodies, %d steps, %d runs each (setup, steps and teardown), against %s\n", Bodies, steps, runs,
                    argv[4]);
        compareBefore("columns", Scene::Columns, steps, runs, other);
        compareBefore("heap", Scene::Heap, steps, runs, other);
        return 0;
    }
    std::printf("%d bodies, %d steps, best of %d runs (setup, steps and teardown)\n", Bodies, steps, runs);
    compare("columns", Scene::Columns, steps, runs);
    compare("heap", Scene::Heap, steps, runs);
    return 0;
}
