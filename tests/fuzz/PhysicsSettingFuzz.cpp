// libFuzzer target for the physics-setting importer: any bytes are imported as a file onto a small model
// (a real model resource of five frames) in a real physics world, which then steps; every body the import
// keeps has a library body, and what was imported exports again as a whole file. The bodies are erased
// after each input, so inputs do not pile up.
// Seeds: ORVANE_PHYS_SEED_DIR=corpus/ makes the target write an exported rig there at start-up.
#include "app/CApp.h"
#include "model/CModel.h"
#include "physics/PhysicsWorldFactory.h"
#include "scene/CModelResource.h"
#include "scene/CRigidBody.h"

#include <kavro/IPhysicsWorld.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ModelFixtureWriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32_t WorldId = 1;
constexpr size_t HeaderSize = 44, BodySize = 376, JointSize = 652;

Orvane::CModel* model = nullptr;

// In the temporary folder (TMPDIR): the export goes through the safe writer, whose syncs cost a disk write
// per input where that folder is not in memory.
std::string scratch(const char* name)
{
    const std::string file = "orvane_phys_fuzz_" + std::to_string(::getpid()) + name;
    return (std::filesystem::temp_directory_path() / file).string();
}

long fileSize(const std::string& path)
{
    long size = -1;
    if (FILE* in = std::fopen(path.c_str(), "rb"))
    {
        if (std::fseek(in, 0, SEEK_END) == 0)
            size = std::ftell(in);
        std::fclose(in);
    }
    return size;
}

// hip > (arm > hand, leg); head is a second root.
Kavro::CModelResource* loadResource()
{
    Kavro::ModelFixture fixture;
    fixture.name = "rig";
    fixture.frames = {{"hip", -1, {0, 1, 0}, {}, {1, 1, 1}},
                      {"arm", 0, {1, 0, 0}, {}, {1, 1, 1}},
                      {"hand", 1, {1, 0, 0}, {}, {1, 1, 1}},
                      {"leg", 0, {0, -1, 0}, {}, {1, 1, 1}},
                      {"head", -1, {0, 2, 0}, {}, {1, 1, 1}}};
    const std::vector<uint8_t> glb = Kavro::WriteModelFixture(fixture);
    auto read = [glb](const std::string& path, std::vector<uint8_t>& out) {
        if (path != "rig.glb")
            return false;
        out = glb;
        return true;
    };
    return Kavro::CModelResource::load("rig.glb", read, {});
}

// A ball on hip, a box on arm and a capsule on leg, the ball joined to the box and the box to the capsule.
void writeSeed(Orvane::Services* services, const char* directory)
{
    auto* ball = new Orvane::CRigidBody(services, "ball");
    auto* crate = new Orvane::CRigidBody(services, "crate");
    auto* limb = new Orvane::CRigidBody(services, "limb");
    ball->createSphere(2.0f, {0, 1, 0}, 0.5f, WorldId);
    crate->createBox(1.0f, {1, 1, 0}, {1, 2, 3}, WorldId);
    limb->createCapsule(0.5f, {0, 0, 0}, 0.25f, 1.0f, WorldId);
    Kavro::IModelResource* resource = model->getResource();
    resource->findFrame("hip")->attachRigidBodyWithMatrix(ball->getBody(), Kavro::Matrix4x4(), 1, 0, 1);
    resource->findFrame("arm")->attachRigidBodyWithMatrix(crate->getBody(), Kavro::Matrix4x4::GetRotationY(90), 1, 1, 0);
    resource->findFrame("leg")->attachRigidBodyWithMatrix(limb->getBody(), Kavro::Matrix4x4(), 0, 1, 1);
    ball->create6DOFJoint("shoulder", crate, {0.5f, 1, 0}, {0, 0, 0}, 1);
    crate->create6DOFJoint("knee", limb, {0, 0.5f, 0}, {0, 0, 0}, 1);
    model->exportPhysicsSetting("hip", (std::string(directory) + "/rig.phys").c_str());
    for (const char* frame : {"hip", "arm", "leg"})
        resource->findFrame(frame)->attachRigidBody(nullptr, 0, 0, 0);
    for (Orvane::CRigidBody* body : {ball, crate, limb})
        body->release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    auto* app = new Orvane::CApp("fuzz");
    Orvane::CApp::set(app);
    app->physicsWorlds[WorldId] = Kavro::physics::createWorld();
    model = new Orvane::CModel(app, "model");
    Kavro::CModelResource* resource = loadResource();
    if (!resource || model->setModelResource(resource) != 0)
        std::abort();
    resource->release();
    if (const char* directory = std::getenv("ORVANE_PHYS_SEED_DIR"))
        writeSeed(app, directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = scratch(".in"), out = scratch(".out");
    if (FILE* file = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The scale the sizes are read at comes from the input too, so that the scaled paths are reached.
    const float s = size > 0 ? 0.5f + float(data[size - 1] % 4) : 1.0f;
    model->scale.set({s, s, s}, {s, s, s}, 0, 0);

    const int result = model->importPhysicsSetting(in.c_str(), size % 2 ? "group" : nullptr, WorldId);
    if (result != 0 && result != -2)
        std::abort();
    for (const auto& [name, object] : model->physicsObjects)
        if (!object.frame || !object.body || !object.body->getBody())
            std::abort();
    Orvane::CApp::get()->physicsWorlds[WorldId]->step(1.0f / 60.0f);

    // Whatever hangs on the frames under hip is written whole: the header and records of fixed sizes.
    Kavro::ISceneFrame* hip = model->getResource()->findFrame("hip");
    Orvane::CModelBase::PhysicsCollection collection;
    model->collectPhysicsObjects(hip, collection);
    if (model->exportPhysicsSetting("hip", out.c_str()) != 0 ||
        fileSize(out) != long(HeaderSize + collection.bodies.size() * BodySize + collection.joints.size() * JointSize))
        std::abort();

    model->erasePhysicsObject(size % 3 ? "group" : nullptr);
    model->erasePhysicsObject(nullptr);
    if (!model->physicsObjects.empty())
        std::abort();
    return 0;
}
