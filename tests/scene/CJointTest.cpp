// Joints in their first body's table over recording physics worlds: how they connect, the stored
// limits and springs, the physics-setting records, and who keeps a joint alive.
#include "PhysicsTestFixture.h"

#include <kavro/Matrix4x4.h>

#include <cstring>

using namespace Orvane;
using namespace OrvaneTest;
using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Calls = std::vector<std::string>;

namespace
{

using JointTest = PhysicsTest;

// The bytes of a record, to see that a failed export left it alone.
template <class Record> std::vector<unsigned char> bytesOf(const Record& record)
{
    // Copies the record's raw bytes, padding included, so any write at all, even into padding,
    // changes the result.
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return {p, p + sizeof record};
}

void expectNear(const Matrix4x4& actual, const Matrix4x4& expected)
{
    // Compares all 16 elements within 1e-4 and names the row and column of any element that
    // differs.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << "row " << r << " column " << c;
}

// The values are all different from one another, so a wrong order, a wrong axis or a wrong scale
// in the import shows up; springs are on angular axes 0 and 2 and linear axis 1 only.
JointRecord sixDofRecord()
{
    JointRecord record;
    std::strcpy(record.name, "knee");
    std::strcpy(record.bodyAName, "thigh");
    std::strcpy(record.bodyBName, "shin");
    // The translation (1, 2, 3) sits in _41.._43, the part the import scales and the export scales
    // back.
    record.frameA = Matrix4x4::GetRotationZXY(0.0f, 90.0f, 0.0f) * Matrix4x4::GetTranslation(1.0f, 2.0f, 3.0f);
    record.frameB = Matrix4x4::GetTranslation(-1.0f, -0.5f, 0.25f);
    record.flag = 1;
    record.erp = 0.5f;
    record.cfm = 0.25f;
    record.breakingImpulseThreshold = 100.0f;
    record.jointType = 1;
    JointParameters& p = record.parameters;
    p.angularLowerLimit = {-10.0f, -20.0f, -30.0f};
    p.angularUpperLimit = {10.0f, 20.0f, 30.0f};
    p.angularEnableSpring[0] = 1;
    p.angularEnableSpring[2] = 1;
    p.angularSpringStiffness = {1.0f, 2.0f, 3.0f};
    p.angularSpringDamping = {0.1f, 0.2f, 0.3f};
    p.linearLowerLimit = {-1.0f, -2.0f, -3.0f};
    p.linearUpperLimit = {1.0f, 2.0f, 3.0f};
    p.linearEnableSpring[1] = 1;
    p.linearSpringStiffness = {4.0f, 5.0f, 6.0f};
    p.linearSpringDamping = {0.4f, 0.5f, 0.6f};
    return record;
}

} // namespace

TEST_F(JointTest, BallAndSixDofJointsConnectTheirBodies)
{
    CRigidBody* a = sphere("a");
    CRigidBody* b = sphere("b");
    CRigidBody* bodiless = body("none");
    log.clear();
    a->createBallJoint("ball", b, {1.0f, 2.0f, 3.0f}, 1);
    a->create6DOFJoint("hinge", b, {1.0f, 2.0f, 3.0f}, {10.0f, 20.0f, 30.0f}, 0);
    a->createBallJoint("loose", bodiless, {}, 0);
    Matrix4x4 frame = Matrix4x4::GetRotationZXY(10.0f, 20.0f, 30.0f);
    // The expected 6DOF frame is the ZXY rotation (10, 20, 30) with its translation set to the
    // pivot (1, 2, 3); the body without a physics body connects as null.
    frame._41 = 1.0f, frame._42 = 2.0f, frame._43 = 3.0f;
    EXPECT_EQ(calls(), (Calls{"world1.createJoint()", "joint1.connectBall(body1, body2, (1 2 3), 1)",
                              "world1.createJoint()", Join({"joint2.connect6DOF(body1, body2, ", Text(frame), ", 0)"}),
                              "world1.createJoint()", "joint3.connectBall(body1, null, (0 0 0), 0)"}));

    // The list keeps the order of creation, and findJoint searches joint names, not body names.
    const std::vector<CJoint*> list = a->getJointList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->getName(), "ball");
    EXPECT_EQ(list[1]->getName(), "hinge");
    EXPECT_EQ(list[2]->getName(), "loose");
    EXPECT_EQ(list[0]->getJointType(), CJoint::BallJoint);
    EXPECT_EQ(list[0]->getFlag(), 1u);
    EXPECT_EQ(list[1]->getJointType(), CJoint::SixDofJoint);
    EXPECT_EQ(list[1]->getFlag(), 0u);
    EXPECT_EQ(a->findJoint("none"), nullptr);

    // Releasing an unknown name does nothing, so only "loose" is dropped, leaving 2.
    a->releaseJoint("loose");
    a->releaseJoint("never");
    EXPECT_EQ(a->getJointList().size(), 2u);
}

