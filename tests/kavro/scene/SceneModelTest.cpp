#include "ModelFixtures.h"

#include "render/RenderDeviceFactory.h"
#include "scene/CModelResource.h"
#include "scene/CSceneFrame.h"
#include "scene/CSceneModel.h"
#include "support/DeepChain.h"
#include "support/DirectoryFileSystem.h"
#include "support/TempDirectory.h"

#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneFrame.h>
#include <kavro/ISceneManager.h>
#include <kavro/ITexture.h>

#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
}

Matrix4x4 Placed(const Matrix4x4& rotation, const Vector3D& at)
{
    Matrix4x4 m = rotation;
    m._41 = at.x, m._42 = at.y, m._43 = at.z;
    return m;
}

// A body the test moves itself (a stand-in for the simulation): it keeps what it is given.
class HandMovedBody : public RefCounted<IPhysicsRigidBody>
{
public:
    void setUserPointer(void*) override {}
    void* getUserPointer() override { return nullptr; }
    int setPosition(const Vector3D& p) override { return position = p, 0; }
    Vector3D getPosition() override { return position; }
    int setRotation(const Matrix4x4& r) override { return rotation = Placed(r, {}), 0; }
    Matrix4x4 getRotation() override { return rotation; }
    int setTransform(const Matrix4x4& m) override
    {
        ++transforms;
        position = m.GetPosition();
        rotation = Placed(m, {});
        return 0;
    }
    Vector3D getLinearVelocity() override { return velocity; }
    Vector3D getAngularVelocity() override { return {}; }
    int setLinearVelocity(const Vector3D& v) override { return velocity = v, 0; }
    int setAngularVelocity(const Vector3D&) override { return 0; }
    int setLinearFactor(const Vector3D&) override { return 0; }
    int setAngularFactor(const Vector3D&) override { return 0; }
    float getMass() override { return 1.0f; }
    int setFrictionalCoefficient(float) override { return 0; }
    float getFrictionalCoefficient() override { return 0; }
    int setRestitutionCoefficient(float) override { return 0; }
    float getRestitutionCoefficient() override { return 0; }
    int setLinearDamping(float) override { return 0; }
    float getLinearDamping() override { return 0; }
    int setAngularDamping(float) override { return 0; }
    float getAngularDamping() override { return 0; }
    int setEnableDynamics(int) override { return 0; }
    int setEnableCollision(int) override { return 0; }
    int setEnableGravity(int) override { return 0; }
    uint32_t getEnableGravity() override { return 1; }
    int setEnableControler(int on) override { return ++switches, controlled = on, 0; }
    uint32_t getEnableControler() override { return controlled > 0 ? 1 : 0; }
    int leaveWorld() override { return inWorld = 0, 0; }
    int isInWorld() override { return inWorld; }
    uint32_t getStateWord() override { return 0; }
    // Back to where it was made (the origin), at rest.
    int reset() override { return ++resets, velocity = {}, position = {}, rotation = {}, 0; }
    int attachToScene(ISceneManager*, const float&) override { return 0; }
    ISceneNode* getSceneObject() override { return nullptr; }

    Vector3D position, velocity;
    Matrix4x4 rotation;
    int transforms = 0, resets = 0, controlled = -1, switches = 0, inWorld = 1;
};

class SceneModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files_ = Ref<IFileSystem>::adopt(new DirectoryFileSystem(folder_.path()));
        device_ = Ref<IRenderDevice>::adopt(CreateRenderDevice(nullptr, 64, 64, files_.get()));
        ASSERT_TRUE(device_) << "no headless OpenGL 3.3 context";
    }

    // Loads the fixture and makes a scene model of it through the scene manager.
    void make(const ModelFixture& fixture)
    {
        folder_.write("model.glb", WriteModelFixture(fixture));
        resource_ = Ref<CModelResource>::adopt(dynamic_cast<CModelResource*>(device_->loadModel("model.glb")));
        ASSERT_TRUE(resource_);
        model_ = remake();
        ASSERT_TRUE(model_);
    }

    Ref<CSceneModel> remake()
    {
        ISceneModel* made = device_->getSceneManager()->createSceneModel(resource_.get());
        return Ref<CSceneModel>::adopt(dynamic_cast<CSceneModel*>(made));
    }

    int loadMotion(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder_.write(name + ".anm", bytes);
        EXPECT_EQ(resource_->loadMotion((name + ".anm").c_str()), 0);
        return model_->findMotion(name.c_str());
    }

    Matrix4x4 world(const char* frame) { return model_->findFrame(frame)->getWorldMatrix(); }

    TempDirectory folder_;
    Ref<IFileSystem> files_;
    Ref<IRenderDevice> device_;
    Ref<CModelResource> resource_;
    Ref<CSceneModel> model_;
};

ModelFixture TwoFrames()
{
    ModelFixture f;
    f.frames = {{"base", -1, {0, 0, 0}, {}, {1, 1, 1}}, {"tip", 0, {0, 1, 0}, {}, {1, 1, 1}}};
    return f;
}

