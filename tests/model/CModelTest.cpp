// The model over the recording 3D fakes: its local matrix, loading, meshes, motions and morph channels,
// the frame time it steps its layers with, and motion names.
#include "ModelFixture.h"

#include "model/CModelMotionManager.h"
#include "scene/CRigidBody.h"
#include "sprite/CEffectShake.h"
#include "support/DeepChain.h"

#include <kavro/ISceneFrame.h>
#include <kavro/Matrix4x4.h>

using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Orvane::CModel;

namespace
{

::testing::AssertionResult near(const Matrix4x4& a, const Matrix4x4& b)
{
    // Compares all sixteen entries against an absolute tolerance of 1e-4 and fails at the first
    // entry out of range, printing both matrices through Text. This lets matrices built from sines
    // and cosines be checked without exact float equality.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return ::testing::AssertionFailure() << Text(a) << " != " << Text(b);
    return ::testing::AssertionSuccess();
}

// Builds the expected local matrix from the factors in the order the test name gives: scale, then
// rotation about Z, then X, then Y, then translation. The translation sits in the fourth row, so
// the leftmost factor acts on a point first.
Matrix4x4 product(const Vector3D& s, const Vector3D& r, const Vector3D& t)
{
    return Matrix4x4::GetScaling(s.x, s.y, s.z) * Matrix4x4::GetRotationZ(r.z) * Matrix4x4::GetRotationX(r.x) *
           Matrix4x4::GetRotationY(r.y) * Matrix4x4::GetTranslation(t.x, t.y, t.z);
}

} // namespace