TEST_F(JointTest, NoWorldOrNoConstraintAddsNoJoint)
{
    CRigidBody* a = sphere("a");
    CRigidBody* fromFrame = body("frame body");
    auto* frame = new RecordingSceneFrame(fake, "frame", "arm");
    frame->attachRigidBody(a->getBody(), 0, 0, 0);
    // A body built from a frame gives no joint here, and neither does a world that refuses to
    // create a constraint.
    ASSERT_EQ(fromFrame->createFromFrame(frame), 0);
    fromFrame->createBallJoint("j", a, {}, 0);
    EXPECT_TRUE(fromFrame->getJointList().empty());

    worlds[0]->noCreate = true;
    a->createBallJoint("j", nullptr, {}, 0);
    EXPECT_TRUE(a->getJointList().empty());
    // The frame is orphaned before its release.
    frame->orphan();
    frame->release();
}

TEST_F(JointTest, SettersReachTheLibraryAndAreKeptOnlyWithAConstraint)
{
    // A joint with no constraint neither forwards nor stores its setters, so its parameters stay
    // zero.
    CJoint unconnected("j");
    unconnected.setLinearUpperLimit({1.0f, 2.0f, 3.0f});
    unconnected.setAngularEnableSpring(1, 1, 1);
    EXPECT_EQ(unconnected.getParameters().linearUpperLimit, Vector3D());
    EXPECT_EQ(unconnected.getParameters().angularEnableSpring[0], 0);

    CRigidBody* a = sphere("a");
    a->create6DOFJoint("j", nullptr, {}, {}, 0);
    CJoint* joint = a->findJoint("j");
    ASSERT_NE(joint, nullptr);
    log.clear();
    joint->setLinearUpperLimit({1.0f, 2.0f, 3.0f});
    joint->setAngularEnableSpring(1, 0, 1);
    EXPECT_EQ(calls(), (Calls{"joint1.setLinearUpperLimit(1, 2, 3)", "joint1.setAngularEnableSpring(1, 0, 1)"}));
    EXPECT_EQ(joint->getParameters().linearUpperLimit, Vector3D(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(joint->getParameters().angularEnableSpring[2], 1);
    joint->release();
}

TEST_F(JointTest, AnImportSendsTheRecordInOrderAndExportsItBackUnscaled)
{
    CRigidBody* thigh = sphere("thigh");
    CRigidBody* shin = sphere("shin");
    const JointRecord in = sixDofRecord();
    const Vector3D s(2.0f, 4.0f, 0.5f);
    log.clear();
    thigh->importJointSetting(shin, s, in);
    Matrix4x4 frameA = in.frameA, frameB = in.frameB;
    // The import multiplies the frame translations by s component by component: frameA's (1, 2, 3)
    // becomes (2, 8, 1.5), and the linear limits scale the same way, while the angular values stay
    // as they are.
    frameA._41 *= s.x, frameA._42 *= s.y, frameA._43 *= s.z;
    frameB._41 *= s.x, frameB._42 *= s.y, frameB._43 *= s.z;
    // The order is fixed: angular block before linear, and within each block upper limit, lower
    // limit, enable, damping, stiffness.
    const Calls expected = {
        "world1.createJoint()",
        Join({"joint1.connect6DOFFrames(body1, body2, ", Text(frameA), ", ", Text(frameB), ", 1)"}),
        "joint1.setAngularUpperLimit(10, 20, 30)",
        "joint1.setAngularLowerLimit(-10, -20, -30)",
        "joint1.setAngularEnableSpring(1, 0, 1)",
        "joint1.setAngularSpringDamping(0.1, 0.2, 0.3)",
        "joint1.setAngularSpringStiffness(1, 2, 3)",
        "joint1.setLinearUpperLimit(2, 8, 1.5)",
        "joint1.setLinearLowerLimit(-2, -8, -1.5)",
        "joint1.setLinearEnableSpring(0, 1, 0)",
        "joint1.setLinearSpringDamping(0.4, 0.5, 0.6)",
        "joint1.setLinearSpringStiffness(4, 5, 6)",
    };
    EXPECT_EQ(calls(), expected);

    CJoint* knee = thigh->findJoint("knee");
    ASSERT_NE(knee, nullptr);
    EXPECT_EQ(knee->getJointType(), CJoint::SixDofJoint);
    JointRecord out;
    // The record is scribbled first, so any field the export fails to write shows up.
    scribble(out);
    ASSERT_EQ(knee->exportSetting(s, out), 0);
    EXPECT_STREQ(out.name, "knee");
    EXPECT_STREQ(out.bodyAName, "thigh");
    EXPECT_STREQ(out.bodyBName, "shin");
    // The export terminates the name inside its 128-byte field.
    EXPECT_EQ(out.name[127], 0);
    // The export divides the scale back out, so the frames and parameter bytes match the record as
    // it was before import.
    expectNear(out.frameA, in.frameA);
    expectNear(out.frameB, in.frameB);
    EXPECT_EQ(out.flag, in.flag);
    // The record's solver values are not applied: the export has the library's own.
    RecordingJoint* library = fakeOf(knee);
    EXPECT_EQ(out.erp, library->erp);
    EXPECT_EQ(out.cfm, library->cfm);
    EXPECT_EQ(out.breakingImpulseThreshold, library->breakingImpulse);
    // The library values differ from the record's, which shows that the record's erp was not used.
    EXPECT_NE(out.erp, in.erp);
    EXPECT_EQ(out.jointType, in.jointType);
    EXPECT_EQ(bytesOf(out.parameters), bytesOf(in.parameters));
    knee->release();
}

TEST_F(JointTest, ABallJointExportedAndImportedComesBackAsASixDegreesOfFreedomJointThroughItsFrames)
{
    CRigidBody* a = sphere("a");
    CRigidBody* b = sphere("b");
    a->createBallJoint("ball", b, {1.0f, 2.0f, 3.0f}, 1);
    RecordingJoint* library = fakeOf(a->getJointList()[0]);
    library->erp = 0.75f;
    library->cfm = 0.125f;
    library->breakingImpulse = 50.0f;
    JointRecord record;
    ASSERT_EQ(a->getJointList()[0]->exportSetting({1.0f, 1.0f, 1.0f}, record), 0);
    // A ball joint exports as type 0 with a zeroed parameter block, yet importing it builds a 6DOF
    // joint from the frames the library reported, with every setter given zeros.
    EXPECT_EQ(record.jointType, 0);
    // A block never set exports as zeros.
    EXPECT_EQ(bytesOf(record.parameters), bytesOf(JointParameters()));

    CRigidBody* c = sphere("c");
    CRigidBody* d = sphere("d");
    log.clear();
    c->importJointSetting(d, {1.0f, 1.0f, 1.0f}, record);
    const Calls expected = {
        "world1.createJoint()",
        Join({"joint2.connect6DOFFrames(body3, body4, ", Text(library->frameA), ", ", Text(library->frameB), ", 1)"}),
        "joint2.setAngularUpperLimit(0, 0, 0)",
        "joint2.setAngularLowerLimit(0, 0, 0)",
        "joint2.setAngularEnableSpring(0, 0, 0)",
        "joint2.setAngularSpringDamping(0, 0, 0)",
        "joint2.setAngularSpringStiffness(0, 0, 0)",
        "joint2.setLinearUpperLimit(0, 0, 0)",
        "joint2.setLinearLowerLimit(0, 0, 0)",
        "joint2.setLinearEnableSpring(0, 0, 0)",
        "joint2.setLinearSpringDamping(0, 0, 0)",
        "joint2.setLinearSpringStiffness(0, 0, 0)",
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(c->getJointList()[0]->getJointType(), CJoint::SixDofJoint);
    EXPECT_EQ(c->getJointList()[0]->getName(), "ball");
}

TEST_F(JointTest, AnExportWithoutBothBodiesOrTheirOwnersFailsAndLeavesTheRecord)
{
    CRigidBody* a = sphere("a");
    CRigidBody* b = sphere("b");
    a->createBallJoint("alone", nullptr, {}, 0);
    a->createBallJoint("stranger", b, {}, 0);
    // With body b's user pointer cleared, the second joint's other body has no owner to name.
    fakeOf(b)->userPointer = nullptr;
    CJoint unconnected("none");
    JointRecord record;
    scribble(record);
    const auto before = bytesOf(record);
    for (CJoint* joint : {a->findJoint("alone"), a->findJoint("stranger"), &unconnected})
    {
        SCOPED_TRACE(joint->getName());
        // Each export fails with -1 and leaves every byte of the record as it was.
        EXPECT_EQ(joint->exportSetting({1.0f, 1.0f, 1.0f}, record), -1);
        EXPECT_EQ(bytesOf(record), before);
        // The unconnected joint lives on the stack, so it is not released.
        if (joint != &unconnected)
            joint->release();
    }
    // The bodies handed out by the constraints were given back.
    EXPECT_EQ(fakeOf(a)->count(), 1);
    EXPECT_EQ(fakeOf(b)->count(), 1);
    // b's user pointer is restored so the fixture's teardown finds its owner again.
    fakeOf(b)->userPointer = b;
}

TEST_F(JointTest, AJointNameTooLongForItsFieldIsCut)
{
    CRigidBody* a = sphere(std::string(130, 'a'));
    CRigidBody* b = sphere("b");
    a->createBallJoint(std::string(128, 'j'), b, {}, 0);
    JointRecord record;
    ASSERT_EQ(a->getJointList()[0]->exportSetting({1.0f, 1.0f, 1.0f}, record), 0);
    // A 128-character joint name and a 130-character body name both come out as 127 characters
    // plus the terminator.
    EXPECT_EQ(std::string(record.name), std::string(127, 'j'));
    EXPECT_EQ(std::string(record.bodyAName), std::string(127, 'a'));

    // A record name filling its whole field is read without running past it.
    JointRecord full = sixDofRecord();
    // The name field is filled with 'k' and has no terminator, so the import reads exactly the 128
    // bytes as the joint's name.
    std::memset(full.name, 'k', sizeof full.name);
    a->importJointSetting(b, {1.0f, 1.0f, 1.0f}, full);
    CJoint* imported = a->findJoint(std::string(128, 'k'));
    ASSERT_NE(imported, nullptr);
    imported->release();
}

TEST_F(JointTest, AReplacedJointHeldElsewhereStaysConnected)
{
    CRigidBody* a = sphere("a");
    CRigidBody* b = sphere("b");
    a->createBallJoint("j", b, {}, 0);
    CJoint* held = a->findJoint("j");
    ASSERT_NE(held, nullptr);
    log.clear();
    // Creating a joint under a name already in use replaces the table entry without detaching the
    // old one while another holder keeps it.
    a->createBallJoint("j", b, {}, 1);
    EXPECT_TRUE(log.named("joint1.detach").empty());
    EXPECT_EQ(held->getRefCount(), 1);
    EXPECT_NE(a->getJointList()[0], held);
    held->release();
    // The old constraint is detached once, when its last holder releases it.
    EXPECT_EQ(log.named("joint1.detach").size(), 1u);
    EXPECT_EQ(fakeOf(a->getJointList()[0])->count(), 1);
}

TEST_F(JointTest, ADestroyedBodyDetachesEveryJointOfItsTable)
{
    auto* a = new CRigidBody(t.app, "a");
    ASSERT_EQ(a->createSphere(1.0f, {}, 1.0f, 1), 0);
    CRigidBody* b = sphere("b");
    a->createBallJoint("y", b, {}, 0);
    a->create6DOFJoint("x", b, {}, {}, 0);
    CJoint* held = a->findJoint("y");
    log.clear();
    // Releasing the body detaches its joints in reverse order of creation, then clears its user
    // pointer and leaves the world.
    a->release();
    // The body goes with the wrapper that made it, whoever else holds it.
    const Calls released = {"joint2.detach()", "joint1.detach()", "body1.setUserPointer(null)",
                            "body1.leaveWorld()"};
    EXPECT_EQ(calls(), released);
    // The held joint keeps its constraint for its script, detached once only.
    ASSERT_NE(held->getJoint(), nullptr);
    log.clear();
    // The held joint still reaches its constraint after the body is gone, and its final release
    // detaches nothing more.
    held->setAngularUpperLimit({1.0f, 1.0f, 1.0f});
    held->release();
    EXPECT_EQ(calls(), Calls{"joint1.setAngularUpperLimit(1, 1, 1)"});
}