TEST_F(SceneModelTest, MotionKeysAreInterpolatedAtStartHalfwayAndEnd)
{
    make(TwoFrames());
    const Quaternion turned = Quaternion::GetRotationAxis({0, 0, 1}, 90.0f);
    const int swing = loadMotion("swing", WriteMotionFixture(10.0f, 11,
                                                             {{"tip", {{0.0f, {0, 1, 0}}, {10.0f, {2, 1, 0}}},
                                                               {{0.0f, {}}, {10.0f, turned}}, {}}}));
    ASSERT_EQ(swing, 0);
    const Matrix4x4 modelWorld = Matrix4x4::GetTranslation(5, 0, 0);
    model_->setWorldMatrix(modelWorld);
    ASSERT_EQ(model_->attachMotion(swing), 0);
    ASSERT_EQ(model_->setMotionBlendRate(0.0f), 0);
    ASSERT_EQ(model_->startMotion(swing), 0);
    EXPECT_EQ(model_->getMotionOriginalSpeed(swing), 10.0f);
    EXPECT_EQ(model_->getMotionMaxFrameTime(swing), 1000.0f);

    struct Step
    {
        float advanceMs;
        float degrees;
        Vector3D at;
        int frame;
        int ended;
    };
    for (const Step& step : {Step{0, 0, {0, 1, 0}, 0, 0}, Step{500, 45, {1, 1, 0}, 5, 0}, Step{500, 90, {2, 1, 0}, 10, 1},
                             Step{300, 90, {2, 1, 0}, 10, 1}})
    {
        SCOPED_TRACE(step.degrees);
        model_->advanceMotion(swing, step.advanceMs);
        model_->applyTransform(1);
        ExpectNear(world("tip"), Placed(Matrix4x4::GetRotationZ(step.degrees), step.at) * modelWorld);
        ExpectNear(world("base"), modelWorld);
        EXPECT_EQ(model_->getMotionFrame(swing), step.frame);
        EXPECT_EQ(model_->isMotionEnd(swing), step.ended);
    }
    EXPECT_FLOAT_EQ(model_->getMotionFrameTime(swing, 0), 1000.0f);

    // Twice the speed covers the first half in 250 ms; a looping motion wraps past its end.
    model_->setMotionSpeed(swing, 20.0f);
    model_->setMotionLoop(swing, 1);
    model_->startMotion(swing);
    model_->advanceMotion(swing, 250.0f);
    EXPECT_EQ(model_->getMotionFrame(swing), 5);
    model_->advanceMotion(swing, 600.0f);
    EXPECT_EQ(model_->getMotionFrame(swing), 7);
    EXPECT_EQ(model_->isMotionEnd(swing), 0);
    model_->setMotionFrameTime(swing, 300.0f);
    EXPECT_EQ(model_->getMotionFrame(swing), 3);

    // Back to the rest pose: every motion stops.
    model_->resetPose();
    ExpectNear(world("tip"), Matrix4x4::GetTranslation(0, 1, 0) * modelWorld);
    model_->advanceMotion(swing, 100.0f);
    model_->applyTransform(1);
    ExpectNear(world("tip"), Matrix4x4::GetTranslation(0, 1, 0) * modelWorld);
}

