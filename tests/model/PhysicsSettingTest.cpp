// The physics-setting file of a model over the recording 3D and physics fakes: the bytes an export writes,
// what an import builds from whole, cut, hostile and foreign files, import groups, and the frames and bodies
// the model holds.
#include "ModelFixture.h"

#include "app/CApp.h"
#include "scene/CJoint.h"
#include "scene/CRigidBody.h"
#include "value/SafeFileFaults.h"

#include "support/FakePhysics.h"

#include <kavro/IModelResource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Orvane::CModel;
using Orvane::CRigidBody;
using Bytes = std::vector<uint8_t>;

namespace
{

// Offsets of the file: header, then 376-byte body records, the joint count and 652-byte joint records.
constexpr size_t BodyRecords = 40, BodySize = 376, JointSize = 652;

// A file's bytes built field by field.
struct Expected
{
    // Zero-filled, so every byte the test does not set must also be zero in the exported file;
    // each writer copies the value's host-order bytes to an absolute offset.
    Bytes bytes;
    explicit Expected(size_t size) : bytes(size, 0) {}
    void raw(size_t at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); }
    void u32(size_t at, uint32_t v) { raw(at, &v, 4); }
    void f32(size_t at, float v) { raw(at, &v, 4); }
    void text(size_t at, const char* s) { raw(at, s, std::strlen(s)); }
    void vector(size_t at, const Vector3D& v)
    {
        // Three floats at 4-byte steps, x then y then z; the commas only sequence the three
        // writes.
        f32(at, v.x), f32(at + 4, v.y), f32(at + 8, v.z);
    }
    void matrix(size_t at, const Matrix4x4& m)
    {
        // Walks the matrix row by row: flat index i is row i / 4, column i % 4. For example, i = 5
        // is m[1][1], written at at + 20.
        for (int i = 0; i < 16; ++i)
            f32(at + 4 * size_t(i), m.m[i / 4][i % 4]);
    }
};

// Returns a copy of rotation with _41, _42 and _43 replaced by at. For example,
// placed(GetRotationY(90), {0, 0, 2}) keeps the rotation block and sets _43 to 2.
Matrix4x4 placed(const Matrix4x4& rotation, const Vector3D& at)
{
    Matrix4x4 m = rotation;
    m._41 = at.x, m._42 = at.y, m._43 = at.z;
    return m;
}

// Checks all 16 elements to within 1e-6. Each failure is tagged with what and the flat index, so
// the differing element can be found.
void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-6f) << what << " [" << i << "]";
}

// Adds a frame tree, a fake physics world under id 1 and body wrappers that the test owns. The
// wrappers are released before the models they were attached to.
class PhysicsSettingTest : public ModelTest
{
protected:
    // Runs after ModelTest's constructor has registered "m.mdl", so it adds frames to that same
    // spec. Id 1 is the world most imports ask for; no world is registered under any other id.
    PhysicsSettingTest()
    {
        // hip > (arm, leg); head is another root.
        FakeFrameSpec hip{"hip", {}, {}, {}, {{"arm", {}, {}, {}, {}}, {"leg", {}, {}, {}, {}}}};
        fake.models["m.mdl"].frames = {hip, {"head", {}, {}, {}, {}}};
        fake.models["other.mdl"] = FakeModelSpec();
        // The world logs into the same CallLog as the 3D fake, so calls() sees physics calls too.
        world = new FakePhysicsWorld(log, "world1", &fake);
        t.app->physicsWorlds[1] = world;
    }
    // Releases the test's wrappers, then the models, then the world. owned is cleared because the
    // base destructor runs after this one and would otherwise release the models a second time.
    ~PhysicsSettingTest() override
    {
        for (CRigidBody* body : bodies)
            body->release();
        for (CModel* model : owned)
            model->release();
        owned.clear();
        world->release();
        t.app->physicsWorlds.clear();
    }