TEST_F(ModelTest, AFreshModelBuildsTheIdentityAndEachTransformIsScaleThenZXYRotationThenTranslation)
{
    CModel* model = make();
    // A new model starts with its transform marked dirty. The first updateWorldMatrix rebuilds the
    // local matrix from the default scale, rotation and position, which gives the identity, and
    // then clears the flag.
    EXPECT_EQ(model->transformDirty, 1);
    model->updateWorldMatrix();
    EXPECT_EQ(model->getLocal(), Matrix4x4());
    EXPECT_EQ(model->transformDirty, 0);

    struct Case
    {
        Vector3D scale, rotation, position;
    };
    const Case cases[] = {
        {{2, 3, 4}, {0, 0, 0}, {0, 0, 0}},
        {{1, 1, 1}, {30, 0, 0}, {0, 0, 0}},
        {{1, 1, 1}, {10, 20, 30}, {5, -6, 7}},
        {{0.5f, 2, 1}, {-45, 90, 15}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // Scale and rotation get the same vector at both ends and zeros for the last two
        // arguments. Together with a zero-length move, this makes each value the target at once,
        // so getLocal can be compared straight away.
        model->scale.set(c.scale, c.scale, 0, 0);
        model->rotation.set(c.rotation, c.rotation, 0, 0);
        model->move(c.position.x, c.position.y, c.position.z, 0, 0);
        // updateTransform is called explicitly so getLocal reflects the values just set before the
        // comparison.
        model->updateTransform();
        EXPECT_TRUE(near(model->getLocal(), product(c.scale, c.rotation, c.position)));
    }

    // A running shake adds its offset to the translation.
    model->shake({3, 3, 3}, {3, 3, 3}, 100, 1, 1000, 0, 0);
    // 40 ms pass before advanceTime so the shake, begun just above, has moved off zero. The
    // ASSERT_NE below keeps the final check from passing trivially with a zero offset.
    t.core->milliTime += 40;
    model->advanceTime(nullptr);
    const Vector3D offset = model->getShake()->getOffset();
    ASSERT_NE(offset, Vector3D());
    model->updateTransform();
    // The expected matrix is the last case's product with the shake offset added to the
    // translation only; scale and rotation are unchanged.
    EXPECT_TRUE(near(model->getLocal(), product({0.5f, 2, 1}, {-45, 90, 15}, Vector3D(1, 2, 3) + offset)));
}

// Linked models are placed by the task's walk as each one's own step says, at any depth: the walk takes no stack
// for a level, and the chain is freed.
TEST_F(ModelTest, LinkedModelsArePlacedAtAnyDepthAndFreed)
{
    // Three models with different scales, rotations and positions are linked a, b, c from top to
    // bottom. The expected world matrices are given as exact float bit patterns, so any change in
    // multiplication order or rounding shows up here.
    CModel* a = loaded();
    a->scale.set({2, 1, 1}, {2, 1, 1}, 0, 0);
    a->rotation.set({0, 0, 30}, {0, 0, 30}, 0, 0);
    a->move(10, 20, 30, 0, 0);
    CModel* b = make("b");
    b->rotation.set({15, 25, 0}, {15, 25, 0}, 0, 0);
    b->move(-1, 2, 0.5f, 0, 0);
    CModel* c = make("c");
    c->scale.set({0.5f, 0.5f, 3}, {0.5f, 0.5f, 3}, 0, 0);
    c->move(4, 0, 0, 0, 0);
    OrvaneTest::LinkChain(task, {a, b, c});
    task->updateWorldMatrix();
    EXPECT_EQ(OrvaneTest::MatrixBits(a->world),
              "3fddb3d7 3f800000 00000000 00000000 | bf000000 3f5db3d7 00000000 00000000 | "
              "00000000 00000000 3f800000 00000000 | 41200000 41a00000 41f00000 3f800000");
    EXPECT_EQ(OrvaneTest::MatrixBits(b->world),
              "3fc8ee42 3f6803c9 bed8616c 00000000 | be9646ba 3f72265e 3e70330b 00000000 | "
              "3f56227c 3e3c7de8 3f601bec 00000000 | 40e8930a 41a5db3d 41f40000 3f800000");
    EXPECT_EQ(OrvaneTest::MatrixBits(c->world),
              "3f48ee42 3ee803c9 be58616c 00000000 | be1646ba 3ef2265e 3df0330b 00000000 | "
              "402099dd 3f0d5e6e 402814f1 00000000 | 4158c0a6 41c2dbb6 41e679e9 3f800000");

    // Each one unit further along x than the one above.
    std::vector<Orvane::CFrame*> chain;
    // Each of DeepChainLevels models is moved one unit along x. Once linked, the last one's world
    // position is the level count along x, with y and z at zero.
    for (size_t i = 0; i < OrvaneTest::DeepChainLevels; ++i)
    {
        CModel* model = make();
        model->move(1, 0, 0, 0, 0);
        chain.push_back(model);
    }
    OrvaneTest::LinkChain(task, chain);
    // The walk runs on a small stack, where a walk that took stack per level would overflow at
    // this depth. The releases run inside it too, so freeing the chain is held to the same bound.
    // owned is cleared afterwards so the fixture does not release these models again.
    OrvaneTest::RunOnSmallStack(OrvaneTest::DeepChainLevels, [&] {
        task->updateWorldMatrix();
        EXPECT_EQ(chain.back()->world.GetPosition(), Vector3D(float(OrvaneTest::DeepChainLevels), 0, 0));
        for (CModel* model : owned)
            model->release();
        owned.clear();
    });
}

TEST_F(ModelTest, AGivenMatrixHoldsOverFramesUntilTheTransformChanges)
{
    CModel* model = loaded();
    model->updateWorldMatrix();
    const Matrix4x4 given = Matrix4x4::GetTranslation(9, 8, 7);
    // Handing advanceTime a matrix makes it the model's local matrix. The loop checks that this
    // holds across updateWorldMatrix, render and each further timed step, while the transform
    // itself stays unchanged.
    model->advanceTime(&given);
    for (int i = 0; i < 3; ++i)
    {
        t.core->milliTime += 17;
        model->updateWorldMatrix();
        model->render();
        model->advanceTime(&given);
        EXPECT_EQ(model->getLocal(), given);
    }
    // The matrix reached the scene model as the world matrix of the next pass.
    EXPECT_EQ(scene()->count(), 1);
    EXPECT_FALSE(calls({"setWorldMatrix"}).empty());
    EXPECT_EQ(calls({"setWorldMatrix"}).back(), Join({"sceneModel1.setWorldMatrix(", Text(given), ")"}));

    // A zero-length move changes the transform, so the next updateWorldMatrix drops the given
    // matrix. The local matrix is then just the translation, since scale and rotation are still at
    // their defaults.
    model->move(1, 2, 3, 0, 0);
    model->updateWorldMatrix();
    EXPECT_EQ(model->getLocal(), Matrix4x4::GetTranslation(1, 2, 3));
}

TEST_F(ModelTest, MoveDuringARunningSplineStopsItAndEasesFromTheSplinesPoint)
{
    CModel* model = make();
    // The spline runs from x = 0 at time 0 to x = 100 at 1000 ms. After ten 17 ms steps (170 ms)
    // the position must lie strictly between the ends, and spline.current must match it.
    model->spline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    model->spline.addPoint({100, 0, 0}, 1000.0f, 1.0f);
    model->beginSpline(1000, 0);
    for (int i = 0; i < 10; ++i)
    {
        t.core->milliTime += 17;
        model->advanceTime(nullptr);
    }
    const Vector3D reached = model->position.value;
    ASSERT_GT(reached.x, 0.0f);
    ASSERT_LT(reached.x, 100.0f);
    EXPECT_EQ(model->spline.current, reached);

    // A move while the spline runs stops it: the segment becomes -1, the points are cleared, and a
    // new ease starts from the point the spline reached, toward (0, 50, 0). An easing of 99 is
    // stored as 0.
    model->move(0, 50, 0, 1000, 99);
    EXPECT_EQ(model->spline.segment, -1);
    EXPECT_TRUE(model->spline.points.empty());
    EXPECT_EQ(model->position.from, reached);
    EXPECT_EQ(model->position.to, Vector3D(0, 50, 0));
    EXPECT_EQ(model->position.easing, 0); // 99 is no curve
    // After one more step the spline's point stays frozen while the position follows the new ease,
    // which shows the spline no longer writes the position.
    t.core->milliTime += 17;
    model->advanceTime(nullptr);
    EXPECT_EQ(model->spline.current, reached); // the spline no longer drives the position
    EXPECT_NE(model->position.value, reached);
}

TEST_F(ModelTest, LoadModelCallsTheLibraryInOrderWithAndWithoutTheAuxiliary)
{
    fake.models["aux.mdl"].needsAuxiliary = 1;
    fake.models["aux.mdl"].motions = {{"walk"}};
    // The fixture's default model reports three motions. Each name is read with a 1024-byte
    // buffer, right after the scene model is created.
    const std::vector<std::string> plain = {
        "device.loadModel(\"m.mdl\")",
        "scene.createSceneModel(model1)",
        "sceneModel1.getMotionCount()",
        "sceneModel1.getMotionName(0, 1024)",
        "sceneModel1.getMotionName(1, 1024)",
        "sceneModel1.getMotionName(2, 1024)",
    };
    CModel* model = make();
    ASSERT_EQ(model->loadModel("m.mdl"), 0);
    EXPECT_EQ(log.calls(), plain);
    EXPECT_TRUE(model->hasMotion("b"));
    EXPECT_EQ(model->getModelPath(), "m.mdl");

    log.clear();
    ASSERT_EQ(model->loadModel("aux.mdl"), 0);
    // A model whose resource needs an auxiliary gets it after its motion names are read, in this
    // order: create with 1000, prepare, attach to the scene model, commit, then add it to the
    // scene.
    const std::vector<std::string> withAuxiliary = {
        "device.loadModel(\"aux.mdl\")",
        "scene.createSceneModel(model2)",
        "sceneModel2.getMotionCount()",
        "sceneModel2.getMotionName(0, 1024)",
        "device.createModelAuxiliary(1000)",
        "auxiliary1.prepare()",
        "sceneModel2.attachAuxiliary(auxiliary1)",
        "auxiliary1.commit()",
        "scene.addModelAuxiliary(auxiliary1)",
    };
    EXPECT_EQ(log.calls(), withAuxiliary);
    // The first resource and scene model were let go when the new ones took their place.
    EXPECT_EQ(fake.resources[0]->count(), 0);
    EXPECT_EQ(scene(0)->count(), 0);
    EXPECT_TRUE(model->hasMotion("walk"));
    EXPECT_FALSE(model->hasMotion("a"));
}

TEST_F(ModelTest, AFailedLoadTakesThePathAndLetsTheOldResourceGoButNotTheSceneModel)
{
    CModel* model = loaded();
    Kavro::ISceneModel* sceneModel = model->getSceneModel();
    const int heldBefore = fake.resources[0]->count();
    // A failed load still stores the new path, drops the resource and gives up one hold on the old
    // resource, but keeps the old scene model.
    EXPECT_EQ(model->loadModel("missing.mdl"), -1);
    EXPECT_EQ(log.calls(), std::vector<std::string>{"device.loadModel(\"missing.mdl\")"});
    EXPECT_EQ(model->getModelPath(), "missing.mdl");
    EXPECT_EQ(model->getModelResource(), nullptr);
    EXPECT_EQ(fake.resources[0]->count(), heldBefore - 1);
    // The scene model made from it stays in place, and what needs the resource now answers as without one.
    EXPECT_EQ(model->getSceneModel(), sceneModel);
    // Without a resource, mesh visibility, morph loads and motion loads make no library calls, and
    // the two loads return -1. The motion names read by the earlier load remain.
    log.clear();
    model->setMeshVisible("", "body", 0);
    EXPECT_EQ(model->loadMorph("smile", "smile.mph"), -1);
    EXPECT_EQ(model->loadMotion("walk.anm"), -1);
    EXPECT_EQ(log.calls(), std::vector<std::string>{});
    EXPECT_TRUE(model->hasMotion("a"));

    // A null scene model is refused.
    EXPECT_EQ(model->setSceneModel(nullptr), -1);
    EXPECT_EQ(model->getSceneModel(), sceneModel);
    EXPECT_EQ(model->setModelResource(nullptr), -1);

    // A later load that works replaces both.
    ASSERT_EQ(model->loadModel("m.mdl"), 0);
    EXPECT_NE(model->getModelResource(), nullptr);
    EXPECT_NE(model->getSceneModel(), sceneModel);
}

TEST_F(ModelTest, MeshFilesAreNamedByFileNameAndTheSceneModelFollowsOnlyWhatTheResourceTook)
{
    CModel* model = loaded();
    // The fake knows only "mesh.mdl", so this path fails the device load.
    ASSERT_EQ(model->loadMesh("parts/mesh.mdl"), -1); // not a known file
    log.clear();
    // A merged mesh file is loaded, all its meshes are hidden, and it is added to the model's
    // resource. Its own resource then has no holders, so the model keeps no separate hold on it.
    ASSERT_EQ(model->loadMesh("mesh.mdl"), 0);
    const std::vector<std::string> merged = {
        "device.loadModel(\"mesh.mdl\")",
        "model2.setMeshVisible(null, 0)",
        "model1.addMesh(model2)",
    };
    EXPECT_EQ(log.calls(), merged);
    EXPECT_EQ(fake.resources[1]->count(), 0);

    log.clear();
    // Mesh paths are cut after the last slash or backslash, so "dir\\sub/mesh.mdl" becomes
    // "mesh.mdl", and empty mesh names reach the library as null. When the resource call returns
    // -1 (set through materialResult), the scene model call is skipped: "leg" and "hair" have no
    // sceneModel line. eraseMesh is sent to the resource only.
    model->setMeshVisible("dir\\sub/mesh.mdl", "arm", 1);
    model->setMeshVisible("mesh.mdl", "", 0);
    fake.resources[0]->materialResult = -1;
    model->setMeshVisible("mesh.mdl", "leg", 1);
    model->setMeshDrawToEnd("a/mesh.mdl", "hair");
    fake.resources[0]->materialResult = 0;
    model->setMeshDrawToEnd("a/mesh.mdl", "");
    model->eraseMesh("x/mesh.mdl");
    const std::vector<std::string> expected = {
        "model1.setFileMeshVisible(\"mesh.mdl\", \"arm\", 1)",
        "sceneModel1.setFileMeshVisible(\"mesh.mdl\", \"arm\", 1)",
        "model1.setFileMeshVisible(\"mesh.mdl\", null, 0)",
        "sceneModel1.setFileMeshVisible(\"mesh.mdl\", null, 0)",
        "model1.setFileMeshVisible(\"mesh.mdl\", \"leg\", 1)",
        "model1.setMeshDrawToEnd(\"mesh.mdl\", \"hair\")",
        "model1.setMeshDrawToEnd(\"mesh.mdl\", null)",
        "sceneModel1.setMeshDrawToEnd(\"mesh.mdl\", null)",
        "model1.eraseMesh(\"mesh.mdl\", null)",
    };
    EXPECT_EQ(log.calls(), expected);
}

TEST_F(ModelTest, LoadMotionSkipsANameAlreadyLoaded)
{
    CModel* model = loaded();
    // The motion name is taken from the path. A second path with the same name, "other/run.anm",
    // returns 0 without another library load.
    EXPECT_EQ(model->loadMotion("anim/run.anm"), 0);
    EXPECT_TRUE(model->hasMotion("run"));
    const size_t afterFirst = calls({"loadMotion"}).size();
    EXPECT_EQ(afterFirst, 1u);
    EXPECT_EQ(model->loadMotion("other/run.anm"), 0);
    EXPECT_EQ(calls({"loadMotion"}).size(), 1u);

    fake.resources[0]->failingMotions = {"bad.anm"};
    // A load the resource refuses returns -1, and so does a load on a model that has no resource.
    EXPECT_EQ(model->loadMotion("bad.anm"), -1);
    EXPECT_EQ(make("empty")->loadMotion("x.anm"), -1);

    // After erasing, the last call rereads a motion name from the scene model, and "run" is no
    // longer known.
    model->eraseMotion("anim/run.anm");
    EXPECT_EQ(log.calls().back().find("sceneModel1.getMotionName"), 0u);
    EXPECT_FALSE(model->hasMotion("run"));
}

TEST_F(ModelTest, MorphChannelsChainAndAChangedChannelIsHandedOverEveryFrame)
{
    CModel* model = loaded();
    // An empty from-morph chains from the channel's previous target. The first "mouth" call has no
    // previous target and uses its own target "b" for both slots, so the second call gets "b" to
    // "c".
    EXPECT_EQ(model->setMorph("mouth", "", "b"), 0);
    EXPECT_EQ(model->setMorph("mouth", "", "c"), 0);
    EXPECT_EQ(model->setMorph("eyes", "x", "y"), 0);
    const std::vector<std::string> chain = {
        "sceneModel1.setMorph(\"mouth\", 0, \"b\")", "sceneModel1.setMorph(\"mouth\", 1, \"b\")",
        "sceneModel1.setMorph(\"mouth\", 0, \"b\")", "sceneModel1.setMorph(\"mouth\", 1, \"c\")",
        "sceneModel1.setMorph(\"eyes\", 0, \"x\")",  "sceneModel1.setMorph(\"eyes\", 1, \"y\")",
    };
    EXPECT_EQ(log.calls(), chain);
    EXPECT_EQ(model->getMorph("mouth")->fromMorph, "b");
    EXPECT_EQ(model->getMorph("mouth")->toMorph, "c");

    // A failing scene call makes setMorph return -1.
    scene()->setMorphResult = -1;
    EXPECT_EQ(model->setMorph("mouth", "", "d"), -1);
    scene()->setMorphResult = 0;

    // Unknown channels take no weight.
    model->setMorphWeight("nose", 1.0f, 0, 0);
    EXPECT_EQ(model->getMorph("nose"), nullptr);

    // With the mouth weight set, every frame sends both channels' weights again, in the order eyes
    // then mouth, not only on the frame after a change.
    model->setMorphWeight("mouth", 1.0f, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        log.clear();
        frame(model);
        const std::vector<std::string> handed = {
            "sceneModel1.setMorphWeight(\"eyes\", 0, 1, 0)",
            "sceneModel1.setMorphWeight(\"mouth\", 0, 1, 1)",
        };
        EXPECT_EQ(calls({"setMorphWeight"}), handed) << "frame " << i;
    }
    EXPECT_EQ(model->getMorphTimer("none"), 0.0f);
    // The mouth weight eases from 1 to 0 over 100 ms. Seeking to 50 ms gives 0.5, and seeking to
    // 500 ms is clamped to 100 ms. An unknown channel's timer reads 0.
    model->setMorphWeight("mouth", 0.0f, 100, 0);
    model->setMorphTimer("mouth", 50.0f);
    EXPECT_FLOAT_EQ(model->getMorph("mouth")->weight.scaledValue, 0.5f);
    model->setMorphTimer("mouth", 500.0f);
    EXPECT_EQ(model->getMorphTimer("mouth"), 100.0f);
}

TEST_F(ModelTest, LayersStepByTheFramesMillisecondsTimesTheTimeScaleWithinTheCap)
{
    struct Case
    {
        float frameSpeed, timeScale, cap, dt;
    };
    // dt is 16.666666 ms per frame, times the frame speed and the time scale, limited to the cap.
    // For example, 4 × 2 × 16.666666 = 133.33 is cut to 83.333336. A negative frame speed or a
    // negative cap gives 0.
    const Case cases[] = {
        {1.0f, 1.0f, 83.333336f, 16.666666f},
        {-1.0f, 1.0f, 83.333336f, 0.0f},
        {1.0f, 2.0f, 83.333336f, 33.333332f},
        {2.0f, 2.0f, 83.333336f, 66.666664f},
        {4.0f, 2.0f, 83.333336f, 83.333336f},
        {1.0f, 1.0f, -5.0f, 0.0f},
    };
    CModel* model = loaded();
    model->setLayerMotion(0, "a");
    for (const Case& c : cases)
    {
        t.app->frameSpeed = c.frameSpeed;
        t.app->frameTimeCap = c.cap;
        model->setTimeScale(c.timeScale);
        log.clear();
        model->advanceTime(nullptr);
        ASSERT_EQ(calls({"advanceMotion"}).size(), 1u);
        EXPECT_EQ(calls({"advanceMotion"})[0], Join({"sceneModel1.advanceMotion(0, ", testing::PrintToString(c.dt), ")"}))
            << c.frameSpeed << " x " << c.timeScale;
    }
    // A stopped model steps no layer.
    model->setStopAllMotion(1);
    log.clear();
    model->advanceTime(nullptr);
    EXPECT_TRUE(calls({"advanceMotion"}).empty());
}

TEST_F(ModelTest, UpdateTransformHandsTheWorldMatrixThenPosesWithPhysics)
{
    CModel* model = loaded();
    // updateTransform sends the world matrix first and then applies the pose with physics on,
    // shown by the argument 1.
    model->updateTransform();
    const std::vector<std::string> expected = {"sceneModel1.setWorldMatrix(identity)", "sceneModel1.applyTransform(1)"};
    EXPECT_EQ(log.calls(), expected);

    log.clear();
    // With an update pending, render does the same two calls, then asks about the pending update
    // and flushes it with 0.
    scene()->pendingUpdate = 1;
    model->render();
    const std::vector<std::string> rendered = {"sceneModel1.setWorldMatrix(identity)", "sceneModel1.applyTransform(1)",
                                               "sceneModel1.hasPendingUpdate()", "sceneModel1.flushPendingUpdate(0)"};
    EXPECT_EQ(log.calls(), rendered);

    log.clear();
    // The diffuse color goes to the resource first and then the scene model. resetPhysics applies
    // the pose with physics off and then resets; the 7 appears in no logged call.
    model->setDiffuseColor(0.25f, 0.5f, 0.75f, 3);
    model->resetPhysics(7);
    ASSERT_EQ(log.calls().size(), 4u);
    EXPECT_EQ(log.calls()[0].rfind("model1.setMaterialDiffuseColor(null, null, ", 0), 0u);
    EXPECT_EQ(log.calls()[1].rfind("sceneModel1.setMaterialDiffuseColor(null, null, ", 0), 0u);
    EXPECT_EQ(log.calls()[2], "sceneModel1.applyTransform(0)");
    EXPECT_EQ(log.calls()[3], "sceneModel1.resetPhysics()");
}

TEST_F(ModelTest, MotionNamesAreCutAtTheFirstAnmAndAfterTheLastSlash)
{
    // Names are cut at the first ".anm" and then after the last '/'. Backslashes are not cut, so
    // "chara\\motion\\walk.anm" keeps its backslashes. "a.anm/b/c" becomes "a" because the cut at
    // ".anm" comes first. "dir/" becomes empty, and a 3000-character prefix is handled. out starts
    // as "junk" to show that it is overwritten.
    const std::pair<std::string, std::string> cases[] = {
        {"chara/walk.anm", "walk"},
        {"walk", "walk"},
        {"chara\\motion\\walk.anm", "chara\\motion\\walk"},
        {"a/b/c.anm.anm", "c"},
        {"a.anm/b/c", "a"},
        {"dir/", ""},
        {std::string(3000, 'x') + "/run.anm", "run"},
    };
    CModel* model = make();
    for (const auto& [path, name] : cases)
    {
        std::string out = "junk";
        model->getMotionName(path, out);
        EXPECT_EQ(out, name) << path.substr(0, 40);
    }
}

TEST_F(ModelTest, MorphListsLoadRowByRowAndStopAtABadRow)
{
    CModel* model = loaded();
    // Each "morph,file" row ending in a line feed loads through the resource, in file order.
    dir.write("good.csv", {'m', '1', ',', 'f', '1', '\n', 'm', '2', ',', 'f', '2', '\n'});
    EXPECT_EQ(model->loadMorphList("good.csv"), 0);
    const std::vector<std::string> good = {"model1.loadMorph(1, \"m1\", \"f1\")", "model1.loadMorph(1, \"m2\", \"f2\")"};
    EXPECT_EQ(log.calls(), good);

    // Text after the last line feed is no row: nothing is loaded from it (a load would fail here), and a
    // list without rows is 0.
    log.clear();
    fake.resources[0]->loadMorphResult = -1;
    dir.write("unended.csv", {'a', ',', 'b'});
    EXPECT_EQ(model->loadMorphList("unended.csv"), 0);
    EXPECT_EQ(log.calls(), std::vector<std::string>{});
    fake.resources[0]->loadMorphResult = 0;

    log.clear();
    // A row with no comma stops the list with -1, after the rows before it have loaded.
    dir.write("bad.csv", {'a', ',', 'b', '\n', 'c', '\n', 'd', ',', 'e', '\n'});
    EXPECT_EQ(model->loadMorphList("bad.csv"), -1);
    EXPECT_EQ(log.calls(), std::vector<std::string>{"model1.loadMorph(1, \"a\", \"b\")"});

    log.clear();
    // A failing load also stops at the first row, so only one call is made.
    fake.resources[0]->loadMorphResult = -1;
    EXPECT_EQ(model->loadMorphList("good.csv"), -1);
    EXPECT_EQ(log.calls().size(), 1u);

    // An empty file returns -1, while an unended row returns 0; a missing file also returns -1.
    dir.write("empty.csv", {});
    EXPECT_EQ(model->loadMorphList("empty.csv"), -1);
    EXPECT_EQ(model->loadMorphList("missing.csv"), -1);
}

TEST_F(ModelTest, SplineAndShakeTimersClampAndNeedALoadedModel)
{
    // On a model without a loaded resource, seeking the spline leaves its elapsed time at 0.
    CModel* unloaded = make("unloaded");
    unloaded->spline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    unloaded->spline.addPoint({100, 0, 0}, 1000.0f, 1.0f);
    unloaded->beginSpline(1000, 0);
    unloaded->setSplineTimer(500.0f);
    EXPECT_EQ(unloaded->spline.progress.elapsed, 0.0f);

    CModel* model = loaded();
    model->spline.addPoint({0, 0, 0}, 0.0f, 1.0f);
    model->spline.addPoint({100, 0, 0}, 1000.0f, 1.0f);
    model->beginSpline(1000, 0);
    const struct
    {
        float ms, elapsed, x;
    } splineCases[] = {{-5.0f, 0.0f, 0.0f}, {5000.0f, 1000.0f, 100.0f}, {500.0f, 500.0f, -1.0f}};
    for (const auto& c : splineCases)
    {
        model->transformDirty = 0;
        model->setSplineTimer(c.ms);
        EXPECT_EQ(model->spline.progress.elapsed, c.elapsed) << c.ms;
        if (c.x >= 0.0f)
        {
            EXPECT_NEAR(model->position.value.x, c.x, 1e-3f) << c.ms;
        }
        EXPECT_EQ(model->position.value, model->spline.current);
        EXPECT_EQ(model->transformDirty, 1);
    }

    model->shake({1, 1, 1}, {1, 1, 1}, 100, 1, 1000, 0, 0);
    // The shake timer is clamped to the same 0 to 1000 ms range.
    const std::pair<float, float> shakeCases[] = {{-5.0f, 0.0f}, {5000.0f, 1000.0f}, {250.0f, 250.0f}};
    for (const auto& [ms, timer] : shakeCases)
    {
        model->setShakeTimer(ms);
        EXPECT_EQ(model->getShake()->getTimer(), timer) << ms;
    }
}

TEST_F(ModelTest, ErasingPhysicsObjectsDetachesAndReleasesByImportGroup)
{
    fake.models["m.mdl"].frames = {{"hip", {}, {}, {}, {}}, {"arm", {}, {}, {}, {}}};
    CModel* model = loaded();
    // Body counts its live instances through alive, so the test can see which bodies were deleted.
    struct Body : Orvane::CRigidBody
    {
        Body(int& alive, const std::string& group) : CRigidBody(nullptr, "body"), alive(alive)
        {
            ++alive;
            setGroupName(group);
        }
        ~Body() override { --alive; }
        int& alive;
    };
    int alive = 0;
    // Each entry maps a name to a frame and a body. The frame gets an extra reference because the
    // entry holds it.
    const auto attach = [&](const std::string& name, const char* frame, const std::string& group) {
        Kavro::ISceneFrame* held = model->findFrame(frame);
        held->addRef(); // an entry holds its frame
        model->physicsObjects[name] = {held, new Body(alive, group)};
    };
    attach("a", "hip", "g1");
    attach("b", "arm", "g2");
    attach("c", "hip", "");
    attach("d", "arm", "g1");
    log.clear();
    // Erasing a group detaches the rigid body from each member's frame, passing null, and deletes
    // its body. Here "a" and "d" in g1 go, leaving two bodies.
    model->erasePhysicsObject("g1");
    const std::vector<std::string> detached = {"model1/hip.attachRigidBody(null, 0, 0, 0)",
                                               "model1/arm.attachRigidBody(null, 0, 0, 0)"};
    EXPECT_EQ(calls({"attachRigidBody"}), detached);
    EXPECT_EQ(alive, 2);
    // An empty group name matches no entry, so the ungrouped "c" stays. Only null erases every
    // entry.
    model->erasePhysicsObject("");
    EXPECT_EQ(alive, 2); // a body without a group stays unless every body goes
    model->erasePhysicsObject(nullptr);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(model->physicsObjects.empty());

    // The model lets go of what is left when it goes.
    attach("e", "hip", "g3");
    owned.clear();
    model->release();
    EXPECT_EQ(alive, 0);
}