// Three frames moved up and down by keys at 0, 0.5 and 1.25 s, joined by STEP, LINEAR and CUBICSPLINE: each
// reaches its keys at the file's times, between them holds, goes straight or follows its tangents, and the
// clip ends at its last key.
TEST_F(SceneModelTest, GltfKeysJoinByTheirInterpolationAtTheFilesTimes)
{
    ModelFixture f;
    f.frames = {{"step", -1, {0, 0, 0}, {}, {1, 1, 1}},
                {"linear", -1, {2, 0, 0}, {}, {1, 1, 1}},
                {"cubic", -1, {4, 0, 0}, {}, {1, 1, 1}}};
    FixtureAnimation rows;
    rows.name = "rows";
    rows.keysPerSecond = 4.0f; // frames 0, 2 and 5: 0, 0.5 and 1.25 s
    for (int frame = 0; frame < 3; ++frame)
        rows.tracks.push_back({frame, {{0.0f, {2.0f * frame, 0, 0}}, {2.0f, {2.0f * frame, 2, 0}}, {5.0f, {2.0f * frame, 1, 0}}}, {}, {}});
    f.animations = {rows};
    const std::vector<uint8_t> bytes = WriteModelFixture(f, [](tinygltf::Model& m) {
        auto& samplers = m.animations[0].samplers;
        samplers[0].interpolation = "STEP";
        samplers[2].interpolation = "CUBICSPLINE";
        // In-tangent, value, out-tangent per key, units per second (y only).
        const std::vector<float> cubic = {0, 0, 0, 4, 0, 0, 0, 4, 0,  0, 0, 0, 4, 2, 0, 0, -2, 0,
                                          0, 0, 0, 4, 1, 0, 0, 0, 0};
        std::vector<unsigned char>& data = m.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0, view.byteOffset = data.size(), view.byteLength = cubic.size() * 4;
        const auto* raw = reinterpret_cast<const unsigned char*>(cubic.data());
        data.insert(data.end(), raw, raw + cubic.size() * 4);
        m.bufferViews.push_back(view);
        tinygltf::Accessor values = m.accessors[size_t(samplers[2].output)];
        values.bufferView = int(m.bufferViews.size()) - 1, values.byteOffset = 0, values.count = 9;
        values.minValues.clear(), values.maxValues.clear();
        m.accessors.push_back(values);
        samplers[2].output = int(m.accessors.size()) - 1;
    });
    folder_.write("rows.glb", bytes);
    resource_ = Ref<CModelResource>::adopt(dynamic_cast<CModelResource*>(device_->loadModel("rows.glb")));
    ASSERT_TRUE(resource_);
    model_ = remake();
    const int motion = model_->findMotion("rows");
    ASSERT_EQ(motion, 0);
    EXPECT_FLOAT_EQ(model_->getMotionMaxFrameTime(motion), 1250.0f);
    ASSERT_EQ(model_->attachMotion(motion), 0);
    ASSERT_EQ(model_->setMotionBlendRate(0.0f), 0);
    ASSERT_EQ(model_->startMotion(motion), 0);
    struct Moment
    {
        float ms;
        float step, linear, cubic;
    };
    const Moment moments[] = {{0, 0, 0, 0},       {250, 0, 1, 1.25f}, {500, 2, 2, 2},
                              {875, 2, 1.5f, 1.3125f}, {1250, 1, 1, 1}};
    for (const Moment& m : moments)
    {
        SCOPED_TRACE(m.ms);
        ASSERT_EQ(model_->setMotionFrameTime(motion, m.ms), 0);
        model_->applyTransform(0);
        EXPECT_NEAR(world("step")._42, m.step, 1e-4f);
        EXPECT_NEAR(world("linear")._42, m.linear, 1e-4f);
        EXPECT_NEAR(world("cubic")._42, m.cubic, 1e-4f);
        EXPECT_NEAR(world("cubic")._41, 4.0f, 1e-4f);
    }
    EXPECT_EQ(model_->isMotionEnd(motion), 1);
}

TEST_F(SceneModelTest, BlendRateZeroSnapsAndOneCrossFades)
{
    make(TwoFrames());
    const int left = loadMotion("left", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {-2, 1, 0}}}, {}, {}}}));
    const int right = loadMotion("right", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {2, 1, 0}}}, {}, {}}}));
    const auto tipX = [&] { return world("tip")._41; };
    model_->setMotionBlendRate(0.0f);
    model_->startMotion(left);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), -2.0f, 1e-5f);

    // Rate 1: the new motion fades in over the cross-fade time, from the pose before it.
    model_->detachMotion(left);
    model_->setMotionBlendRate(1.0f);
    model_->startMotion(right);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), -2.0f, 1e-5f);
    model_->advanceMotion(right, CSceneModel::CrossFadeMilliseconds / 4);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), -1.0f, 1e-4f);
    model_->advanceMotion(right, CSceneModel::CrossFadeMilliseconds);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), 2.0f, 1e-5f);

    // Rate 0 replaces at once.
    model_->setMotionBlendRate(0.0f);
    model_->startMotion(left);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), -2.0f, 1e-5f);
}

// A frame no motion has posed stands at rest, which is no pose to fade from: a model's first motion, and a
// frame the motion before did not move, start at the motion's own pose; after resetPose the same again.
TEST_F(SceneModelTest, AFrameNoMotionPosedStartsAtTheMotionsPose)
{
    ModelFixture f = TwoFrames();
    f.frames.push_back({"side", 0, {3, 0, 0}, {}, {1, 1, 1}});
    make(f);
    const int tipOnly = loadMotion("tip-only", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {-2, 1, 0}}}, {}, {}}}));
    const int both = loadMotion("both", WriteMotionFixture(30.0f, 2,
                                                           {{"tip", {{0.0f, {2, 1, 0}}}, {}, {}},
                                                            {"side", {{0.0f, {5, 0, 0}}}, {}, {}}}));
    model_->applyTransform(1);
    model_->attachMotion(tipOnly);
    model_->setMotionBlendRate(1.0f);
    model_->startMotion(tipOnly);
    model_->applyTransform(1);
    EXPECT_NEAR(world("tip")._41, -2.0f, 1e-5f) << "the first motion";

    model_->detachMotion(tipOnly);
    model_->startMotion(both);
    model_->applyTransform(1);
    EXPECT_NEAR(world("tip")._41, -2.0f, 1e-5f) << "a posed frame fades from its pose";
    EXPECT_NEAR(world("side")._41, 5.0f, 1e-5f) << "a frame at rest";

    model_->resetPose();
    model_->attachMotion(tipOnly);
    model_->startMotion(tipOnly);
    model_->applyTransform(1);
    EXPECT_NEAR(world("tip")._41, -2.0f, 1e-5f) << "after resetPose";
}