    // A loaded "m.mdl" with a cleared log. The same vector goes into both scale arguments, and
    // exports divide sizes and positions by it.
    CModel* model(const Vector3D& scale = {1, 1, 1})
    {
        CModel* m = loaded();
        m->scale.set(scale, scale, 0, 0);
        return m;
    }
    // A ball of radius 0.5 and mass 2 on hip and a 1 x 2 x 3 box on arm, joined by a 6DOF joint "hinge" with a
    // few limits; the wrappers are the test's.
    void rig(CModel* m)
    {
        // Mass 2 and radius 0.5 at (0, 1, 0); the friction set next is read back from the ball's
        // record.
        auto* ball = new CRigidBody(t.app, "ball");
        ASSERT_EQ(ball->createSphere(2.0f, {0, 1, 0}, 0.5f, 1), 0);
        ball->getBody()->setFrictionalCoefficient(0.25f);
        auto* crate = new CRigidBody(t.app, "crate");
        ASSERT_EQ(crate->createBox(1.0f, {0, 3, 0}, {1, 2, 3}, 1), 0);
        // The crate is the body with gravity off; the import test checks that this comes back as
        // 0.
        crate->getBody()->setEnableGravity(0);
        bodies.push_back(ball);
        bodies.push_back(crate);
        // The flag triples (1, 0, 1) here and (1, 1, 0) for the crate show up in the three words
        // from offset 344 of each record: the ball sets 344 and 352, the crate sets 344 and 348.
        m->findFrame("hip")->attachRigidBodyWithMatrix(ball->getBody(), Matrix4x4::GetTranslation(0, 1, 0), 1, 0, 1);
        m->findFrame("arm")->attachRigidBodyWithMatrix(crate->getBody(), placed(Matrix4x4::GetRotationY(90), {0, 0, 2}),
                                                       1, 1, 0);
        // Joins ball to crate at (0, 2, 0) with no rotation; both of the joint's frames are
        // written from this point.
        ball->create6DOFJoint("hinge", crate, {0, 2, 0}, {0, 0, 0}, 1);
        Orvane::CJoint* hinge = ball->findJoint("hinge");
        hinge->setAngularLowerLimit({-10, 0, 0});
        hinge->setAngularEnableSpring(1, 0, 1);
        hinge->setLinearUpperLimit({1, 2, 3});
        // Lets go of the handle returned by findJoint; the joint stays on the ball, since the
        // exports that follow still write it.
        hinge->release();
    }
    // Reads the whole file. A missing file gives an empty vector, because the unopened stream
    // yields no characters.
    Bytes read(const std::string& name)
    {
        std::ifstream in(dir.file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Truncates and replaces the file each time, so the import cases can reuse one name.
    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(dir.file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The rig exported from a model of the given scale.
    Bytes exported(const Vector3D& scale = {1, 1, 1})
    {
        // A new model on each call. The rig's wrappers go into bodies, so they outlive the model
        // until the fixture ends. EXPECT, not ASSERT, lets the test still compare whatever was
        // written.
        CModel* m = model(scale);
        rig(m);
        EXPECT_EQ(m->exportPhysicsSetting("hip", "rig.phys"), 0);
        return read("rig.phys");
    }
    CRigidBody* imported(CModel* m, const std::string& name)
    {
        // nullptr when no entry has that name, so tests can check that a record made no body.
        const auto entry = m->physicsObjects.find(name);
        return entry == m->physicsObjects.end() ? nullptr : entry->second.body;
    }

    FakePhysicsWorld* world;
    std::vector<CRigidBody*> bodies;
};

} // namespace

TEST_F(PhysicsSettingTest, ExportWritesEveryFieldWhereTheFileHasIt)
{
    const Bytes file = exported();
    // 40 + 2 × 376 = 792 bytes before the joint count, and the one joint record starts 4 bytes
    // later, at 796. The whole file is therefore 796 + 652 = 1448 bytes.
    const size_t joints = BodyRecords + 2 * BodySize, joint = joints + 4;
    Expected e(joint + JointSize);
    // Header: the magic at 0, the version text at 4 and the body count at 36; every other header
    // byte must be zero.
    e.text(0, "PHYS");
    e.text(4, "1.00");
    e.u32(36, 2);
    // The ball on hip comes first (a frame before its children).
    const size_t ball = BodyRecords, crate = BodyRecords + BodySize;
    // Record layout: a 128-byte name, the frame name at +128, the attachment matrix at +256, mass
    // at +320 and friction at +324.
    e.text(ball, "ball");
    e.text(ball + 128, "hip");
    e.matrix(ball + 256, Matrix4x4::GetTranslation(0, 1, 0));
    e.f32(ball + 320, 2.0f);
    e.f32(ball + 324, 0.25f);
    e.u32(ball + 340, 1);
    e.u32(ball + 344, 1);
    e.u32(ball + 352, 1);
    e.u32(ball + 356, 1); // the state word
    e.u32(ball + 360, 0);
    // Shape word 0 for the ball's sphere, followed by its single radius at +364.
    e.f32(ball + 364, 0.5f);
    e.text(crate, "crate");
    e.text(crate + 128, "arm");
    e.matrix(crate + 256, placed(Matrix4x4::GetRotationY(90), {0, 0, 2}));
    e.f32(crate + 320, 1.0f);
    e.f32(crate + 324, 0.5f);
    e.u32(crate + 344, 1);
    e.u32(crate + 348, 1);
    e.u32(crate + 356, 1);
    // Shape word 1 for the crate's box, followed by its three extents at +364.
    e.u32(crate + 360, 1);
    e.vector(crate + 364, {1, 2, 3});
    // The joint count comes straight after the last body record.
    e.u32(joints, 1);
    // The joint's own name, then the names of its two bodies in 128-byte fields; its two frames
    // follow at +384 and +448.
    e.text(joint, "hinge");
    e.text(joint + 128, "ball");
    e.text(joint + 256, "crate");
    // The joint's frame as the engine builds it: RotationZXY of (0, 0, 0) (one -0.0 in it), placed.
    const Matrix4x4 hingeFrame = placed(Matrix4x4::GetRotationZXY(0, 0, 0), {0, 2, 0});
    e.matrix(joint + 384, hingeFrame);
    e.matrix(joint + 448, hingeFrame);
    e.u32(joint + 512, 1);
    e.f32(joint + 516, 0.2f);
    e.f32(joint + 524, 3.4e38f);
    e.u32(joint + 528, 1);
    e.vector(joint + 532, {-10, 0, 0});
    e.u32(joint + 556, 1);
    e.u32(joint + 564, 1);
    e.vector(joint + 604, {1, 2, 3});
    // Size first, so the byte loop never reads past the end of either buffer.
    ASSERT_EQ(file.size(), e.bytes.size());
    for (size_t at = 0; at < file.size(); ++at)
        EXPECT_EQ(file[at], e.bytes[at]) << "offset " << at;
}

TEST_F(PhysicsSettingTest, ExportRefusesWhatItCannotWrite)
{
    CModel* m = model();
    rig(m);
    // head carries no bodies, so only the header and the zero joint count are written: 40 + 4
    // bytes.
    EXPECT_EQ(m->exportPhysicsSetting("head", "empty.phys"), 0);
    EXPECT_EQ(read("empty.phys").size(), 44u) << "magic, version and two zero counts";
    struct Case
    {
        const char* root;
        const char* path;
        int result;
    };
    // A null root, a null path or an unknown frame gives -1; a path whose directory does not exist
    // gives -3.
    for (const Case& c : {Case{nullptr, "x.phys", -1}, Case{"hip", nullptr, -1}, Case{"tail", "x.phys", -1},
                          Case{"hip", "missing/x.phys", -3}})
        EXPECT_EQ(m->exportPhysicsSetting(c.root, c.path), c.result) << (c.root ? c.root : "null");
    // None of the refused calls created x.phys; the -3 case aimed at another directory.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.phys")));
    // A model with no file loaded has no frames to export from.
    EXPECT_EQ(make("bare")->exportPhysicsSetting("hip", "x.phys"), -1) << "no resource";

    // A zero scale would divide by zero: nothing is written.
    m->scale.set({1, 0, 1}, {1, 0, 1}, 0, 0);
    // Only y is zero, and that is enough to refuse the whole export.
    EXPECT_EQ(m->exportPhysicsSetting("hip", "x.phys"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.phys")));

    // A write that fails is reported, and the file it would have replaced stays as it was.
    m->scale.set({1, 1, 1}, {1, 1, 1}, 0, 0);
    // Arms a single ENOSPC on the next write made through SafeFileFaults.
    Kavro::SafeFileFaults::failNext(Kavro::SafeFileFaults::Write, ENOSPC);
    EXPECT_EQ(m->exportPhysicsSetting("hip", "empty.phys"), -3);
    // take returns 0 once the armed failure has been used up, which shows the export got as far as
    // writing.
    EXPECT_EQ(Kavro::SafeFileFaults::take(Kavro::SafeFileFaults::Write), 0) << "the failure was reached";
    // Still the 44-byte file from the head export above, not a partly written rig.
    EXPECT_EQ(read("empty.phys").size(), 44u);
}

TEST_F(PhysicsSettingTest, SizesAndPositionsAreStoredWithoutTheModelsScale)
{
    // A sphere on a model of scale (1, 3, 2) stores its radius over the largest axis.
    {
        // The largest axis is 3, so the radius of 0.6 is stored as 0.6 / 3 = 0.2.
        CModel* m = model({1, 3, 2});
        auto* ball = new CRigidBody(t.app, "ball");
        bodies.push_back(ball);
        ASSERT_EQ(ball->createSphere(1.0f, {}, 0.6f, 1), 0);
        // The ball is attached at (0, 3, 2), which is the model-space position scaled by (1, 3,
        // 2).
        m->findFrame("hip")->attachRigidBodyWithMatrix(ball->getBody(), Matrix4x4::GetTranslation(0, 3, 2), 1, 0, 0);
        ASSERT_EQ(m->exportPhysicsSetting("hip", "tall.phys"), 0);
        float radius = 0;
        // The first record's radius field, at offset 40 + 364.
        std::memcpy(&radius, read("tall.phys").data() + BodyRecords + 364, 4);
        EXPECT_FLOAT_EQ(radius, 0.2f);
    }
    // Exported at scale 2 and imported at scale 1: half the sizes at half the distances.
    const Bytes file = exported({2, 2, 2});
    write("half.phys", file);
    CModel* small = model();
    ASSERT_EQ(small->importPhysicsSetting("half.phys", nullptr, 1), 0);
    CRigidBody* ball = imported(small, "ball");
    CRigidBody* crate = imported(small, "crate");
    ASSERT_TRUE(ball && crate);
    EXPECT_FLOAT_EQ(ball->getShapeParameters()[0], 0.25f);
    EXPECT_EQ(Vector3D(crate->getShapeParameters()[0], crate->getShapeParameters()[1], crate->getShapeParameters()[2]),
              Vector3D(0.5f, 1, 1.5f));
    // The attachment's rows keep the 1 / scale the export gives them; its translation is halved.
    const Matrix4x4 half = Matrix4x4::GetScaling(0.5f, 0.5f, 0.5f);
    // The hip attachment's translation (0, 1, 0) is halved to (0, 0.5, 0), and its rotation rows
    // carry the 0.5.
    expectNear(small->findFrame("hip")->getRigidBodyMatrix(), placed(half, {0, 0.5f, 0}), "hip");
    // The arm's (0, 0, 2) becomes (0, 0, 1), with the 0.5 scaling applied ahead of the 90° turn.
    expectNear(small->findFrame("arm")->getRigidBodyMatrix(), placed(half * Matrix4x4::GetRotationY(90), {0, 0, 1}),
               "arm");
    Orvane::CJoint* hinge = ball->findJoint("hinge");
    ASSERT_NE(hinge, nullptr);
    auto* constraint = dynamic_cast<RecordingJoint*>(hinge->getJoint());
    // The joint's point (0, 2, 0), halved at export, gives (0, 1, 0).
    EXPECT_EQ(constraint->frameA.GetPosition(), Vector3D(0, 1, 0));
    // The linear limit (1, 2, 3) is halved like the box extents.
    EXPECT_EQ(hinge->getParameters().linearUpperLimit, Vector3D(0.5f, 1, 1.5f));
    hinge->release();
}

TEST_F(PhysicsSettingTest, ExportImportExportGivesTheSameBytes)
{
    const Bytes first = exported();
    CModel* copy = model();
    // Import reads rig.phys, which exported() just wrote; a null group is accepted.
    ASSERT_EQ(copy->importPhysicsSetting("rig.phys", nullptr, 1), 0);
    ASSERT_EQ(copy->exportPhysicsSetting("hip", "again.phys"), 0);
    // Byte-for-byte equality means that every field, including both joint frames, survives the
    // import unchanged.
    EXPECT_EQ(read("again.phys"), first);
}

TEST_F(PhysicsSettingTest, ImportKeepsEveryWholeRecordOfACutOrHostileFile)
{
    const Bytes whole = exported();
    // 792: where the joint count sits in the whole file.
    const size_t joints = BodyRecords + 2 * BodySize;
    // Copies the whole file and overwrites one 32-bit word at the given offset.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = whole;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    Bytes noBodyB = whole;
    // Offset 256 in the joint record is its second body's name; the 7 bytes copied include the
    // terminating zero.
    std::memcpy(noBodyB.data() + joints + 4 + 256, "nobody\0", 7);
    Bytes longNames = whole;
    // 128 bytes of 'x' with no terminator in the field, so the name must be bounded by the field
    // width.
    std::memset(longNames.data() + BodyRecords, 'x', 128); // a body name that fills its field
    struct Case
    {
        const char* name;
        Bytes file;
        int result;
        std::vector<std::string> bodies;
        bool joined;
    };
    // A cut inside the first 4 bytes or a wrong magic gives -2 and no bodies. Any cut after the
    // magic still returns 0 with every whole record kept: cut bodies are dropped, and a cut joint
    // leaves the bodies unjoined. A huge count yields only the records actually present.
    const Case cases[] = {
        {"whole", whole, 0, {"ball", "crate"}, true},
        {"cut in the magic", Bytes(whole.begin(), whole.begin() + 3), -2, {}, false},
        {"another magic", patched(0, 0x53594850u + 1), -2, {}, false},
        {"cut in the version", Bytes(whole.begin(), whole.begin() + 20), 0, {}, false},
        {"cut in the second body", Bytes(whole.begin(), whole.begin() + BodyRecords + BodySize + 10), 0, {"ball"}, false},
        {"cut in the joint", Bytes(whole.begin(), whole.begin() + joints + 4 + 100), 0, {"ball", "crate"}, false},
        {"four billion bodies", patched(36, 0xFFFFFFFFu), 0, {"ball", "crate"}, false},
        {"four billion joints", patched(joints, 0xFFFFFFFFu), 0, {"ball", "crate"}, true},
        {"a joint to a body not there", noBodyB, 0, {"ball", "crate"}, false},
        {"a name as long as its field", longNames, 0, {"crate", std::string(128, 'x')}, false},
    };
    // Each case gets a fresh model and rewrites in.phys, so no case sees bodies left over from
    // another.
    for (const Case& c : cases)
    {
        write("in.phys", c.file);
        CModel* m = model();
        // Every case imports into group "g" from world 1.
        EXPECT_EQ(m->importPhysicsSetting("in.phys", "g", 1), c.result) << c.name;
        std::vector<std::string> names;
        for (const auto& [name, object] : m->physicsObjects)
            names.push_back(name);
        EXPECT_EQ(names, c.bodies) << c.name;
        CRigidBody* ball = imported(m, "ball");
        // "Joined" means a ball was imported and has at least one joint.
        EXPECT_EQ(ball && !ball->getJointList().empty(), c.joined) << c.name;
    }
    // A file that does not exist gives -3.
    EXPECT_EQ(model()->importPhysicsSetting("nothing.phys", nullptr, 1), -3);
    // in.phys still exists from the last case, so this -1 comes from the missing model resource
    // and not from the file.
    EXPECT_EQ(make("bare")->importPhysicsSetting("in.phys", nullptr, 1), -1) << "no resource";
}

TEST_F(PhysicsSettingTest, ImportAppliesEachRecordAndSwitchesCollisionOn)
{
    exported();
    CModel* m = model();
    // Cleared after the model was loaded, so the calls checked below come from the import alone.
    log.clear();
    ASSERT_EQ(m->importPhysicsSetting("rig.phys", "props", 1), 0);
    CRigidBody* ball = imported(m, "ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->getGroupName(), "props");
    auto* library = dynamic_cast<RecordingRigidBody*>(ball->getBody());
    // The friction written for the ball at export comes back on the library body.
    EXPECT_FLOAT_EQ(library->friction, 0.25f);
    EXPECT_EQ(dynamic_cast<RecordingRigidBody*>(imported(m, "crate")->getBody())->gravity, 0u);
    Kavro::ISceneFrame* hip = m->findFrame("hip");
    // Flags 1 and 3 come back as the ball's 1s from its (1, 0, 1) attachment.
    EXPECT_EQ(hip->getRigidBodyFlag1(), 1u);
    EXPECT_EQ(hip->getRigidBodyFlag3(), 1u);
    // Each entry keeps the frame its body hangs on.
    EXPECT_EQ(m->physicsObjects["ball"].frame, hip);
    // Posed with the bodies once everything is built, then collision on for every body.
    const std::vector<std::string> tail = calls({"applyTransform", "setEnableCollision"});
    // One applyTransform followed by one setEnableCollision for each of the two bodies; the
    // transform must come first.
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_NE(tail[0].find("applyTransform(1)"), std::string::npos) << tail[0];
}

TEST_F(PhysicsSettingTest, RecordsThatMakeNoBodyLeaveTheFramesAlone)
{
    const Bytes whole = exported();
    Bytes oddShape = whole;
    const int32_t shape = 7;
    // Word 360 of the first record is the ball's shape type; 7 is a value the export never writes.
    std::memcpy(oddShape.data() + BodyRecords + 360, &shape, 4);
    CModel* m = model();
    auto* held = new CRigidBody(t.app, "held");
    bodies.push_back(held);
    ASSERT_EQ(held->createSphere(1.0f, {}, 1.0f, 1), 0);
    // This body is attached before both imports, so it can show that a record making no body does
    // not detach it.
    m->findFrame("hip")->attachRigidBody(held->getBody(), 1, 0, 0);
    // No world under the id, and a shape type the file format does not have.
    EXPECT_EQ(m->importPhysicsSetting("rig.phys", nullptr, 9), 0);
    write("odd.phys", oddShape);
    // An unknown shape skips only that record, and the import still returns 0.
    EXPECT_EQ(m->importPhysicsSetting("odd.phys", nullptr, 1), 0);
    EXPECT_EQ(imported(m, "ball"), nullptr);
    // getRigidBody hands back a reference, which is released two lines down.
    Kavro::IPhysicsRigidBody* attached = m->findFrame("hip")->getRigidBody();
    EXPECT_EQ(attached, held->getBody()) << "the frame keeps the body it had";
    attached->release();
    // The crate record in the same file still makes its body.
    EXPECT_NE(imported(m, "crate"), nullptr);
}

TEST_F(PhysicsSettingTest, ImportGroupsAreErasedApartAndARepeatedNameReplacesItsEntry)
{
    const Bytes first = exported();
    Bytes renamed = first;
    // The name fields were zero-filled, so "ball2" and "crate2" end at the next zero byte. The
    // joint record in this copy is left unchanged.
    std::memcpy(renamed.data() + BodyRecords, "ball2", 5);
    std::memcpy(renamed.data() + BodyRecords + BodySize, "crate2", 6);
    write("second.phys", renamed);
    CModel* m = model();
    ASSERT_EQ(m->importPhysicsSetting("rig.phys", "g1", 1), 0);
    ASSERT_EQ(m->importPhysicsSetting("second.phys", "g2", 1), 0);
    // Two groups of two entries each; no names collide between the groups.
    ASSERT_EQ(m->physicsObjects.size(), 4u);
    CRigidBody* ball2 = imported(m, "ball2");
    // Removes only group g1's entries.
    m->erasePhysicsObject("g1");
    std::vector<std::string> left;
    for (const auto& [name, object] : m->physicsObjects)
        left.push_back(name);
    EXPECT_EQ(left, (std::vector<std::string>{"ball2", "crate2"}));
    // Both files hang their bodies on the same frames: the later ones stay attached.
    Kavro::IPhysicsRigidBody* onHip = m->findFrame("hip")->getRigidBody();
    EXPECT_EQ(onHip, ball2->getBody());
    // The reference returned by getRigidBody is released once it has been compared.
    if (onHip)
        onHip->release();

    // The same file again: its entries are replaced (the old bodies detached and let go), not doubled.
    ASSERT_EQ(m->importPhysicsSetting("second.phys", "g2", 1), 0);
    // Reimporting into g2 replaces ball2 and crate2 instead of adding to them.
    EXPECT_EQ(m->physicsObjects.size(), 2u);
    // The entry now holds a new wrapper.
    EXPECT_NE(imported(m, "ball2"), ball2);
    // A null group erases every entry and detaches the bodies from their frames.
    m->erasePhysicsObject(nullptr);
    EXPECT_TRUE(m->physicsObjects.empty());
    EXPECT_EQ(m->findFrame("hip")->getRigidBody(), nullptr);
}

TEST_F(PhysicsSettingTest, EntriesHoldTheirFramesPastANewModelFile)
{
    exported();
    CModel* m = model();
    ASSERT_EQ(m->importPhysicsSetting("rig.phys", nullptr, 1), 0);
    Kavro::ISceneFrame* hip = m->physicsObjects["ball"].frame;
    // One reference belongs to the loaded resource and one to the entry.
    EXPECT_EQ(hip->getRefCount(), 2) << "the resource's and the entry's";
    // Loading another file lets go of the resource that owns the frames.
    ASSERT_EQ(m->loadModel("other.mdl"), 0);
    // After the new file is loaded, only the entry's reference keeps hip alive.
    EXPECT_EQ(hip->getRefCount(), 1);
    m->erasePhysicsObject(nullptr); // reaches the frames safely, then lets them go
    EXPECT_TRUE(m->physicsObjects.empty());
}