// Rate 0 cuts a fade under way short (switchMotion, a frame time set without keeping the blend): the pose is
// the motion's at once, without advancing it; a later rate of 1 does not start the cut fade again.
TEST_F(SceneModelTest, BlendRateZeroEndsAFadeUnderWay)
{
    make(TwoFrames());
    const int left = loadMotion("left", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {-2, 1, 0}}}, {}, {}}}));
    const int right = loadMotion("right", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {2, 1, 0}}}, {}, {}}}));
    const auto tipX = [&] { return world("tip")._41; };
    model_->attachMotion(left);
    model_->startMotion(left);
    model_->applyTransform(1);
    model_->detachMotion(left);
    model_->setMotionBlendRate(1.0f);
    model_->startMotion(right);
    model_->advanceMotion(right, CSceneModel::CrossFadeMilliseconds / 4);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), -1.0f, 1e-4f);

    model_->setMotionBlendRate(0.0f);
    model_->advanceMotion(right, 0.0f);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), 2.0f, 1e-5f);
    model_->setMotionBlendRate(1.0f);
    model_->applyTransform(1);
    EXPECT_NEAR(tipX(), 2.0f, 1e-5f);
}

TEST_F(SceneModelTest, ALaterMotionOverridesOnlyTheFramesItMoves)
{
    ModelFixture f = TwoFrames();
    f.frames.push_back({"side", 0, {3, 0, 0}, {}, {1, 1, 1}});
    make(f);
    const int body = loadMotion("body", WriteMotionFixture(30.0f, 2,
                                                           {{"tip", {{0.0f, {0, 5, 0}}}, {}, {}},
                                                            {"side", {{0.0f, {4, 0, 0}}}, {}, {}}}));
    const int layer = loadMotion("layer", WriteMotionFixture(30.0f, 2, {{"tip", {{0.0f, {0, 7, 0}}}, {}, {}}}));
    model_->startMotion(body);
    model_->startMotion(layer);
    model_->applyTransform(1);
    EXPECT_NEAR(world("tip")._42, 7.0f, 1e-5f);
    EXPECT_NEAR(world("side")._41, 4.0f, 1e-5f);
    // A motion no longer attached by anyone stops shaping the pose.
    model_->attachMotion(layer);
    model_->detachMotion(layer);
    model_->applyTransform(1);
    EXPECT_NEAR(world("tip")._42, 5.0f, 1e-5f);
    EXPECT_LT(model_->detachMotion(layer), 0);
    EXPECT_LT(model_->startMotion(7), 0);
    EXPECT_EQ(model_->findMotion("nothing"), -1);
}

TEST_F(SceneModelTest, ATurnedFrameCarriesItsChildrenIntoThePalette)
{
    make(ArmFixture());
    model_->applyTransform(1);
    ISceneFrame* upper = model_->findFrame("upper");
    ISceneFrame* lower = model_->findFrame("lower");
    const Matrix4x4 turned = Matrix4x4::GetRotationY(30.0f) * upper->getWorldMatrix();
    ASSERT_EQ(upper->setWorldMatrix(turned, turned, 1), 0);
    ExpectNear(upper->getWorldMatrix(), turned);
    ExpectNear(lower->getWorldMatrix(), lower->getMatrix() * turned);

    const std::vector<PosedMesh> meshes = model_->posedMeshes();
    ASSERT_EQ(meshes.size(), 2u);
    const ModelSkin& skin = resource_->skins()[0];
    ASSERT_EQ(meshes[0].palette.size(), 2u);
    ExpectNear(meshes[0].palette[1], skin.inverseBind[1] * lower->getWorldMatrix());
    // The hat hangs from the head, untouched.
    ExpectNear(meshes[1].world, model_->findFrame("head")->getWorldMatrix());

    // Without propagation only the frame itself moves; the next pose puts everything back.
    const Matrix4x4 before = lower->getWorldMatrix();
    upper->setWorldMatrix(Matrix4x4::GetTranslation(0, 9, 0), Matrix4x4::GetTranslation(0, 9, 0), 0);
    ExpectNear(lower->getWorldMatrix(), before);
    model_->applyTransform(1);
    ExpectNear(upper->getWorldMatrix(), upper->getRestMatrix());
}

// A placed frame carries the frames below it however deep their chain, each under the one above, without the
// stack growing with it; a frame beside the chain goes under its own parent.
TEST(SceneFrames, APlacedFrameCarriesAChainOfFramesOfAnyDepth)
{
    const size_t levels = 100000;
    std::vector<CSceneFrame*> frames{new CSceneFrame("root", Matrix4x4(), Matrix4x4())};
    for (size_t i = 0; i < levels; ++i)
    {
        frames.push_back(new CSceneFrame("link", Matrix4x4::GetTranslation(1, 0, 0), Matrix4x4()));
        frames.back()->link(frames[i]);
    }
    auto* beside = new CSceneFrame("beside", Matrix4x4::GetTranslation(0, 3, 0), Matrix4x4());
    beside->link(frames[0]);
    auto* belowBeside = new CSceneFrame("below", Matrix4x4::GetScaling(2, 2, 2), Matrix4x4());
    belowBeside->link(beside);
    RunOnSmallStack(levels, [&] {
        const Matrix4x4 placed = Matrix4x4::GetTranslation(0.5f, 0, 0);
        ASSERT_EQ(frames[0]->setWorldMatrix(placed, placed, 1), 0);
        EXPECT_EQ(frames.back()->getWorldMatrix().GetPosition(), Vector3D(float(levels) + 0.5f, 0, 0));
        EXPECT_EQ(frames[levels / 2]->getWorldMatrix().GetPosition(), Vector3D(float(levels / 2) + 0.5f, 0, 0));
        EXPECT_EQ(beside->getWorldMatrix(), Matrix4x4::GetTranslation(0, 3, 0) * placed);
        EXPECT_EQ(belowBeside->getWorldMatrix(), Matrix4x4::GetScaling(2, 2, 2) * beside->getWorldMatrix());
    });
    for (CSceneFrame* frame : frames)
        frame->release();
    beside->release();
    belowBeside->release();
}

TEST_F(SceneModelTest, ChannelsBlendTheirTwoTargetsIndependently)
{
    make(ArmFixture());
    EXPECT_EQ(model_->getMorphNum("arm"), 2);
    EXPECT_EQ(model_->getMorphNum("hat"), 0);
    char name[16];
    ASSERT_GE(model_->getMorphName("arm", 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "frown");
    EXPECT_LT(model_->getMorphName("arm", 2, name, sizeof name), 0);

    ASSERT_EQ(model_->setMorph("mouth", 0, "smile"), 0);
    ASSERT_EQ(model_->setMorph("mouth", 1, "frown"), 0);
    ASSERT_EQ(model_->setMorphWeight("mouth", 0, 1, 0.25f), 0);
    EXPECT_LT(model_->setMorph("mouth", 1, "yawn"), 0); // unknown: the channel keeps frown
    EXPECT_LT(model_->setMorphWeight("nose", 0, 1, 1.0f), 0);
    std::vector<PosedMesh> meshes = model_->posedMeshes();
    EXPECT_EQ(meshes[0].morphWeights, (std::vector<float>{0.75f, 0.25f}));

    // A second channel adds to the first; a face effect adds its value to the morph of its name.
    ASSERT_EQ(model_->setMorph("eye", 0, ""), 0);
    ASSERT_EQ(model_->setMorph("eye", 1, "smile"), 0);
    ASSERT_EQ(model_->setMorphWeight("eye", 0, 1, 0.5f), 0);
    const float half = 0.5f;
    ASSERT_EQ(model_->setFaceEffect("head_mouth", "frown", &half), 0);
    meshes = model_->posedMeshes();
    EXPECT_EQ(meshes[0].morphWeights, (std::vector<float>{1.25f, 0.75f}));
    model_->setFaceEffect("head_mouth", nullptr, nullptr);
    model_->setMorphWeight("eye", 0, 1, 0.0f);

    // The blended positions are what a line hits: the ribbon's right edge (x 0.5) moved by 0.75 x 0.1.
    model_->applyTransform(1);
    const CLine3D justOutside({0.55f, 2.0f, -5.0f}, {0.55f, 2.0f, 5.0f});
    EXPECT_EQ(model_->checkHitCollisionLine("arm", justOutside), 1);
    model_->setMorphWeight("mouth", 0, 1, 1.0f); // all frown: no sideways move
    EXPECT_EQ(model_->checkHitCollisionLine("arm", justOutside), 0);
}

TEST_F(SceneModelTest, ALineHitsTheBentArmWhereItIsPosed)
{
    make(ArmFixture());
    const int wave = model_->findMotion("wave");
    ASSERT_GE(wave, 0);
    model_->applyTransform(1);
    const CLine3D throughRest({0.0f, 4.0f, -5.0f}, {0.0f, 4.0f, 5.0f});
    const CLine3D throughBent({-1.5f, 3.0f, -5.0f}, {-1.5f, 3.0f, 5.0f});
    EXPECT_EQ(model_->checkHitCollisionLine(nullptr, throughRest), 1);
    EXPECT_EQ(model_->checkHitCollisionLine(nullptr, throughBent), 0);

    // "wave" turns the lower arm 90 degrees about z at its joint (0, 3, 0): its far end goes to (-2, 3).
    model_->startMotion(wave);
    model_->advanceMotion(wave, 1000.0f);
    model_->applyTransform(1);
    EXPECT_EQ(model_->checkHitCollisionLine("arm", throughRest), 0);
    EXPECT_EQ(model_->checkHitCollisionLine("hat", throughBent), 0);
    Vector3D hit;
    char name[8] = "xxxxxxx";
    ASSERT_EQ(model_->checkSortHitCollisionLine(&hit, throughBent, name, sizeof name), 1);
    EXPECT_STREQ(name, "arm");
    EXPECT_NEAR(hit.x, -1.5f, 1e-5f);
    EXPECT_NEAR(hit.y, 3.0f, 1e-5f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);

    // The nearest of two crossings: a line through the hat and the upper arm names whichever it meets first.
    const Vector3D hatPoint = Vector3D(0.0f, 0.3f, 0.0f).Transform(model_->findFrame("head")->getWorldMatrix());
    const Vector3D armPoint(0.0f, 2.0f, 0.0f);
    const Vector3D along = hatPoint - armPoint;
    const CLine3D fromHat(hatPoint + along * 0.5f, armPoint - along * 0.5f);
    ASSERT_EQ(model_->checkSortHitCollisionLine(&hit, fromHat, name, sizeof name), 1);
    EXPECT_STREQ(name, "hat");
    EXPECT_NEAR((hit - hatPoint).Length(), 0.0f, 1e-4f);
    const CLine3D fromArm(fromHat.end, fromHat.start);
    ASSERT_EQ(model_->checkSortHitCollisionLine(&hit, fromArm, name, sizeof name), 1);
    EXPECT_STREQ(name, "arm");
    EXPECT_NEAR((hit - armPoint).Length(), 0.0f, 1e-4f);
    // A hidden mesh is not hit.
    model_->setFileMeshVisible("model.glb", "hat", 0);
    ASSERT_EQ(model_->checkSortHitCollisionLine(&hit, fromHat, name, sizeof name), 1);
    EXPECT_STREQ(name, "arm");
}

// The renderer divides a skinned vertex's weighted joint positions by its total weight, and leaves a vertex
// without weight where its frame puts it; a line meets the triangle there too (SceneRenderTest checks the
// pixels).
TEST_F(SceneModelTest, ALineHitsAVertexWhoseWeightsDoNotSumToOneWhereItIsDrawn)
{
    for (const SkinnedWeighting& c : SkinnedWeightings)
    {
        SCOPED_TRACE(c.what);
        make(SkinnedTriangle(c.boneWeight, c.rootWeight));
        model_->applyTransform(1);
        const float x = 1.5f + c.drawnShift;
        Vector3D hit;
        char name[8] = {};
        ASSERT_EQ(model_->checkSortHitCollisionLine(&hit, CLine3D({x, 1.5f, -5.0f}, {x, 1.5f, 5.0f}), name,
                                                    sizeof name),
                  1);
        EXPECT_NEAR(hit.x, x, 1e-5f);
        EXPECT_NEAR(hit.y, 1.5f, 1e-5f);
        EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    }
}

TEST_F(SceneModelTest, MaterialStateStartsFromTheResourceAndStaysPerModel)
{
    make(ArmFixture());
    DiffuseColorParam green;
    green.color = {0, 1, 0, 1};
    ASSERT_EQ(resource_->setMaterialDiffuseColor("hat", "cloth", &green), 0);
    // The scene model made before keeps its copy; one made now starts from the resource's state.
    EXPECT_EQ(model_->posedMeshes()[1].materials->at(0).diffuseColor.color.g, 0.0f);
    Ref<CSceneModel> second = remake();
    EXPECT_EQ(second->posedMeshes()[1].materials->at(0).diffuseColor.color.g, 1.0f);

    ASSERT_EQ(second->setMaterialBlendMode(nullptr, "cloth", 2), 0);
    const float offset[2] = {0.25f, 0.5f};
    ASSERT_EQ(second->setColorUVOffset("arm", "skin", offset), 0);
    ASSERT_EQ(second->setMaterialFog(nullptr, nullptr, 1), 0);
    ASSERT_EQ(second->setMaterialVisibleIn("model.glb", "hat", nullptr, 0), 0);
    const std::vector<PosedMesh> meshes = second->posedMeshes();
    EXPECT_EQ(meshes[1].materials->at(0).blendMode, 2);
    EXPECT_EQ(meshes[1].materials->at(0).visible, 0);
    EXPECT_EQ(meshes[0].materials->at(0).colorUVOffset[1], 0.5f);
    EXPECT_EQ(meshes[0].materials->at(0).fog, 1);
    EXPECT_EQ(resource_->meshes()[1]->materials[0].state.blendMode, 0);
    EXPECT_EQ(model_->posedMeshes()[1].materials->at(0).blendMode, 0);
    EXPECT_LT(second->setMaterialBlendMode("leg", nullptr, 2), 0);

    // Visibility: drawn while both the resource's flag and the scene model's own are set.
    second->setFileMeshVisible("model.glb", "arm", 0);
    EXPECT_FALSE(second->posedMeshes()[0].visible);
    second->setFileMeshVisible("model.glb", "arm", 1);
    resource_->setMeshVisible("arm", 0);
    EXPECT_FALSE(second->posedMeshes()[0].visible);
    // Draw-to-end on the scene model moves the mesh behind the others.
    second->setMeshDrawToEnd("model.glb", "arm");
    EXPECT_EQ(second->posedMeshes()[1].mesh->name, "arm");
}

// A model that drew another file's meshes keeps nothing of them (their textures) once they are erased.
TEST_F(SceneModelTest, ErasedMeshesLeaveNothingInTheModelsThatDrewThem)
{
    make(CapeFixture());
    folder_.write("arm.glb", WriteModelFixture(ArmFixture()));
    auto arm = Ref<CModelResource>::adopt(dynamic_cast<CModelResource*>(device_->loadModel("arm.glb")));
    ASSERT_TRUE(arm);
    ITexture* skin = arm->meshes()[0]->materials[0].state.diffuseTexture.get();
    ASSERT_TRUE(skin);
    const int alone = skin->getRefCount();
    ASSERT_EQ(resource_->addMesh(arm.get()), 0);
    model_->posedMeshes();
    EXPECT_GT(skin->getRefCount(), alone);
    ASSERT_EQ(resource_->eraseMesh("arm.glb", nullptr), 0);
    model_->posedMeshes();
    EXPECT_EQ(skin->getRefCount(), alone);
}

TEST_F(SceneModelTest, CoupledBodiesFollowFramesOrMoveThemByMode)
{
    make(ArmFixture());
    ISceneFrame* lower = model_->findFrame("lower");
    auto* body = new HandMovedBody();
    const Matrix4x4 offset = Matrix4x4::GetTranslation(0, 1, 0);
    ASSERT_EQ(lower->attachRigidBodyWithMatrix(body, offset, 1, 0, 0), 0);
    EXPECT_EQ(body->getRefCount(), 2);
    IPhysicsRigidBody* held = lower->getRigidBody();
    EXPECT_EQ(held, body);
    EXPECT_EQ(body->getRefCount(), 3);
    held->release();
    ExpectNear(lower->getRigidBodyMatrix(), offset);
    EXPECT_EQ(lower->getRigidBodyFlag1(), 1u);
    EXPECT_EQ(lower->getRigidBodyFlag2(), 0u);

    // Kinematic: the body follows its frame through the motion.
    const int wave = model_->findMotion("wave");
    model_->setPhysicsKinematic(1);
    model_->enablePhysics(1);
    model_->startMotion(wave);
    for (float ms : {0.0f, 250.0f, 250.0f})
    {
        model_->advanceMotion(wave, ms);
        model_->applyTransform(1);
        ExpectNear(Placed(body->rotation, body->position), offset * lower->getWorldMatrix());
    }
    EXPECT_EQ(body->controlled, 1);
    // With physics on the simulated body places its frame: a fall of 2 pulls the lower arm (and nothing
    // else) down by 2.
    model_->setPhysicsKinematic(0);
    const Matrix4x4 posed = lower->getWorldMatrix();
    const Matrix4x4 upperBefore = model_->findFrame("upper")->getWorldMatrix();
    body->position.y -= 2.0f;
    body->velocity = {0, -3, 0};
    const int transforms = body->transforms;
    model_->applyTransform(1);
    EXPECT_EQ(body->transforms, transforms);
    EXPECT_EQ(body->controlled, 0);
    EXPECT_NEAR(lower->getWorldMatrix()._42, posed._42 - 2.0f, 1e-4f);
    ExpectNear(model_->findFrame("upper")->getWorldMatrix(), upperBefore);
    // The skin follows the fallen frame.
    ExpectNear(model_->posedMeshes()[0].palette[1], resource_->skins()[0].inverseBind[1] * lower->getWorldMatrix());

    // resetPhysics puts the body back at its frame, at rest; applyTransform(0) poses without the bodies.
    model_->applyTransform(0);
    ExpectNear(lower->getWorldMatrix(), posed);
    ASSERT_EQ(model_->resetPhysics(), 0);
    ExpectNear(Placed(body->rotation, body->position), offset * posed);
    EXPECT_EQ(body->velocity, Vector3D());
    EXPECT_EQ(body->resets, 1);

    // Detaching lets the body go.
    ASSERT_EQ(lower->attachRigidBody(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(lower->getRigidBody(), nullptr);
    EXPECT_EQ(body->getRefCount(), 1);
    body->release();
}

// What the three attach flags make of a posing with physics on, after the body was moved and turned by the
// simulation (here by hand): the first lets the body place its frame, the second then keeps the frame's own
// position, the third keeps body and frame apart. Otherwise, and with physics off, the frame places its body.
TEST_F(SceneModelTest, TheAttachFlagsSayWhichOfBodyAndFrameMovesTheOther)
{
    enum Outcome
    {
        FramePlacesBody,
        BodyPlacesFrame,
        BodyTurnsFrame,
        Apart,
    };
    const struct
    {
        int flags[3];
        bool physics;
        Outcome outcome;
    } cases[] = {
        {{0, 0, 0}, true, FramePlacesBody}, {{1, 0, 0}, false, FramePlacesBody}, {{1, 0, 0}, true, BodyPlacesFrame},
        {{1, 1, 0}, true, BodyTurnsFrame},  {{0, 1, 0}, true, FramePlacesBody},  {{1, 0, 1}, true, Apart},
        {{0, 0, 1}, true, Apart},
    };
    const Matrix4x4 simulated = Placed(Matrix4x4::GetRotationY(90), {0, 1, 0});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flags[0]) + std::to_string(c.flags[1]) + std::to_string(c.flags[2]) +
                     (c.physics ? " physics on" : " physics off"));
        make(ArmFixture());
        model_->applyTransform(0);
        ISceneFrame* lower = model_->findFrame("lower");
        const Matrix4x4 posed = lower->getWorldMatrix();
        auto body = Ref<HandMovedBody>::adopt(new HandMovedBody());
        ASSERT_EQ(lower->attachRigidBodyWithMatrix(body.get(), Matrix4x4(), c.flags[0], c.flags[1], c.flags[2]), 0);
        model_->enablePhysics(c.physics ? 1 : 0);
        body->setTransform(simulated);
        model_->applyTransform(1);
        const Matrix4x4 bodyAt = Placed(body->rotation, body->position);
        switch (c.outcome)
        {
        case FramePlacesBody:
            ExpectNear(lower->getWorldMatrix(), posed);
            ExpectNear(bodyAt, posed);
            break;
        case BodyPlacesFrame:
            ExpectNear(lower->getWorldMatrix(), simulated);
            ExpectNear(bodyAt, simulated);
            break;
        case BodyTurnsFrame:
            ExpectNear(lower->getWorldMatrix(), Placed(simulated, posed.GetPosition()));
            ExpectNear(bodyAt, simulated);
            break;
        case Apart:
            ExpectNear(lower->getWorldMatrix(), posed);
            ExpectNear(bodyAt, simulated);
            break;
        }
    }
}

// However a frame lets its body go, the body gets back the switch it had before the frame first told it whether
// it moves it: a body with mass is simulated again, one its owner made kinematic stays so.
TEST_F(SceneModelTest, ABodyAFrameLetsGoIsAsItWasBeforeTheFrameCarriedIt)
{
    const struct
    {
        const char* how;
        std::function<void()> letGo;
    } ways[] = {
        {"detached", [this] { model_->findFrame("lower")->attachRigidBody(nullptr, 0, 0, 0); }},
        {"another body attached",
         [this] {
             auto other = Ref<HandMovedBody>::adopt(new HandMovedBody());
             model_->findFrame("lower")->attachRigidBodyWithMatrix(other.get(), Matrix4x4(), 1, 0, 0);
         }},
        {"the model and its resource gone",
         [this] {
             model_.reset();
             resource_.reset();
         }},
    };
    for (const auto& way : ways)
        for (const int before : {0, 1})
            for (const bool physicsOn : {false, true})
            {
                SCOPED_TRACE(std::string(way.how) + ", kinematic before " + std::to_string(before) +
                             (physicsOn ? ", the body moving its frame" : ", the frame moving the body"));
                make(ArmFixture());
                auto body = Ref<HandMovedBody>::adopt(new HandMovedBody());
                body->controlled = before;
                // Held by a handle on the frame too, as a script's bone holds it: the frame outlives its model.
                Ref<ISceneFrame> lower(model_->findFrame("lower"));
                ASSERT_EQ(lower->attachRigidBodyWithMatrix(body.get(), Matrix4x4(), 1, 0, 0), 0);
                model_->enablePhysics(physicsOn ? 1 : 0);
                model_->applyTransform(1);
                model_->applyTransform(1);
                ASSERT_EQ(body->controlled, physicsOn ? 0 : 1);
                way.letGo();
                EXPECT_EQ(body->controlled, before);
                EXPECT_LE(body->switches, 2) << "told once, given back once";
            }
}

TEST_F(SceneModelTest, PendingUpdatesAreFlushedByPosing)
{
    make(TwoFrames());
    EXPECT_EQ(model_->hasPendingUpdate(), 1);
    model_->setWorldMatrix(Matrix4x4::GetTranslation(0, 0, 4));
    ASSERT_EQ(model_->flushPendingUpdate(0), 0);
    EXPECT_EQ(model_->hasPendingUpdate(), 0);
    EXPECT_NEAR(world("tip")._43, 4.0f, 1e-6f);
    EXPECT_EQ(model_->getSceneNode(), static_cast<SceneDrawable*>(model_.get()));
}

TEST_F(SceneModelTest, SceneManagerRefusesForeignResources)
{
    EXPECT_EQ(device_->getSceneManager()->createSceneModel(nullptr), nullptr);
}

} // namespace
} // namespace OrvaneTest
